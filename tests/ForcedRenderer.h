// Runs the current test again in a child process whose Mesa reports a chosen GL_RENDERER
// string. Mesa reads its force_gl_renderer option from the environment once, when the driver
// loads, so the name cannot be changed inside a process that has used OpenGL already.
#pragma once

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace forced_renderer {

constexpr const char *kVariable = "force_gl_renderer";

// The forced name in the child, or null in the parent.
inline const char *Name() { return std::getenv(kVariable); }

// Runs the current test in a child with GL_RENDERER forced to `renderer`; returns its exit
// status (0 when the test passed there).
inline int RunCurrentTestWith(const std::string &renderer) {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string program = "/proc/self/exe";
    std::string setting = std::string(kVariable) + "=" + renderer;
    std::vector<char *> argv = {program.data(), filter.data(), nullptr};
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(setting.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace forced_renderer
