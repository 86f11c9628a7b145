/*
 * Collects debug strings in one process-wide list and hands them over on request.
 * OutputDebugStringA appends, TakeDebuggerOutput empties the list, and EchoDebuggerOutput switches
 * the copy to standard error. One mutex guards both the list and the switch.
 */
#include "DebuggerOutput.h"

#include <cstdio>
#include <mutex>

namespace {

struct Sink {
    std::mutex mutex;
    std::vector<std::string> strings;
    bool echo = false;
};

// Built on first use, so a call made during static initialisation finds it ready.
Sink &TheSink() {
    static Sink sink;
    return sink;
}

}  // namespace

TB_WIN32_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (!lpOutputString) return;
    Sink &sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.strings.emplace_back(lpOutputString);
    if (sink.echo) std::fputs(lpOutputString, stderr);
}

namespace tbwin32 {

std::vector<std::string> TakeDebuggerOutput() {
    Sink &sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.mutex);
    std::vector<std::string> out;
    // Swapping with an empty vector takes and clears the list in one step under the lock, so no
    // string is lost or returned twice.
    out.swap(sink.strings);
    return out;
}

void EchoDebuggerOutput(bool echo) {
    Sink &sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.echo = echo;
}

}  // namespace tbwin32
