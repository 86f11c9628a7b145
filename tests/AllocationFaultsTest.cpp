// The allocation fault switch fails the module's allocations that its rule names and no
// others, so that a sweep failing the nth allocation with a count of one fails that one alone.
// The replaced operator new asks it with the caller's address; here the test asks it so.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/AllocationFaults.h"
#include "host/Host.h"

TEST(AllocationFaults, FailTheNamedAllocationsOfTheModuleAlone) {
    struct Rule {
        const char *why;
        int nth, times;
        std::string fails;  // per allocation of the module: x fails
    };
    const Rule rules[] = {
        {"the first, once", 1, 1, "x....."},
        {"the third, once", 3, 1, "..x..."},
        {"the second, twice", 2, 2, ".xx..."},
        {"every one from the fourth", 4, 0, "...xxx"},
    };
    Host host;
    const Module &module = host.LoadModule(TB2_MODULE_PATH);
    const void *inModule = reinterpret_cast<const void *>(module.Entry());
    const void *outside = reinterpret_cast<const void *>(&AllocationFaults::Clear);
    for (const Rule &rule : rules) {
        SCOPED_TRACE(rule.why);
        AllocationFaults::FailModuleAllocations(module, rule.nth, rule.times);
        std::string got;
        for (size_t i = 0; i < rule.fails.size(); ++i) {
            EXPECT_FALSE(AllocationFaults::ShouldFail(outside)) << "not the module's: neither counted nor failed";
            got += AllocationFaults::ShouldFail(inModule) ? 'x' : '.';
        }
        EXPECT_EQ(got, rule.fails);
        EXPECT_EQ(AllocationFaults::Failed(), int(std::count(rule.fails.begin(), rule.fails.end(), 'x')));
        AllocationFaults::Clear();
        EXPECT_FALSE(AllocationFaults::ShouldFail(inModule));
    }
}
