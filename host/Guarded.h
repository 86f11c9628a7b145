// The host's services as the module receives them: no C++ exception crosses into the module.
// Guarded<&F>::Call has F's signature, is noexcept, and answers as a host that could not do
// the work: out of memory (4) for std::bad_alloc, internal damage (512) for anything else;
// a service that returns no error code gives a null pointer, a zero or nothing.
#pragma once

#include <new>
#include <type_traits>

#include "hostapi/PF_Types.h"

template <auto F>
struct Guarded;

template <class R, class... Args, R (*F)(Args...)>
struct Guarded<F> {
    static R Call(Args... args) noexcept {
        try {
            return F(args...);
        } catch (const std::bad_alloc &) {
            return Refused(PF_Err_OUT_OF_MEMORY);
        } catch (...) {
            return Refused(PF_Err_INTERNAL_STRUCT_DAMAGED);
        }
    }

private:
    // PF_Err, A_Err and SPErr are one type: error codes all.
    static R Refused([[maybe_unused]] PF_Err code) {
        if constexpr (std::is_same_v<R, PF_Err>) return code;
        else return R();
    }
};
