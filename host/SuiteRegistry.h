// The basic suite the host offers: a registry of suites by name and version, acquire and
// release with accounting, and refusal of any suite on request (fault "suite:<name>").
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Faults.h"
#include "hostapi/SP_Basic.h"

class SuiteRegistry {
public:
    explicit SuiteRegistry(Faults &faults);

    void Register(const std::string &name, int32_t version, const void *suite);
    SPBasicSuite *Basic() { return &basic; }

    // Suites acquired and not yet released, with how many times each.
    std::vector<std::string> Outstanding() const;
    int Acquisitions(const std::string &name) const;

    static std::string FaultName(const std::string &suiteName) { return "suite:" + suiteName; }

private:
    static SPErr AcquireSuite(const char *name, int32_t version, const void **suite);
    static SPErr ReleaseSuite(const char *name, int32_t version);

    using Key = std::pair<std::string, int32_t>;
    Faults &faults;
    SPBasicSuite basic;
    mutable std::mutex mutex;
    std::map<Key, const void *> suites;
    std::map<Key, int> held;
    std::map<std::string, int> acquisitions;
};
