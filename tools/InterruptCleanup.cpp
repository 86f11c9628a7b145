#include "InterruptCleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The file to remove: its name in the directory open as trackedFolder (-1: none). The name is
// written before the folder is published, and the folder cleared before the name changes.
std::atomic<int> trackedFolder{-1};
char trackedName[64];
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

extern "C" void OnInterrupt(int signal) {
    const int folder = trackedFolder.load();
    if (folder >= 0) ::unlinkat(folder, trackedName, 0);
    ::_exit(128 + signal);
}

sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

}  // namespace

void InterruptCleanup::Install() {
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    action.sa_mask = InterruptSignals();
    for (int s : kSignals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) ::sigaction(s, &action, nullptr);
    }
}

int InterruptCleanup::CreateTracked(int folder, const char *name) {
    if (std::strlen(name) >= sizeof trackedName) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const sigset_t held = InterruptSignals();
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    const int fd = ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    const int err = errno;
    if (fd >= 0) {
        trackedFolder.store(-1);
        std::strcpy(trackedName, name);
        trackedFolder.store(folder);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return fd;
}

void InterruptCleanup::Untrack() { trackedFolder.store(-1); }
