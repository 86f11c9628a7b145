// What tbhost does on a signal that would end it (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// the user and real-time signals...): it removes the files it is making (the temporary file
// beside an output, and a link's target it created) and then dies by that very signal, so that
// a shell sees how it ended and stops a loop of renders. The handler only unlinks names kept
// ready in static buffers and raises the signal again: the render's GL runs on other threads,
// so it may take no lock and run no destructor. A Hold keeps a signal waiting while something
// must not be cut in two (old bytes being overwritten, a file made but not yet kept).
#pragma once

#include <sys/types.h>

class InterruptCleanup {
public:
    // The files tracked: the temporary file, and a file created through a dangling link.
    enum Slot { kTemporary, kCreated, kSlots };

    // Installs the handlers; a signal the process was started ignoring (nohup) stays ignored.
    static void Install();
    // Creates `name` (short, a fresh name: O_EXCL) in the directory open as `folder`, readable
    // and writable, and keeps it as the temporary file to remove, under a Hold. Returns the
    // descriptor, or -1 with errno set.
    static int CreateTracked(int folder, const char *name);
    // Keeps `name` in the directory open as `folder` as the file of `slot` to remove; false if
    // the name is too long to keep. Call it under a Hold, made together with the file.
    static bool Track(Slot slot, int folder, const char *name);
    // Nothing to remove there any more: the file was renamed into place, or removed.
    static void Untrack(Slot slot);

    // While one lives, a signal that would end tbhost waits; it is acted on when the last ends.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };
};
