/*
 * Fills in the basic suite's function table and keeps the suites that can be acquired through it.
 * Register enters a suite under its name and version; acquire and release then count against the
 * same key, and Outstanding reports what is still held. The table's functions get no registry
 * argument, so acquire and release find theirs through the current host. The mutex guards all
 * three maps.
 */
#include "SuiteRegistry.h"

#include <cstdlib>
#include <cstring>

#include "Guarded.h"
#include "Host.h"

SuiteRegistry::SuiteRegistry(Faults &faults) : faults(faults) {
    basic = SPBasicSuite{};
    basic.AcquireSuite = &Guarded<&SuiteRegistry::AcquireSuite>::Call;
    basic.ReleaseSuite = &Guarded<&SuiteRegistry::ReleaseSuite>::Call;
    basic.IsEqual = [](const char *a, const char *b) { return std::strcmp(a, b) == 0 ? 1 : 0; };
    basic.AllocateBlock = [](size_t size, void **block) -> SPErr {
        *block = std::malloc(size);
        return *block ? kSPNoError : 1;
    };
    basic.FreeBlock = [](void *block) -> SPErr {
        std::free(block);
        return kSPNoError;
    };
    basic.ReallocateBlock = [](void *block, size_t size, void **out) -> SPErr {
        *out = std::realloc(block, size);
        // When realloc fails, the old block stays allocated and still belongs to the caller.
        return *out ? kSPNoError : 1;
    };
    basic.Undefined = []() -> SPErr { return kSPNoError; };
}

void SuiteRegistry::Register(const std::string &name, int32_t version, const void *suite) {
    std::lock_guard<std::mutex> lock(mutex);
    // Only the pointer is stored, so the suite must outlive its use here; registering the same
    // name and version again replaces it.
    suites[{name, version}] = suite;
}

SPErr SuiteRegistry::AcquireSuite(const char *name, int32_t version, const void **suite) {
    SuiteRegistry &self = Host::Current().Suites();
    // Cleared first, so each refusal below leaves the caller with null.
    if (suite) *suite = nullptr;
    if (!name || !suite) return kSPSuiteNotFoundError;
    // A refusal by fault returns the same code as an unknown suite and is not counted.
    if (self.faults.Check(FaultName(name)) != 0) return kSPSuiteNotFoundError;
    std::lock_guard<std::mutex> lock(self.mutex);
    auto it = self.suites.find({name, version});
    if (it == self.suites.end()) return kSPSuiteNotFoundError;
    *suite = it->second;
    ++self.held[{name, version}];
    // Counted by name across versions and not lowered by a release, unlike held.
    ++self.acquisitions[name];
    return kSPNoError;
}

SPErr SuiteRegistry::ReleaseSuite(const char *name, int32_t version) {
    SuiteRegistry &self = Host::Current().Suites();
    if (!name) return kSPSuiteNotFoundError;
    std::lock_guard<std::mutex> lock(self.mutex);
    auto it = self.held.find({name, version});
    // Entries stay in the map at zero, so one release too many is refused and the count cannot go
    // negative.
    if (it == self.held.end() || it->second == 0) return kSPSuiteNotFoundError;
    --it->second;
    return kSPNoError;
}

std::vector<std::string> SuiteRegistry::Outstanding() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    for (const auto &entry : held) {
        if (entry.second > 0) {
            out.push_back("suite \"" + entry.first.first + "\" " + std::to_string(entry.first.second) +
                          " left acquired " + std::to_string(entry.second) + " time(s)");
        }
    }
    return out;
}

int SuiteRegistry::Acquisitions(const std::string &name) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = acquisitions.find(name);
    return it == acquisitions.end() ? 0 : it->second;
}
