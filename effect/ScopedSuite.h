// One host suite held around one operation. A refused suite raises the integer 13, or,
// made with std::nothrow, leaves the object empty.
#pragma once

#include <new>

#include "HostSuites.h"

constexpr PF_Err kScopedSuiteRefused = 13;

template <class Suite>
class ScopedSuite {
public:
    // The basic suite is not owned and must outlive this object, because the destructor releases
    // through it.
    explicit ScopedSuite(SPBasicSuite *basic) : basic(basic) {
        if (!Acquire()) throw static_cast<PF_Err>(kScopedSuiteRefused);
    }
    // After a refusal operator-> yields null, so users of this form have to test the object first.
    ScopedSuite(SPBasicSuite *basic, const std::nothrow_t &) : basic(basic) { Acquire(); }
    ~ScopedSuite() {
        if (suite) basic->ReleaseSuite(HostSuiteTraits<Suite>::name, HostSuiteTraits<Suite>::version);
    }
    // A copy would release the same acquisition twice.
    ScopedSuite(const ScopedSuite &) = delete;
    ScopedSuite &operator=(const ScopedSuite &) = delete;

    explicit operator bool() const { return suite != nullptr; }
    const Suite *operator->() const { return suite; }
    const Suite *get() const { return suite; }

private:
    bool Acquire() {
        const void *p = nullptr;
        // A null basic suite, an error code and a null result all count as refusal; the destructor
        // then releases nothing.
        if (basic &&
            basic->AcquireSuite(HostSuiteTraits<Suite>::name, HostSuiteTraits<Suite>::version, &p) ==
                kSPNoError &&
            p) {
            suite = static_cast<const Suite *>(p);
        }
        return suite != nullptr;
    }

    SPBasicSuite *basic;
    const Suite *suite = nullptr;
};
