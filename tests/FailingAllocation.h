// A switch that makes one allocation fail inside one shared object (the module): the test
// binary replaces the global operator new, and while the switch is armed the nth allocation
// that code of that object makes itself throws std::bad_alloc. Every other allocation, the
// object's before the nth, the driver's and the test's own, goes through as usual, to the
// operator new that would have served it (the sanitizer's, in a sanitizer build).
#pragma once

namespace failing_allocation {

// Arms the switch for the shared object that holds `code`; n = 1 fails its next allocation.
void Arm(const void *code, int n);
// Disarms the switch; returns whether the allocation was made to fail.
bool Disarm();

}  // namespace failing_allocation
