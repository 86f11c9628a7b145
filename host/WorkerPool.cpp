#include "WorkerPool.h"

#include <exception>
#include <new>
#include <system_error>

WorkerPool::WorkerPool(Faults *f) : faults(f) {}

WorkerPool::~WorkerPool() {
    std::vector<std::unique_ptr<JobThread>> ending;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ending.swap(workers);
    }
    ending.clear();  // each worker finishes what it was given and joins
}

int WorkerPool::Workers() const {
    std::lock_guard<std::mutex> lock(mutex);
    return int(workers.size());
}

std::vector<JobThread *> WorkerPool::Ensure(int count) {
    std::lock_guard<std::mutex> lock(mutex);
    while (int(workers.size()) < count) {
        if (faults && faults->Check("worker_thread") != PF_Err_NONE) break;
        try {
            workers.push_back(std::make_unique<JobThread>());
        } catch (const std::system_error &) {
            break;  // out of threads: the caller takes the rest
        }
    }
    std::vector<JobThread *> chosen;
    for (int i = 0; i < count && i < int(workers.size()); ++i) chosen.push_back(workers[size_t(i)].get());
    return chosen;
}

void WorkerPool::Run(int bands, const std::function<void(int)> &band) {
    if (bands <= 0) return;
    const std::vector<JobThread *> chosen = Ensure(bands - 1);

    std::mutex doneMutex;
    std::condition_variable doneWake;
    int pending = 0;             // bands posted and not yet run
    std::exception_ptr raised;   // the first exception of a posted band
    // The posted bands use this call's locals: every way out, a raising band's too, waits for them.
    struct WaitForPosted {
        std::mutex &mutex;
        std::condition_variable &wake;
        int &pending;
        void Wait() {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return pending == 0; });
        }
        ~WaitForPosted() { Wait(); }
    } waitForPosted{doneMutex, doneWake, pending};

    size_t posted = 0;
    for (; posted < chosen.size(); ++posted) {
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            ++pending;
        }
        try {
            chosen[posted]->Post([&, posted] {
                // Caught here: it would otherwise leave the worker's thread and end the process.
                std::exception_ptr error;
                try {
                    band(int(posted) + 1);
                } catch (...) {
                    error = std::current_exception();
                }
                std::lock_guard<std::mutex> lock(doneMutex);
                if (error && !raised) raised = error;
                if (--pending == 0) doneWake.notify_one();
            });
        } catch (const std::bad_alloc &) {
            std::lock_guard<std::mutex> lock(doneMutex);
            --pending;
            break;  // the caller takes the rest
        }
    }
    band(0);
    for (int i = int(posted) + 1; i < bands; ++i) band(i);
    waitForPosted.Wait();
    if (raised) std::rethrow_exception(raised);
}
