/*
 * Acquires suites on demand and caches them by HostSuiteId, so repeated requests within one
 * command reach the host once. The destructor releases just the filled slots, looking up name and
 * version by the same index.
 */
#include "HostSuiteSet.h"

namespace {

struct SuiteName {
    const char *name;
    int32_t version;
};

// Expanded from the list that also makes HostSuiteId, which keeps index and id in step.
constexpr SuiteName kSuiteNames[] = {
#define TB2_SUITE_NAME(Type, name, version) {name, version},
    TB2_HOST_SUITES(TB2_SUITE_NAME)
#undef TB2_SUITE_NAME
};

}  // namespace

HostSuiteSet::HostSuiteSet(SPBasicSuite *basic) : basic(basic) {}

HostSuiteSet::HostSuiteSet(const PF_InData *inData) : basic(inData ? inData->pica_basicP : nullptr) {}

HostSuiteSet::~HostSuiteSet() {
    for (size_t i = 0; i < acquired.size(); ++i) {
        if (acquired[i]) basic->ReleaseSuite(kSuiteNames[i].name, kSuiteNames[i].version);
    }
}

const void *HostSuiteSet::Acquire(HostSuiteId id, const char *name, int32_t version) {
    const void *&slot = acquired[static_cast<size_t>(id)];
    if (slot) return slot;
    const void *suite = nullptr;
    if (!basic || basic->AcquireSuite(name, version, &suite) != kSPNoError || !suite) {
        throw static_cast<PF_Err>(PF_Err_BAD_CALLBACK_PARAM);
    }
    // Filled only on success, so a refused suite is never released.
    slot = suite;
    return suite;
}
