/*
 * Gives each thread its own log stream and swaps the buffer behind it. The stream starts on a
 * StdoutLineStreambuf; a DebugLogScope puts its own debugStreambuf in place and restores the
 * earlier buffer when it ends. Neither buffer sets up a put area, so characters arrive one by one
 * through overflow, which gathers a line and sends it on at the newline.
 */
#include "DebugLog.h"

#include <cstdio>

#include "win32/Windows.h"

namespace {

// Writes whole lines to the process's standard output; the standard output stream's own
// buffer is never replaced, so no thread can leave another pointing at a dead buffer.
class StdoutLineStreambuf : public std::streambuf {
public:
    ~StdoutLineStreambuf() override { Flush(); }

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::eof();
        line.push_back(traits_type::to_char_type(ch));
        if (ch == '\n') Flush();
        return ch;
    }
    int sync() override {
        Flush();
        return 0;
    }

private:
    void Flush() {
        if (line.empty()) return;
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        line.clear();
    }
    std::string line;
};

struct ThreadStream {
    // Declared before the stream that points at it, so it is built first and destroyed last.
    StdoutLineStreambuf toStdout;
    std::ostream stream{&toStdout};
};

ThreadStream &ThisThreadStream() {
    thread_local ThreadStream threadStream;
    return threadStream;
}

}  // namespace

debugStreambuf::~debugStreambuf() {
    // Sends a last line that never got its newline.
    if (!pending.empty()) OutputDebugStringA(pending.c_str());
}

debugStreambuf::int_type debugStreambuf::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::eof();
    pending.push_back(traits_type::to_char_type(ch));
    if (ch == '\n') {
        OutputDebugStringA(pending.c_str());
        pending.clear();
    }
    return ch;
}

std::ostream &DebugLog() { return ThisThreadStream().stream; }

DebugLogScope::DebugLogScope() : previous(DebugLog().rdbuf(&buffer)) {}

// Runs before the member buffer is destroyed, so the stream is never left pointing at it. Nested
// scopes must end in reverse order, on the thread that opened them.
DebugLogScope::~DebugLogScope() { DebugLog().rdbuf(previous); }
