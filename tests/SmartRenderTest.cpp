// Smart render's road through the host and the built module: early stops, the thread's GPU
// resources, the renderer name, the texture, checkout faults and compositing calls.
#include <gtest/gtest.h>

#include <thread>

#include <cstring>
#include <string>

#include "DebugLog.h"
#include "EffectMain.h"
#include "ForcedRenderer.h"
#include "GlobalData.h"
#include "RenderFixture.h"
#include "win32/DebuggerOutput.h"
#include "win32/StandIn.h"

using namespace renderfixture;

namespace {

// Reads the effect's global data in place through the host's handle, so the tests see what the
// module itself stored.
const GlobalData &Global(Host &host) {
    return *static_cast<const GlobalData *>(host.Handles().Block(host.GlobalData()));
}

// A small frame that draws quickly.
void SmallFrame(ModuleHost &m) {
    m.Layer(Square(40, 30, 10, 8, 30, 22));
    m.Set({"Samples=3", "Style/Distance=10", "Style/Softness=4"});
}

}  // namespace

// Built with false, the ModuleHost does not run its setup, so the window failure can be armed
// first. Setup then leaves no global context behind.
TEST(SmartRender, WithoutAGlobalContextEveryRenderIs512AndNoThreadMakesOne) {
    ModuleHost m(false);
    tbwin32::FailCall("CreateWindowExA");
    m.Setup();
    // Window creation works again from here on, so a render thread that tried to make a context
    // would succeed. The unchanged counts after four frames on two threads show that none tries.
    tbwin32::ClearFaults();
    SmallFrame(m);
    const int windowsMade = tbwin32::CallCount("CreateWindowExA");
    const int contexts = tbwin32::LiveContextCount();
    for (const FrameResult &frame : m.host.Get<RenderRoad>().RenderFrames(4, 2)) {
        EXPECT_EQ(frame.renderErr, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_TRUE(AllTransparent(frame.output));
    }
    EXPECT_EQ(tbwin32::CallCount("CreateWindowExA"), windowsMade);
    EXPECT_EQ(tbwin32::LiveContextCount(), contexts);
}

// Here setup succeeded and only the render thread's own context fails. The failure is remembered
// for that thread: the second frame gives the same answer although a window could be made by then.
TEST(SmartRender, AThreadWhoseContextFailedAnswers512WithoutTryingAgain) {
    ModuleHost m;
    SmallFrame(m);
    tbwin32::FailCall("CreateWindowExA");
    FrameResult first = m.Frame();
    tbwin32::ClearFaults();
    const int windowsMade = tbwin32::CallCount("CreateWindowExA");
    FrameResult second = m.Frame();  // the same render thread
    for (const FrameResult *frame : {&first, &second}) {
        EXPECT_EQ(frame->renderErr, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_TRUE(AllTransparent(frame->output));
    }
    EXPECT_EQ(tbwin32::CallCount("CreateWindowExA"), windowsMade);
    // Another thread has its own attempt.
    FrameResult other;
    // Joined at once, so other is complete before it is read.
    std::thread([&] { other = m.host.Get<RenderRoad>().RenderOnThisThread({}); }).join();
    EXPECT_EQ(other.renderErr, PF_Err_NONE);
}

TEST(SmartRender, FirstRendersOnTwoThreadsStoreTheRendererNameOnce) {
    ModuleHost m;
    SmallFrame(m);
    EXPECT_EQ(Global(m.host).rendererKnown, 0);
    for (const FrameResult &frame : m.host.Get<RenderRoad>().RenderFrames(2, 2)) EXPECT_EQ(frame.renderErr, PF_Err_NONE);
    const GlobalData &global = Global(m.host);
    EXPECT_EQ(global.rendererKnown, 1);
    // llvmpipe is Mesa's software renderer, so this check needs the tests to run on it.
    EXPECT_NE(std::string(global.rendererName).find("llvmpipe"), std::string::npos) << global.rendererName;
}

TEST(SmartRender, ALongRendererNameIsStoredAsItsFirst106Characters) {
    const std::string name(200, 'r');
    // The first pass has no forced name: it runs this same test again with one and expects 0 back.
    // The second pass finds the name set and goes on below.
    if (!forced_renderer::Name()) {
        EXPECT_EQ(forced_renderer::RunCurrentTestWith(name), 0);
        return;
    }
    ModuleHost m;
    SmallFrame(m);
    ASSERT_EQ(m.Frame().renderErr, PF_Err_NONE);
    // Reading the stored name as a C string also shows that it ends after the 106th character.
    EXPECT_EQ(std::string(Global(m.host).rendererName), name.substr(0, 106));
}

TEST(SmartRender, EarlyStopsClearTheOutput) {
    ModuleHost m;
    SmallFrame(m);
    // No pre-render block: 0, and nothing drawn.
    FrameResult frame = m.Frame(8, false);
    EXPECT_EQ(frame.renderErr, PF_Err_NONE);
    EXPECT_TRUE(frame.outputCheckedOut);
    EXPECT_TRUE(AllTransparent(frame.output));
    // A 16-bit frame: the upload refuses it (4), the output stays cleared.
    frame = m.Frame(16);
    EXPECT_EQ(frame.renderErr, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(AllTransparent(frame.output));
}

TEST(SmartRender, APlannerErrorIsReturnedWithAClearOutputAndTheNameStillStored) {
    ModuleHost m;
    SmallFrame(m);
    m.host.Fault().Fail("PF_GetFloatingPointColorFromColorDef", 7);
    const int transfers = m.host.Fault().Calls("transfer_rect");
    const FrameResult frame = m.Frame();
    EXPECT_EQ(frame.renderErr, 7);
    EXPECT_TRUE(AllTransparent(frame.output));
    EXPECT_EQ(m.host.Fault().Calls("transfer_rect"), transfers);  // no pass, no compositing
    // The renderer name is stored before the planner runs, so a frame that fails there still
    // leaves it known.
    EXPECT_EQ(Global(m.host).rendererKnown, 1);
}

// The input, the texture and the output are checked out in that order, and an error ends the
// chain. The output comes last, so none of the three failures leaves it checked out.
TEST(SmartRender, EachCheckoutFailsOnRequest) {
    struct Case {
        const char *fault;
        bool outputCheckedOut;
    };
    for (const Case c : {Case{"checkout_layer_pixels:0", false}, Case{"checkout_layer_pixels:32", false},
                         Case{"checkout_output", false}}) {
        ModuleHost m;
        SmallFrame(m);
        m.host.Fault().Fail(c.fault, 5, 1, 1);
        const int textureCheckouts = m.host.Fault().Calls("checkout_layer_pixels:32");
        const int outputCheckouts = m.host.Fault().Calls("checkout_output");
        const FrameResult frame = m.Frame();
        EXPECT_EQ(frame.renderErr, 5) << c.fault;
        EXPECT_EQ(frame.outputCheckedOut, c.outputCheckedOut) << c.fault;
        // Each checkout only after the one before it succeeded.
        const bool inputFailed = std::string(c.fault) == "checkout_layer_pixels:0";
        // A failing call is counted too, so the texture's count is 1 both when it fails itself and
        // when the output fails after it.
        EXPECT_EQ(m.host.Fault().Calls("checkout_layer_pixels:32") - textureCheckouts, inputFailed ? 0 : 1) << c.fault;
        EXPECT_EQ(m.host.Fault().Calls("checkout_output") - outputCheckouts,
                  std::string(c.fault) == "checkout_output" ? 1 : 0)
            << c.fault;
        // The fault was set for a single call, so this frame also shows that the failure left
        // nothing behind in the thread's state.
        EXPECT_EQ(m.Frame().renderErr, PF_Err_NONE) << c.fault;  // the next frame is whole again
    }
}

TEST(SmartRender, TransfersByTextureSourceOpacityAndShadowType) {
    struct Case {
        const char *why;
        bool texture;
        std::vector<std::string> set;
        int transfers;
    };
    const Case cases[] = {
        {"no texture: the source only", false, {}, 1},
        {"a texture, then the source", true, {}, 2},
        {"no texture and Source Opacity 0: none at all", false, {"Source Opacity=0"}, 0},
        {"Inner composites in its own passes: texture, layer, shadow, layer alpha", true, {"Shadow Type=Inner"}, 4},
        {"Radial composites like Normal", true, {"Shadow Type=Radial"}, 2},
    };
    for (const Case &c : cases) {
        // A fresh module and host for each row, so settings and textures do not carry over.
        ModuleHost m;
        SmallFrame(m);
        if (c.texture) m.Texture(Square(40, 30, 0, 0, 40, 30));
        m.Set(c.set);
        const int before = m.host.Fault().Calls("transfer_rect");
        const FrameResult frame = m.Frame();
        EXPECT_EQ(frame.renderErr, PF_Err_NONE) << c.why;
        EXPECT_EQ(m.host.Fault().Calls("transfer_rect") - before, c.transfers) << c.why;
        // The row is recognised by its label, so the words "Opacity 0" have to stay in it for the
        // coverage check to run.
        if (c.transfers == 0 && std::string(c.why).find("Opacity 0") != std::string::npos) {
            // The output is the shadow as the passes left it: black with coverage.
            bool covered = false;
            for (int y = 0; y < frame.output.Height(); ++y)
                for (int x = 0; x < frame.output.Width(); ++x) covered |= frame.output.Get(x, y).alpha > 0.1f;
            EXPECT_TRUE(covered);
        }
    }
}

// Driven through the effect's entry linked into the test, so that this thread's log is seen.
TEST(SmartRender, ARaisedErrorLeavesTheThreadsDebugOutputAsBefore) {
    ModuleHost m(false);
    // The override has to be set before Setup, so that setup and render both go through the linked
    // entry and share its state.
    m.host.entryOverride = &EffectMain;
    m.Setup();
    SmallFrame(m);
    m.host.Fault().Fail(SuiteRegistry::FaultName(kPFWorldTransformSuite), 1);
    FrameOptions options;
    // Rendered on the calling thread, because the debug output being checked belongs to the
    // thread.
    const FrameResult frame = m.host.Get<RenderRoad>().RenderOnThisThread(options);
    EXPECT_EQ(frame.renderErr, PF_Err_BAD_CALLBACK_PARAM);
    // Drops whatever the render itself logged, so the loop below sees only lines written after it.
    tbwin32::TakeDebuggerOutput();
    testing::internal::CaptureStdout();
    DebugLog() << "after the render" << std::endl;
    const std::string printed = testing::internal::GetCapturedStdout();
    // After the raised error the log has to reach standard output again and must no longer go to
    // the debugger.
    EXPECT_NE(printed.find("after the render"), std::string::npos);
    for (const std::string &line : tbwin32::TakeDebuggerOutput())
        EXPECT_EQ(line.find("after the render"), std::string::npos);
    // The suite fault is still armed; it is lifted before m is torn down.
    m.host.Fault().ClearAll();
}
