#include "WorkerPool.h"

#include <system_error>

WorkerPool::WorkerPool() = default;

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
    int pending = int(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        chosen[i]->Post([&, i] {
            band(int(i) + 1);
            std::lock_guard<std::mutex> lock(doneMutex);
            if (--pending == 0) doneWake.notify_one();
        });
    }
    band(0);
    for (int i = int(chosen.size()) + 1; i < bands; ++i) band(i);
    std::unique_lock<std::mutex> lock(doneMutex);
    doneWake.wait(lock, [&] { return pending == 0; });
}
