// Per-thread diagnostic stream. Inside a DebugLogScope a thread's lines go to the debugger
// output one whole line per call; outside any scope they go to standard output.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

// Collects characters one at a time and sends each finished line to the debugger output.
class debugStreambuf : public std::streambuf {
public:
    debugStreambuf() = default;
    ~debugStreambuf() override;
    debugStreambuf(const debugStreambuf &) = delete;
    debugStreambuf &operator=(const debugStreambuf &) = delete;

protected:
    int_type overflow(int_type ch) override;

private:
    std::string pending;
};

// The calling thread's diagnostic stream, made on first use and kept until the thread ends.
std::ostream &DebugLog();

// Routes the calling thread's stream to the debugger output for the scope's lifetime.
class DebugLogScope {
public:
    DebugLogScope();
    ~DebugLogScope();
    DebugLogScope(const DebugLogScope &) = delete;
    DebugLogScope &operator=(const DebugLogScope &) = delete;

private:
    debugStreambuf buffer;
    std::streambuf *previous;
};
