/*
 * Replaces the global operator new with one that can throw once, on the nth call made from a
 * chosen shared object. Arm stores that object's base address and the count; each allocation then
 * compares its caller's object, counts down on a match, and otherwise goes on to the next
 * definition. Disarm switches this off and tells whether it fired.
 */
#include "FailingAllocation.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> fired{false};
std::atomic<int> remaining{0};
const void *objectBase = nullptr;

const void *BaseOf(const void *code) {
    Dl_info info{};
    return dladdr(code, &info) ? info.dli_fbase : nullptr;
}

// The operator new this one stands in front of: the next definition after the test binary.
using NewFunction = void *(*)(std::size_t);
NewFunction NextNew() {
    static const NewFunction next = reinterpret_cast<NewFunction>(dlsym(RTLD_NEXT, "_Znwm"));
    return next;
}

bool FailsNow(const void *caller) {
    if (!armed.load() || BaseOf(caller) != objectBase) return false;
    if (--remaining != 0) return false;
    armed = false;
    fired = true;
    return true;
}

}  // namespace

namespace failing_allocation {

void Arm(const void *code, int n) {
    objectBase = BaseOf(code);
    remaining = n;
    fired = false;
    // Set last, so a thread that sees the switch armed also sees the base and count stored before
    // it.
    armed = true;
}

bool Disarm() {
    armed = false;
    return fired.load();
}

}  // namespace failing_allocation

void *operator new(std::size_t size) {
    if (FailsNow(__builtin_return_address(0))) throw std::bad_alloc();
    return NextNew()(size);
}
