// The host suites of one command: each acquired on first use, all released when the set
// goes. A refused suite raises the integer PF_Err_BAD_CALLBACK_PARAM (516).
#pragma once

#include <array>

#include "HostSuites.h"

class HostSuiteSet {
public:
    explicit HostSuiteSet(SPBasicSuite *basic);
    explicit HostSuiteSet(const PF_InData *inData);
    ~HostSuiteSet();
    HostSuiteSet(const HostSuiteSet &) = delete;
    HostSuiteSet &operator=(const HostSuiteSet &) = delete;

    template <class Suite>
    const Suite *Get() {
        using T = HostSuiteTraits<Suite>;
        return static_cast<const Suite *>(Acquire(T::id, T::name, T::version));
    }

private:
    const void *Acquire(HostSuiteId id, const char *name, int32_t version);

    SPBasicSuite *basic;
    std::array<const void *, static_cast<size_t>(HostSuiteId::Count)> acquired{};
};
