// tbhost's command line as a user meets it: help on every road exits 0; a command line it
// cannot run exits 2 with one line; a render that fails exits 1 with its error in words and,
// where it is known, the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TbhostRun.h"

using tbhostrun::Tbhost;
using tbhostrun::ToolRun;

namespace {

struct TbhostCommandLine : tbhostrun::TbhostDir {};

}  // namespace

// The global usage lists every command; a command's own help starts with its usage, says
// what it takes and the exit codes, and lists no other command.
TEST_F(TbhostCommandLine, HelpPrintsTheUsageAndSucceeds) {
    const std::string all = "usage: tbhost info [MODULE]\n       tbhost about [--module MODULE]";
    const std::string render = "usage: tbhost render LAYER.png -o OUT.png [--texture TEX.png] [--set NAME=VALUE ...]\n";
    struct Case {
        const char *args;
        std::string starts;
        std::vector<std::string> says;  // empty for the global usage
    };
    const Case cases[] = {
        {"--help", all, {}},
        {"-h", all, {}},
        {"help", all, {}},
        {"frobnicate --help", all, {}},
        // What --set takes: names, groups, every kind of value.
        {"render --help", render,
         {"--texture TEX.png", "--depth 8|32", "--downsample N/D", "--module MODULE", "--set NAME=VALUE",
          "in any case", "GROUP/NAME", "degrees", "X,Y in pixels", "#RRGGBB", "an item by its name"}},
        {"help render", render, {"GROUP/NAME"}},
        {"render layer.png --help", render, {"GROUP/NAME"}},
        {"params --help", "usage: tbhost params [--type normal|inner|radial] [--module MODULE]\n",
         {"--type TYPE", "normal (the default), inner or radial"}},
        {"about --help", "usage: tbhost about [--module MODULE] [--fail HOST_SERVICE ...]\n", {"--fail HOST_SERVICE"}},
        {"info --help", "usage: tbhost info [MODULE]\n\n", {"MODULE "}},
        {"sample --help", "usage: tbhost sample layer|texture OUT.png [--size WxH]\n", {"--size WxH"}},
    };
    for (const Case &c : cases) {
        const ToolRun r = Tbhost(c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << c.args << ": " << r.out;
        EXPECT_EQ(r.err, "") << c.args;
        const bool own = !c.says.empty();
        // The global usage goes on to the other commands; a command's own help does not.
        EXPECT_EQ(r.out.find("\n       tbhost sample ") != std::string::npos, !own) << c.args << ": " << r.out;
        EXPECT_EQ(r.out.find("exit status:\n  0  done\n  1  ") != std::string::npos &&
                      r.out.find("\n  2  a command line it cannot run") != std::string::npos,
                  own)
            << c.args << ": " << r.out;
        for (const std::string &piece : c.says) EXPECT_NE(r.out.find(piece), std::string::npos) << c.args << ": " << piece;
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
