// What tbhost does on Ctrl-C, SIGTERM and SIGHUP: it removes the one file it is making (the
// temporary file beside an output) and ends at once with 128 + the signal's number. The
// handler only unlinks a name kept ready in a static buffer and calls _exit: the render's GL
// runs on other threads, so it may take no lock and run no destructor.
#pragma once

#include <sys/types.h>

class InterruptCleanup {
public:
    // Installs the handlers; a signal the process was started ignoring (nohup) stays ignored.
    static void Install();
    // Creates `name` (short, a fresh name: O_EXCL) in the directory open as `folder`, readable
    // and writable, and keeps it as the file to remove. The signals wait meanwhile, so that none
    // finds the file made but not yet kept. Returns the descriptor, or -1 with errno set.
    static int CreateTracked(int folder, const char *name);
    // Nothing to remove any more: the file was renamed into place, or removed.
    static void Untrack();
};
