// Worker threads kept for the host's lifetime, so that a call that shares its work in bands
// (the iterate suites) does not start threads of its own every time. Worker i runs band i + 1
// of every call, so the bands of one call run on distinct threads; calls from several render
// threads at once queue on the same workers. The workers are joined when the pool goes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Faults.h"
#include "JobThread.h"

class WorkerPool {
public:
    // `faults` may refuse a worker's start ("worker_thread"), as a system out of threads does.
    explicit WorkerPool(Faults *faults = nullptr);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Runs band(0 .. bands - 1): band 0 on the calling thread, band i on worker i - 1, started
    // on first need. A band whose worker cannot be started runs on the calling thread.
    // Returns when every band has run. A band that raises ends its thread's part of the call:
    // once the bands posted to workers are done, the exception follows on the calling thread
    // (the caller's own band's first, else the first that a worker's band raised).
    void Run(int bands, const std::function<void(int)> &band);

    int Workers() const;

private:
    // The workers for `count` bands beyond the caller's, as far as they can be started.
    std::vector<JobThread *> Ensure(int count);

    Faults *const faults;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<JobThread>> workers;
};
