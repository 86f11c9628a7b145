// tbhost's standard output, written through a buffer of its own under std::cout so that every
// write is checked: a report lost to a full disk, or to a standard output closed from the
// start, is a failure with the system's reason, not a silent success.
#pragma once

#include <streambuf>

class StandardOutput : public std::streambuf {
public:
    StandardOutput();   // std::cout writes here from now on
    ~StandardOutput() override;  // writes what is left and gives std::cout its own buffer back
    StandardOutput(const StandardOutput &) = delete;
    StandardOutput &operator=(const StandardOutput &) = delete;

    // Writes out what is buffered; 0, or the errno of the first write that failed (what
    // follows a failure is dropped).
    int Finish();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void Drain();

    char buffer[4096];
    std::streambuf *previous;
    bool closed = false;  // standard output was closed when tbhost started
    int error = 0;
};
