#include "InterruptCleanup.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Every catchable signal whose default action ends the process, but the faults (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL), which belong to whoever handles crashes (the sanitizers); the real-time
// signals are added where the set is made.
constexpr int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                            SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP, SIGABRT};

// A file to remove: its name in the directory open as folder (-1: none). The name is written
// before the folder is published, and the folder cleared before the name changes.
struct Tracked {
    std::atomic<int> folder{-1};
    char name[256];
};
Tracked tracked[InterruptCleanup::kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

std::atomic<int> holds{0};      // Holds alive
std::atomic<int> handling{0};   // handlers running, on any thread
std::atomic<int> pending{0};    // a signal that came during a Hold

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

// Removes what is tracked and ends the process by the signal itself: its default action, not an
// exit status that looks like one.
[[noreturn]] void Die(int signal) {
    for (Tracked &t : tracked) {
        const int folder = t.folder.load();
        if (folder >= 0) ::unlinkat(folder, t.name, 0);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // only if the default action did not end the process
}

extern "C" void OnEndingSignal(int signal) {
    handling.fetch_add(1);
    if (holds.load() > 0) {
        pending.store(signal);
        handling.fetch_sub(1);
        return;
    }
    Die(signal);
}

}  // namespace

void InterruptCleanup::Install() {
    struct sigaction action {};
    action.sa_handler = &OnEndingSignal;
    action.sa_mask = EndingSignals();
    action.sa_flags = SA_RESTART;
    for (int s = 1; s <= SIGRTMAX; ++s) {
        struct sigaction old {};
        if (sigismember(&action.sa_mask, s) == 1 && ::sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(s, &action, nullptr);
    }
}

InterruptCleanup::Hold::Hold() {
    holds.fetch_add(1);
    // A handler that began before the Hold is ending the process: wait for it, never write on.
    while (handling.load() > 0) ::sched_yield();
}

InterruptCleanup::Hold::~Hold() {
    if (holds.fetch_sub(1) != 1) return;
    const int signal = pending.exchange(0);
    if (signal != 0) Die(signal);
}

bool InterruptCleanup::Track(Slot slot, int folder, const char *name) {
    Tracked &t = tracked[slot];
    if (std::strlen(name) >= sizeof t.name) return false;
    t.folder.store(-1);
    std::strcpy(t.name, name);
    t.folder.store(folder);
    return true;
}

int InterruptCleanup::CreateTracked(int folder, const char *name) {
    if (std::strlen(name) >= sizeof tracked[kTemporary].name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    Hold hold;
    const int fd = ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) Track(kTemporary, folder, name);
    return fd;
}

void InterruptCleanup::Untrack(Slot slot) { tracked[slot].folder.store(-1); }
