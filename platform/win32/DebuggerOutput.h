// The process-wide debugger output that OutputDebugStringA writes to, as a debugger
// attached to the process would see it. Hosts and tests read and clear it.
#pragma once

#include <string>
#include <vector>

#include "Windows.h"

namespace tbwin32 {

// Every string passed to OutputDebugStringA since the last Take, one entry per call.
__attribute__((visibility("default"))) std::vector<std::string> TakeDebuggerOutput();

// When set, each string is also written to standard error as it arrives.
__attribute__((visibility("default"))) void EchoDebuggerOutput(bool echo);

}  // namespace tbwin32
