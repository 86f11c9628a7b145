/*
 * Gathers the text of std::cout in a buffer that Drain writes to descriptor 1, on behalf of
 * overflow, sync and Finish alike.
 */
#include "StandardOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

StandardOutput::StandardOutput() : previous(std::cout.rdbuf()) {
    // Started without one, descriptor 1 may later be a file the host opens: never written.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) closed = true;
    setp(buffer, buffer + sizeof buffer);
    std::cout.rdbuf(this);
}

StandardOutput::~StandardOutput() {
    Finish();
    std::cout.rdbuf(previous);
}

void StandardOutput::Drain() {
    if (closed && pptr() > pbase() && error == 0) error = EBADF;
    for (const char *p = pbase(); p < pptr() && error == 0;) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(pptr() - p));
        // A write may take only part of the text, and one interrupted by a signal (EINTR) is tried
        // again.
        if (n > 0) p += n;
        else if (n < 0 && errno != EINTR) error = errno;
        else if (n == 0) error = EIO;
    }
    // Emptied after a failure too, so that overflow has room for its character.
    setp(buffer, buffer + sizeof buffer);
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    Drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int StandardOutput::sync() {
    Drain();
    return error == 0 ? 0 : -1;
}

int StandardOutput::Finish() {
    Drain();
    return error;
}
