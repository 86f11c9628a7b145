// tbhost's command line as a user meets it: help on every road exits 0; a command line it
// cannot run exits 2 with one line; a render that fails exits 1 with its error in words and,
// where it is known, the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "TbhostRun.h"

using tbhostrun::Tbhost;
using tbhostrun::ToolRun;

namespace {

struct TbhostCommandLine : tbhostrun::TbhostDir {};

}  // namespace

TEST_F(TbhostCommandLine, HelpPrintsTheUsageAndSucceeds) {
    for (const char *args : {"--help", "-h", "help", "help render", "render --help", "params --help", "about --help",
                             "info --help", "sample --help", "render layer.png --help"}) {
        const ToolRun r = Tbhost(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_EQ(r.out.rfind("usage: tbhost", 0), 0u) << args << ": " << r.out;
        EXPECT_NE(r.out.find("tbhost render LAYER.png -o OUT.png"), std::string::npos) << args;
        EXPECT_EQ(r.err, "") << args;
    }
}

TEST_F(TbhostCommandLine, ACommandLineItCannotRunExits2WithOneLine) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 8x8").status, 0);
    const std::string render = "render " + P("layer.png"), to = render + " -o " + P("x.png");
    const std::string cases[] = {
        "frobnicate", "render", render, render + " -o", to + " --frames 3", to + " --set Samples=0x4",
        to + " --set Origin=1,0x2", to + " --set \"Shadow Type=0x2\"", "params --type sideways", "about --colour",
        "info a b", "sample", "sample layer " + P("s.png") + " --size 0x0",
    };
    for (const std::string &args : cases) {
        const ToolRun r = Tbhost(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("tbhost: ", 0), 0u) << args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(P("x.png")));
    // Without any command, the usage itself, on standard error.
    const ToolRun none = Tbhost("");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err.rfind("usage: tbhost", 0), 0u) << none.err;
}

// A Radial frame whose origin lies far off asks for an output beyond the renderer's largest
// texture: the frame fails, and the user reads the code in words and the reason.
TEST_F(TbhostCommandLine, AFailedRenderSaysItsErrorInWordsAndItsCause) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 20x20").status, 0);
    const ToolRun r = Tbhost("render " + P("layer.png") + " -o " + P("out.png") +
                             " --set \"Shadow Type=Radial\" --set Origin=32767,32767");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("tbhost: smart render failed with error 4 (out of memory)", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("pixels, larger than the renderer's texture limit of "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(P("out.png")));
}
