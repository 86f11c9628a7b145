/*
 * Replaces the global allocation operators and makes chosen allocations of one module fail. Each
 * operator new passes its own return address to Allocate or AllocateAligned, which ask ShouldFail
 * before taking memory. ShouldFail compares the load address of the calling code with that of the
 * armed module, so other callers pass through uncounted. The rule lives in atomics because any
 * thread may allocate while it is armed.
 */
#include "AllocationFaults.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The module's load address while a rule is armed, 0 otherwise. Nothing here allocates.
std::atomic<uintptr_t> armedBase{0};
std::atomic<int> seen{0};
std::atomic<int> firstFailing{0};
std::atomic<int> failingTimes{0};
std::atomic<int> failed{0};

// Gives 0 when the address belongs to no loaded object; ShouldFail never matches that, since an
// armed base is not 0.
uintptr_t BaseOf(const void *address) {
    Dl_info info{};
    if (!dladdr(address, &info)) return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

void *Allocate(std::size_t size, const void *caller) {
    if (AllocationFaults::ShouldFail(caller)) return nullptr;
    // A request for 0 bytes takes 1, because malloc(0) may return null and that would be read as a
    // failure.
    return std::malloc(size ? size : 1);
}

void *AllocateAligned(std::size_t size, std::align_val_t align, const void *caller) {
    if (AllocationFaults::ShouldFail(caller)) return nullptr;
    void *p = nullptr;
    // posix_memalign needs an alignment that is a multiple of the pointer size, so a smaller one
    // is raised: with 8-byte pointers, 4 becomes 8.
    const std::size_t a = std::max(static_cast<std::size_t>(align), sizeof(void *));
    return posix_memalign(&p, a, size ? size : 1) == 0 ? p : nullptr;
}

template <class P>
P OrThrow(P p) {
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// Disarms first and stores the base last, so a thread that sees the new base also sees the new
// counts. An nth below 1 is taken as 1.
void AllocationFaults::FailModuleAllocations(const Module &module, int nth, int times) {
    Clear();
    seen = 0;
    failed = 0;
    firstFailing = nth < 1 ? 1 : nth;
    failingTimes = times;
    armedBase = BaseOf(reinterpret_cast<const void *>(module.Entry()));
}

// Only the base is reset, so Failed() can still be read after disarming.
void AllocationFaults::Clear() { armedBase = 0; }

int AllocationFaults::Failed() { return failed; }

bool AllocationFaults::ShouldFail(const void *caller) {
    // Acquire: a thread that sees the rule armed sees the counts and bounds stored before it.
    const uintptr_t base = armedBase.load(std::memory_order_acquire);
    // The unarmed case returns before dladdr is called, which keeps ordinary allocations cheap.
    if (base == 0 || BaseOf(caller) != base) return false;
    const int n = ++seen;
    const int first = firstFailing, times = failingTimes;
    // With nth 2 and times 1, allocation 1 passes, 2 fails, and 3 passes because 3 >= 2 + 1. With
    // times 0 the upper bound is skipped.
    if (n < first || (times > 0 && n >= first + times)) return false;
    ++failed;
    return true;
}

// The replaced forms. The caller's address tells whose allocation it is.
void *operator new(std::size_t size) { return OrThrow(Allocate(size, __builtin_return_address(0))); }
// The return address has to be read in the operator itself; inside Allocate it could name the
// operator's own code instead of the module's.
void *operator new[](std::size_t size) { return OrThrow(Allocate(size, __builtin_return_address(0))); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return Allocate(size, __builtin_return_address(0));
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return Allocate(size, __builtin_return_address(0));
}
void *operator new(std::size_t size, std::align_val_t align) {
    return OrThrow(AllocateAligned(size, align, __builtin_return_address(0)));
}
void *operator new[](std::size_t size, std::align_val_t align) {
    return OrThrow(AllocateAligned(size, align, __builtin_return_address(0)));
}
void *operator new(std::size_t size, std::align_val_t align, const std::nothrow_t &) noexcept {
    return AllocateAligned(size, align, __builtin_return_address(0));
}
void *operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t &) noexcept {
    return AllocateAligned(size, align, __builtin_return_address(0));
}

// Plain free serves every form, since memory from malloc and from posix_memalign is both released
// that way.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
