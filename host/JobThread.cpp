/*
 * The queue and the stop flag share one mutex, and the loop returns only when stop is set and the
 * queue is empty.
 */
#include "JobThread.h"

JobThread::JobThread() : thread([this] { Loop(); }) {}

JobThread::~JobThread() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    thread.join();
}

void JobThread::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

void JobThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stop || !jobs.empty(); });
            if (jobs.empty()) return;  // stopping, and nothing left to do
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Runs with the mutex released, so a job may itself call Post without deadlock.
        job();
    }
}
