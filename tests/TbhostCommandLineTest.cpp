// tbhost's command line as a user meets it: help on every road exits 0; a command line it
// cannot run exits 2 with one line; a render that fails exits 1 with its error in words and,
// where it is known, the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
        // What --set takes: names, groups, every kind of value.
        {"render --help", render,
         {"--texture TEX.png", "--depth 8|32", "--downsample N/D", "--module MODULE", "--set NAME=VALUE",
          "in any case", "GROUP/NAME", "degrees", "X,Y in pixels", "#RRGGBB", "an item by its name"}},
        {"help render", render, {"GROUP/NAME"}},
        {"render layer.png --help", render, {"GROUP/NAME"}},
        // Asked where an option could stand, help wins over a mistake before it.
        {"render --frames --help", render, {"-- -in.png -o out.png"}},
        {"params --help", "usage: tbhost params [--type normal|inner|radial] [--module MODULE]\n",
         {"--type TYPE", "normal (the default), inner or radial"}},
        {"about --help", "usage: tbhost about [--module MODULE] [--fail HOST_SERVICE ...]\n", {"--fail HOST_SERVICE", "128 + N  it was ended by signal N"}},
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
    struct Case {
        std::string args;
        std::string says;  // the line, or its start; empty where any one line will do
    };
    const Case cases[] = {
        {"frobnicate", ""}, {"render", ""}, {render, ""}, {render + " -o", ""},
        {to + " --set Samples=0x4", ""}, {to + " --set Origin=1,0x2", ""}, {to + " --set \"Shadow Type=0x2\"", ""},
        {"params --type sideways", ""}, {"about --colour", ""}, {"info a b", ""}, {"sample", ""},
        {"sample layer " + P("s.png") + " --size 0x0", ""},
        // A missing value says so in the same words for every command.
        {"about --module", "tbhost: --module needs a value\n"},
        {"about --fail", "tbhost: --fail needs a value\n"},
        {"params --type", "tbhost: --type needs a value\n"},
        // One value per option, and none empty: no later word silently wins, no "" means "none".
        {to + " -o " + P("y.png"), "tbhost: -o is given twice (\"" + P("x.png") + "\", then \"" + P("y.png") + "\")"},
        {to + " --depth 8 --depth 32", "tbhost: --depth is given twice"},
        {render + " -o \"\"", "tbhost: -o needs a value, not \"\"\n"},
        {to + " --texture \"\"", "tbhost: --texture needs a value, not \"\"\n"},
        {to + " --module \"\"", "tbhost: --module needs a value, not \"\"\n"},
        {"sample layer \"\"", "tbhost: sample needs OUT.png, not \"\"\n"},
        // A file whose name begins with "-" is offered its two ways in.
        {"render -in.png -o " + P("x.png"), "tbhost: unknown option -in.png (a file of that name is ./-in.png, or put -- before it)\n"},
        {to + " --frames 3", "tbhost: unknown option --frames (render takes -o, --texture, --set, --depth, --downsample, --module)\n"},
        {"help nosuch", "tbhost: unknown command nosuch; the commands are info, about, params, render and sample"},
        {"nosuch --help", "tbhost: unknown command nosuch; the commands are"},
    };
    for (const Case &c : cases) {
        const ToolRun r = Tbhost(c.args);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind("tbhost: ", 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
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

// An option's value is the next word, whatever it begins with, and "--" makes the next word an
// operand: each of these writes the file named, and none prints the help.
TEST_F(TbhostCommandLine, AWordThatBeginsWithADashIsAFileWhereAFileGoes) {
    const std::string in = "cd " + dir.string() + " && " TBHOST_PATH " ";
    struct Case {
        const char *args;
        const char *writes;
    };
    const Case cases[] = {
        {"sample layer -- -in.png --size 20x20", "-in.png"},
        {"render -- -in.png -o out.png --set Samples=1", "out.png"},
        {"render ./-in.png -o -h --set Samples=1", "-h"},
        {"render ./-in.png -o --help --set Samples=1", "--help"},
        {"render ./-in.png --set Samples=1 -o --", "--"},
    };
    for (const Case &c : cases) {
        const ToolRun r = tbhostrun::Shell(in + c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out.find("usage:"), std::string::npos) << c.args << ": " << r.out;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / c.writes)) << c.args;
    }
}

// What every command prints is checked as any write is: a standard output that takes nothing (a
// full device, or one closed from the start) is a failure, said once on standard error.
TEST_F(TbhostCommandLine, AStandardOutputThatCannotBeWrittenIsAFailure) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 8x8").status, 0);
    const std::string why = MakeDevice("full", 7);
    const std::string full = " > " + P("full"), closed = " >&-";
    const std::string kFull = "tbhost: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
    const std::string kClosed = "tbhost: cannot write to standard output: " + std::string(std::strerror(EBADF)) + "\n";
    struct Case {
        std::string args;
        std::string redirect;
        const std::string &says;
    };
    const Case cases[] = {
        {"render " + P("layer.png") + " -o " + P("out.png") + " --set Samples=1", full, kFull},
        {"sample texture " + P("tex.png") + " --size 8x8", full, kFull},
        {"params", full, kFull},
        {"about", full, kFull},
        {"info", full, kFull},
        {"render --help", full, kFull},
        {"about", closed, kClosed},
    };
    for (const Case &c : cases) {
        if (c.redirect == full && !why.empty()) continue;
        const ToolRun r = Tbhost(c.args + c.redirect);
        EXPECT_EQ(r.status, 1) << c.args << c.redirect;
        EXPECT_EQ(r.err, c.says) << c.args << c.redirect;
    }
    if (!why.empty()) GTEST_SKIP() << "the full device rows: " << why;
}
