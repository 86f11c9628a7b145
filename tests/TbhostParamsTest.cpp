// tbhost params: the control tree a user sees for each shadow type, through the built module.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// Runs the built tbhost through a shell, parses the fixed-width table its params command prints,
// and checks the rows against the rules of each shadow type. Tbhost gives the exit code and the
// text, Controls turns that text into rows keyed by position, and the tests look rows up by
// number. The raw line is kept beside the trimmed fields for checks on indentation and on columns
// that are not parsed. Each test starts its own process, so no state passes between them.
struct ToolRun {
    int status;
    std::string output;
};

// The shell splits the arguments, so a value with spaces needs its own quotes. Standard error is
// merged into the output, which lets a test count the lines of both streams together. Status stays
// -1 when the pipe cannot be opened or the child does not exit normally.
ToolRun Tbhost(const std::string &arguments) {
    const std::string command = std::string(TBHOST_PATH) + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (!pipe) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
    // Closed only after the read loop has met end of file: closing earlier could end a child that
    // is still writing with SIGPIPE.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Control {
    std::string name;
    std::string state;
    std::string value;
    std::string line;
};

std::string Trim(const std::string &s) {
    const size_t b = s.find_first_not_of(' ');
    // For a string of spaces alone, substr would throw on npos.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Rows by position; the columns are fixed-width: position, control, type, state, value, ...
std::map<int, Control> Controls(const std::string &output) {
    std::map<int, Control> rows;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline still counts; start then passes the size and ends the
        // loop.
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        int pos = 0;
        // Skips headings, which have no leading number, and lines too short to reach the state at
        // column 43, where substr could throw.
        if (line.size() < 44 || std::sscanf(line.c_str(), "%d", &pos) != 1) continue;
        // The value may be absent. The 24 columns just hold "Radial (default Normal)", which is 23
        // characters.
        const std::string value = line.size() > 71 ? Trim(line.substr(71, 24)) : "";
        // A repeated position would replace the earlier row, so the map's size counts distinct
        // positions.
        rows[pos] = Control{Trim(line.substr(5, 30)), Trim(line.substr(43, 28)), value, line};
    }
    return rows;
}

bool Has(const std::string &state, const char *word) { return state.find(word) != std::string::npos; }

}  // namespace

TEST(TbhostParams, EachTypeShowsTheControlsItsRulesLeave) {
    for (const char *type : {"normal", "inner", "radial"}) {
        const ToolRun run = Tbhost(std::string("params --type ") + type);
        ASSERT_EQ(run.status, 0) << run.output;
        const auto rows = Controls(run.output);
        ASSERT_EQ(rows.size(), 38u) << "47 positions less their 9 group ends\n" << run.output;
        const bool inner = std::string(type) == "inner", radial = std::string(type) == "radial";
        EXPECT_EQ(rows.at(2).value, inner ? "Inner (default Normal)" : radial ? "Radial (default Normal)" : "Normal")
            << run.output;
        for (int p = 41; p <= 46; ++p) EXPECT_EQ(rows.at(p).state, "hidden") << type << " " << p;
        EXPECT_EQ(rows.at(41).name, "Debug");
        EXPECT_EQ(rows.at(34).name, "Prioritise");
        EXPECT_EQ(rows.at(34).state, "hidden") << type;
        EXPECT_EQ(rows.at(8).name, "Blend Mode");
        EXPECT_EQ(rows.at(8).state, inner ? "shown" : "hidden") << type;
        EXPECT_EQ(rows.at(37).name, "Source Opacity");
        // Checks both ways: disabled for inner, and not disabled for the other two. Has is used
        // because a state can list several words, as in "hidden, collapsed".
        EXPECT_EQ(Has(rows.at(37).state, "disabled"), inner) << type;
        EXPECT_EQ(rows.at(38).name, "Offset Shadow");
        EXPECT_EQ(Has(rows.at(38).state, "disabled"), radial) << type;
        EXPECT_EQ(rows.at(3).name, "Angle");
        EXPECT_EQ(rows.at(3).state, radial ? "hidden, collapsed" : "shown") << type;
        EXPECT_EQ(rows.at(4).name, "Origin");
        EXPECT_EQ(rows.at(4).state, radial ? "shown" : "hidden") << type;
        // The groups that start collapsed, and the texture's blend mode at its default.
        for (int p : {15, 18, 26, 31, 36}) EXPECT_EQ(rows.at(p).state, "collapsed") << type << " " << p;
        EXPECT_NE(rows.at(28).line.find("Silhouette Luma"), std::string::npos);
    }
}

TEST(TbhostParams, ListsGroupsNamesTypesRangesAndDefaults) {
    const ToolRun run = Tbhost("params");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("controls for Shadow Type Normal"), std::string::npos) << run.output;
    const auto rows = Controls(run.output);
    struct Expect {
        int pos;
        const char *name;  // indented by its depth in the tree
        const char *text;  // a piece of the line: type, default and range
    };
    // A position may appear more than once, to look for several pieces in one row.
    const Expect expects[] = {
        {1, "Style", "group"},
        {5, "Distance", "250.00"},
        {5, "Distance", "0 to 2000 (slider 0 to 200)"},
        {21, "Distance", "80.00 %"},
        {21, "Distance", "0 % to 100 % (slider 0 to 500)"},
        {32, "Samples", "1 to 256 (slider 0 to 64)"},
        {3, "Angle", "135 degrees"},
        {7, "Color", "#000000"},
        {2, "Shadow Type", "cannot be keyframed"},
        {33, "Resolution", "Moderate"},
        {27, "Layer", "none"},
        {8, "Blend Mode", "Normal, ----, Add, Screen"},
    };
    for (const Expect &e : expects) {
        EXPECT_EQ(rows.at(e.pos).name, e.name) << e.pos;
        EXPECT_NE(rows.at(e.pos).line.find(e.text), std::string::npos) << rows.at(e.pos).line;
    }
    // The tree: "Advanced" sits inside "Easing", its weights one level deeper.
    EXPECT_EQ(rows.at(18).line.substr(5, 12), "  Advanced  ");
    // Two spaces per level: four here put Distance at depth two. The raw line is needed because
    // Trim drops the indent from the name.
    EXPECT_EQ(rows.at(21).line.substr(5, 12), "    Distance");
}

// The type is a popup's item, taken in any case as --set takes it.
TEST(TbhostParams, TheTypeIsTakenInAnyCase) {
    // The first element spells out std::pair so that the type of the bare braces after it can be
    // deduced.
    for (const auto &[type, item] : {std::pair{"Inner", "Inner"}, {"RADIAL", "Radial"}, {"nOrMaL", "Normal"}}) {
        const ToolRun run = Tbhost(std::string("params --type ") + type);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("controls for Shadow Type ") + item + "\n"), std::string::npos) << run.output;
    }
}

TEST(TbhostParams, BadOptionsAreOneLineAndAnError) {
    for (const char *args : {"params --type sideways", "params --colour red", "params --type"}) {
        const ToolRun run = Tbhost(args);
        EXPECT_EQ(run.status, 2) << args;
        // With both streams merged, exactly one newline also means that no part of the table was
        // printed.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(run.output.rfind("tbhost: ", 0), 0u) << run.output;
    }
}
