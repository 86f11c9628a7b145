// The per-thread debug log and its routing to the debugger output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "DebugLog.h"
#include "win32/DebuggerOutput.h"

namespace {

// The using-declaration makes overflow public, so a test can hand the buffer single characters and
// end-of-file with no stream in between.
class ProbeBuf : public debugStreambuf {
public:
    using debugStreambuf::overflow;
};

}  // namespace

TEST(DebugLog, LinesOfTwoThreadsArriveWholeAndInOrder) {
    // Taking the output also empties it, so what earlier tests left cannot count towards the 400
    // lines expected here.
    tbwin32::TakeDebuggerOutput();
    auto writer = [](char tag) {
        // The log's routing belongs to the thread, so each writer opens its own scope.
        DebugLogScope scope;
        for (int i = 0; i < 200; ++i) DebugLog() << tag << " line " << i << " of a longer message" << std::endl;
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    const std::vector<std::string> out = tbwin32::TakeDebuggerOutput();
    ASSERT_EQ(out.size(), 400u);
    int nextA = 0, nextB = 0;
    for (const std::string &line : out) {
        int &next = line[0] == 'A' ? nextA : nextB;
        EXPECT_EQ(line, std::string(1, line[0]) + " line " + std::to_string(next) + " of a longer message\n");
        ++next;
    }
    EXPECT_EQ(nextA, 200);
    EXPECT_EQ(nextB, 200);
}

TEST(DebugLog, EndOfFileSendsNothingAndPartialLineGoesOutAtClose) {
    tbwin32::TakeDebuggerOutput();
    {
        ProbeBuf buf;
        EXPECT_EQ(buf.overflow(std::char_traits<char>::eof()), std::char_traits<char>::eof());
        EXPECT_TRUE(tbwin32::TakeDebuggerOutput().empty());
        EXPECT_EQ(buf.overflow('x'), 'x');
        EXPECT_TRUE(tbwin32::TakeDebuggerOutput().empty());
    }
    EXPECT_EQ(tbwin32::TakeDebuggerOutput(), std::vector<std::string>{"x"});
    {
        DebugLogScope scope;
        DebugLog() << "whole" << std::endl << "partial";
    }
    // std::endl sent "whole" out as an entry of its own; "partial" has no line end and goes out
    // only when the scope closes, hence the check after the brace.
    EXPECT_EQ(tbwin32::TakeDebuggerOutput(), (std::vector<std::string>{"whole\n", "partial"}));
}

TEST(DebugLog, OutsideAnyScopeLinesGoToStandardOutput) {
    tbwin32::TakeDebuggerOutput();
    testing::internal::CaptureStdout();
    DebugLog() << "to stdout " << 42 << std::endl;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout 42\n");
    EXPECT_TRUE(tbwin32::TakeDebuggerOutput().empty());
}

TEST(DebugLog, NestedScopesRestoreLastInFirstOut) {
    tbwin32::TakeDebuggerOutput();
    {
        DebugLogScope outer;
        {
            DebugLogScope inner;
            DebugLog() << "inner" << std::endl;
        }
        // The end of the inner scope must bring back the outer one's routing, not standard output,
        // or "outer" would be missing below.
        DebugLog() << "outer" << std::endl;
    }
    EXPECT_EQ(tbwin32::TakeDebuggerOutput(), (std::vector<std::string>{"inner\n", "outer\n"}));
}
