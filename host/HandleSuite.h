// "PF Handle Suite" 2: memory handles with accounting. Faults "host_new_handle" and
// "host_lock_handle" make the call answer null.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Faults.h"
#include "hostapi/PF_Suites.h"

class HandleSuite {
public:
    explicit HandleSuite(Faults &faults);
    ~HandleSuite();

    const PF_HandleSuite2 *Table() const { return &table; }

    // Host-side access, as the host itself reads a handle (for instance global data).
    void *Block(PF_Handle handle) const;
    size_t Size(PF_Handle handle) const;
    bool IsLive(PF_Handle handle) const;
    size_t LiveCount() const;
    std::vector<std::string> Outstanding() const;

private:
    static PF_Handle NewHandle(A_u_longlong size);
    static void *LockHandle(PF_Handle handle);
    static void UnlockHandle(PF_Handle handle);
    static void DisposeHandle(PF_Handle handle);
    static A_u_longlong HandleSize(PF_Handle handle);

    struct Record {
        size_t size;
        int locks;
    };
    Faults &faults;
    PF_HandleSuite2 table;
    mutable std::mutex mutex;
    std::map<PF_Handle, Record> live;
};
