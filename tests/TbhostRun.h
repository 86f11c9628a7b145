// Runs the built tbhost through the shell, its standard output and error kept apart, with a
// directory of the test's own for its files.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tbhostrun {

struct ToolRun {
    int status;
    std::string out, err;
};

inline ToolRun Tbhost(const std::string &args) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path();
    const std::string out = (dir / ("tbhost-out-" + std::to_string(getpid()))).string();
    const std::string err = (dir / ("tbhost-err-" + std::to_string(getpid()))).string();
    const int raw = std::system((std::string(TBHOST_PATH) + " " + args + " >" + out + " 2>" + err).c_str());
    auto slurp = [](const std::string &p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

// A fresh directory for a test's files, removed with everything in it.
struct TbhostDir : ::testing::Test {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tbhost-test-" + std::to_string(getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string P(const std::string &name) const { return (dir / name).string(); }
};

}  // namespace tbhostrun
