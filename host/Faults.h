// Failures on request: any host service can be told to fail, by name, from its Nth call on,
// for a number of calls. Services ask before they do their work.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hostapi/PF_Types.h"

class Faults {
public:
    // The service `name` fails with `code` on its nth call from now on (1 = the next call),
    // and on the `times - 1` calls after it; times 0 means every call from then on.
    void Fail(const std::string &name, PF_Err code, int nth = 1, int times = 0);
    void Clear(const std::string &name);
    void ClearAll();

    // Counts one call of `name`; returns the code it must fail with, or 0.
    PF_Err Check(const std::string &name);
    // How many times `name` was checked since the host started (or since ResetCalls).
    int Calls(const std::string &name) const;
    void ResetCalls();
    // Every name checked since the host started (or since ResetCalls).
    std::vector<std::string> CheckedNames() const;

    // Whether some service asks for the switch `name`: a name of KnownNames(), with a whole
    // number in place of N and any suite's name in place of SUITE.
    static bool IsKnown(const std::string &name);
    // Every switch, for a user to read: the names separated by ", ".
    static std::string KnownNames();

private:
    struct Rule {
        PF_Err code;
        int firstCall;  // absolute call number of the first failure
        int times;
    };
    mutable std::mutex mutex;
    std::map<std::string, Rule> rules;
    std::map<std::string, int> calls;
};
