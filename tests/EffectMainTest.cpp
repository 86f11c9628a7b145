// The command entry: dispatch of unknown selectors, the exception guard, and the codes a
// whole render raises through the module's entry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "DebugLog.h"
#include "EffectMain.h"
#include "HostSuiteSet.h"
#include "RenderFixture.h"
#include "ScopedSuite.h"
#include "host/Host.h"
#include "win32/DebuggerOutput.h"

TEST(EffectMain, UnknownSelectorsAnswerZeroAndTouchNothing) {
    Host host;
    const PF_Cmd selectors[] = {2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22,
                                25, 1000000, -1, -24};
    for (PF_Cmd cmd : selectors) {
        PF_InData in = host.MakeInData();
        PF_OutData out{};
        // A non-zero pattern shows up a handler that merely clears the output data, which a zeroed
        // structure would hide.
        std::memset(&out, 0x5A, sizeof out);
        PF_InData inBefore;
        PF_OutData outBefore;
        // The snapshots are made with memcpy because memcmp also compares padding bytes, which a
        // plain assignment need not copy.
        std::memcpy(&inBefore, &in, sizeof in);
        std::memcpy(&outBefore, &out, sizeof out);
        EXPECT_EQ(EffectMain(cmd, &in, &out, nullptr, nullptr, nullptr), PF_Err_NONE) << cmd;
        EXPECT_EQ(std::memcmp(&in, &inBefore, sizeof in), 0) << cmd;
        EXPECT_EQ(std::memcmp(&out, &outBefore, sizeof out), 0) << cmd;
    }
    EXPECT_TRUE(host.Leaks().empty());
}

TEST(EffectMain, GuardTurnsRaisedIntegersAndOtherExceptionsIntoCodes) {
    Host host;
    PF_InData in = host.MakeInData();
    // The fault stays set for both suite cases below. The host refuses with code 1 in each, yet
    // the caller sees 516 or 13, depending on the class that asked for the suite.
    host.Fault().Fail(SuiteRegistry::FaultName(kPFWorldTransformSuite), 1);

    // A refused suite through the command's suite set raises 516; the suites it had are released.
    EXPECT_EQ(CommandGuard([&]() -> PF_Err {
                  HostSuiteSet suites(&in);
                  // This suite is acquired before the refused one, so the exception leaves a set
                  // that already holds something; the leak check at the end shows that unwinding
                  // gave it back.
                  suites.Get<PF_HandleSuite2>();
                  suites.Get<PF_WorldTransformSuite1>();
                  return PF_Err_NONE;
              }),
              PF_Err_BAD_CALLBACK_PARAM);
    // Through a scoped suite it raises 13.
    EXPECT_EQ(CommandGuard([&]() -> PF_Err {
                  ScopedSuite<PF_WorldTransformSuite1> suite(in.pica_basicP);
                  return PF_Err_NONE;
              }),
              13);
    // bad_alloc and any other standard exception end in the same code; an integer that is
    // returned, not thrown, passes through unchanged, as 33 does below.
    EXPECT_EQ(CommandGuard([]() -> PF_Err { throw std::bad_alloc(); }), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(CommandGuard([]() -> PF_Err { throw std::runtime_error("x"); }), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(CommandGuard([]() -> PF_Err { return 33; }), 33);
    // The streamed part is evaluated only when the check fails, so indexing the first leak is fine
    // with an empty list.
    EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
}

TEST(EffectMain, RaisedErrorLeavesTheDebugOutputRoutedAsBefore) {
    tbwin32::TakeDebuggerOutput();
    EXPECT_EQ(CommandGuard([]() -> PF_Err {
                  DebugLogScope scope;
                  DebugLog() << "inside" << std::endl;
                  // The throw leaves the lambda past a live DebugLogScope. Its destructor has to
                  // restore the routing during unwinding, so that "after" reaches standard output
                  // and only "inside" the debugger.
                  throw PF_Err(516);
              }),
              516);
    testing::internal::CaptureStdout();
    DebugLog() << "after" << std::endl;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "after\n");
    EXPECT_EQ(tbwin32::TakeDebuggerOutput(), std::vector<std::string>{"inside\n"});
}

TEST(HostSuiteSet, AcquiresEachSuiteOnceAndReleasesAllAtTheEnd) {
    Host host;
    PF_InData in = host.MakeInData();
    {
        HostSuiteSet suites(&in);
        const PF_HandleSuite2 *a = suites.Get<PF_HandleSuite2>();
        const PF_HandleSuite2 *b = suites.Get<PF_HandleSuite2>();
        EXPECT_EQ(a, b);
        suites.Get<PF_ANSICallbacksSuite1>();
        EXPECT_EQ(host.Suites().Acquisitions(kPFHandleSuite), 1);
        // Two suites are outstanding although Get ran three times: the second request for the
        // handle suite returned the pointer already held.
        EXPECT_EQ(host.Suites().Outstanding().size(), 2u);
    }
    EXPECT_TRUE(host.Leaks().empty());
}

// The codes raised below a real handler, as the host gets them from the module's own entry
// in a whole smart render: 13 from a refused ScopedSuite and the host's own code from a host
// image that cannot be made (512 for a failed allocation: AllocationFailuresTest).
TEST(EffectMain, CodesRaisedInsideAWholeRenderComeBackFromTheEntry) {
    // One fault and the code the render must return for it. arrange runs after the layer and
    // parameters are set, so the fault strikes the frame and not the preparation.
    struct Case {
        const char *why;
        const char *type;
        std::function<void(renderfixture::ModuleHost &)> arrange;
        PF_Err expected;
    };
    // The first case turns the host's code 1 into 13, because a refused suite raises a fixed code;
    // the second hands the host's own 17 through. Each fault strikes a single call.
    const Case cases[] = {
        {"the host image's world suite is refused", "Inner",
         [](renderfixture::ModuleHost &m) { m.host.Fault().Fail(SuiteRegistry::FaultName(kPFWorldSuite), 1, 1, 1); },
         13},
        {"the host cannot make the host image", "Inner",
         [](renderfixture::ModuleHost &m) { m.host.Fault().Fail("PF_NewWorld", 17, 1, 1); }, 17},
    };
    for (const Case &c : cases) {
        renderfixture::ModuleHost m;
        m.Layer(renderfixture::Square(24, 20, 6, 5, 18, 15));
        m.Set({std::string("Shadow Type=") + c.type, "Samples=2", "Style/Distance=6", "Style/Softness=2"});
        c.arrange(m);
        const FrameResult frame = m.Frame();
        // Both faults belong to the render stage, so pre-render must still succeed.
        EXPECT_EQ(frame.preRenderErr, PF_Err_NONE) << c.why;
        EXPECT_EQ(frame.renderErr, c.expected) << c.why;
        // The fault is spent by now, so this second frame on the same host shows that the failed
        // one left nothing behind that stops a later render.
        EXPECT_EQ(m.Frame().renderErr, PF_Err_NONE) << c.why << ": the next frame is whole";
    }
}
