// One thread that runs the jobs posted to it in order, until it is destroyed: it then runs
// what is left and joins. The host's render threads and the workers of its pool are these.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class JobThread {
public:
    // Raises std::system_error when the system refuses the thread.
    JobThread();
    ~JobThread();
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    void Post(std::function<void()> job);

private:
    void Loop();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    std::thread thread;
};
