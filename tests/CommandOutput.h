// The standard output of a shell command, for tests that look at tools and the system.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

inline std::string RunCommand(const std::string &command) {
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    size_t n;
    while (pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    return out;
}
