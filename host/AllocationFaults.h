// Allocation failures inside the module on request. The host replaces the process's
// operator new and delete (plain malloc and free underneath); while a rule is armed, the
// allocations that the module's own code makes are counted, and from the nth on, `times` of
// them fail: the throwing forms raise std::bad_alloc, the nothrow forms give null. An
// allocation made by a library the module calls (the standard library's own strings, the
// host's callbacks) is not the module's and is neither counted nor failed.
//
//   AllocationFaults::FailModuleAllocations(*host.LoadedModule(), 2);  // the module's 2nd fails
//   ... a frame ...
//   AllocationFaults::Clear();
#pragma once

#include "Module.h"

class AllocationFaults {
public:
    // Arms the rule for the module's code; times 0 means every allocation from the nth on.
    static void FailModuleAllocations(const Module &module, int nth = 1, int times = 1);
    static void Clear();
    // Allocations failed since the rule was armed.
    static int Failed();

    // Called by the replaced operator new: whether the allocation made from `caller` fails.
    static bool ShouldFail(const void *caller);
};
