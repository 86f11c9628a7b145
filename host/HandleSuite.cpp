/*
 * Gives the effect zeroed memory blocks behind handles and keeps a record of each one in live
 * until it is disposed of. A handle is a small heap cell holding the block's address. The static
 * functions in the table carry no host reference, so they find the suite through Host::Current().
 * The mutex guards live, and a handle is looked up there before it is dereferenced.
 */
#include "HandleSuite.h"

#include <cstdlib>

#include "Guarded.h"
#include "Host.h"

HandleSuite::HandleSuite(Faults &faults) : faults(faults) {
    table = PF_HandleSuite2{&Guarded<&NewHandle>::Call, &Guarded<&LockHandle>::Call, &Guarded<&UnlockHandle>::Call,
                            &Guarded<&DisposeHandle>::Call, &Guarded<&HandleSize>::Call};
}

HandleSuite::~HandleSuite() {
    // Frees what the effect left behind, so Outstanding() has to be asked before this runs.
    for (auto &entry : live) {
        std::free(*entry.first);
        delete entry.first;
    }
}

PF_Handle HandleSuite::NewHandle(A_u_longlong size) {
    HandleSuite &self = Host::Current().Handles();
    if (self.faults.Check("host_new_handle") != 0) return nullptr;
    // A request for 0 bytes allocates 1, so null means failure only; the record still says 0.
    void *block = std::calloc(1, size ? size : 1);
    if (!block) return nullptr;
    PF_Handle handle = new void *(block);
    std::lock_guard<std::mutex> lock(self.mutex);
    self.live[handle] = Record{size_t(size), 0};
    return handle;
}

void *HandleSuite::LockHandle(PF_Handle handle) {
    HandleSuite &self = Host::Current().Handles();
    if (self.faults.Check("host_lock_handle") != 0) return nullptr;
    std::lock_guard<std::mutex> lock(self.mutex);
    auto it = self.live.find(handle);
    if (it == self.live.end()) return nullptr;
    ++it->second.locks;
    return *handle;
}

void HandleSuite::UnlockHandle(PF_Handle handle) {
    HandleSuite &self = Host::Current().Handles();
    std::lock_guard<std::mutex> lock(self.mutex);
    auto it = self.live.find(handle);
    // Surplus unlocks are ignored, so the count never drops below zero.
    if (it != self.live.end() && it->second.locks > 0) --it->second.locks;
}

void HandleSuite::DisposeHandle(PF_Handle handle) {
    HandleSuite &self = Host::Current().Handles();
    // The answer is not used: disposal goes ahead whatever it is.
    self.faults.Check("host_dispose_handle");
    std::lock_guard<std::mutex> lock(self.mutex);
    auto it = self.live.find(handle);
    // An unknown handle, or one already disposed of, is left alone. The lock count is not
    // consulted.
    if (it == self.live.end()) return;
    std::free(*handle);
    delete handle;
    self.live.erase(it);
}

A_u_longlong HandleSuite::HandleSize(PF_Handle handle) { return Host::Current().Handles().Size(handle); }

void *HandleSuite::Block(PF_Handle handle) const {
    std::lock_guard<std::mutex> lock(mutex);
    return live.count(handle) ? *handle : nullptr;
}

size_t HandleSuite::Size(PF_Handle handle) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = live.find(handle);
    // Zero can also be the size of a live handle; IsLive tells the two apart.
    return it == live.end() ? 0 : it->second.size;
}

bool HandleSuite::IsLive(PF_Handle handle) const {
    std::lock_guard<std::mutex> lock(mutex);
    return live.count(handle) != 0;
}

size_t HandleSuite::LiveCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return live.size();
}

std::vector<std::string> HandleSuite::Outstanding() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    for (const auto &entry : live) {
        out.push_back("handle of " + std::to_string(entry.second.size) + " bytes not disposed");
    }
    return out;
}
