// Smart render's failure rows through the host and the built module: what each early stop
// returns and leaves in the output, which error wins, and that the results of the clearing
// and of the compositing become the render's result.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RenderFixture.h"
#include "win32/StandIn.h"

using namespace renderfixture;

namespace {

void SmallFrame(ModuleHost &m) {
    m.Layer(Square(40, 30, 10, 8, 30, 22));
    m.Set({"Samples=3", "Style/Distance=10", "Style/Softness=4"});
}

int Calls(ModuleHost &m, const std::string &name) { return m.host.Fault().Calls(name); }

}  // namespace

TEST(SmartRenderFailures, EarlyStopsAnswerTheirRow) {
    struct Case {
        const char *why;
        std::function<void(ModuleHost &, FrameOptions &)> arrange;
        PF_Err expected;
        bool checkedOut;  // the output was checked out (and must then be transparent)
    };
    const Case cases[] = {
        // The render's own snapshot is the second: the pre-render's comes first.
        {"snapshot error: its code, nothing checked out",
         [](ModuleHost &m, FrameOptions &) { m.host.Fault().Fail("checkout_param@10", 5, 2, 1); }, 5, false},
        {"no input image: 0, the output cleared",
         [](ModuleHost &m, FrameOptions &) { m.Layer(HostImage()); }, PF_Err_NONE, true},
        {"no output image: 0, nothing to touch",
         [](ModuleHost &, FrameOptions &o) { o.handBackOutput = false; }, PF_Err_NONE, false},
        {"no pre-render block: 0, the output cleared",
         [](ModuleHost &, FrameOptions &o) { o.handBackPreRenderData = false; }, PF_Err_NONE, true},
    };
    for (const Case &c : cases) {
        ModuleHost m;
        SmallFrame(m);
        FrameOptions options;
        c.arrange(m, options);
        const int layerCheckouts = Calls(m, "checkout_layer_pixels:0");
        const int fills = Calls(m, "fill");
        const int transfers = Calls(m, "transfer_rect");
        const FrameResult frame = m.host.Get<RenderRoad>().RenderFrame(options);
        ASSERT_TRUE(frame.rendered) << c.why;
        EXPECT_EQ(frame.renderErr, c.expected) << c.why;
        EXPECT_EQ(frame.outputCheckedOut, c.checkedOut) << c.why;
        if (c.checkedOut) {
            EXPECT_GT(frame.output.Width() * frame.output.Height(), 0) << c.why;
            EXPECT_TRUE(AllTransparent(frame.output)) << c.why << ": the host's fill pattern is left";
        }
        EXPECT_EQ(Calls(m, "fill") - fills, c.checkedOut ? 1 : 0) << c.why;
        EXPECT_EQ(Calls(m, "transfer_rect"), transfers) << c.why << ": nothing drawn or composited";
        if (c.expected) {
            EXPECT_EQ(Calls(m, "checkout_layer_pixels:0"), layerCheckouts) << c.why;
        }
    }
}

TEST(SmartRenderFailures, NoGpuResourcesAnswers512OverAPlannerError) {
    ModuleHost m(false);
    tbwin32::FailCall("CreateWindowExA");
    m.Setup();
    tbwin32::ClearFaults();
    SmallFrame(m);
    m.host.Fault().Fail("PF_GetFloatingPointColorFromColorDef", 7);
    const FrameResult frame = m.Frame();
    EXPECT_EQ(frame.renderErr, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(AllTransparent(frame.output));
}

// A failed clearing is not hidden: its code is the render's, and nothing is drawn on an
// output that may still hold the host's pattern.
TEST(SmartRenderFailures, AFailedClearingIsTheRendersResult) {
    struct Case {
        const char *why;
        std::function<void(ModuleHost &, FrameOptions &)> arrange;
    };
    const Case cases[] = {
        {"a whole frame", [](ModuleHost &, FrameOptions &) {}},
        {"no pre-render block", [](ModuleHost &, FrameOptions &o) { o.handBackPreRenderData = false; }},
        {"no input image", [](ModuleHost &m, FrameOptions &) { m.Layer(HostImage()); }},
    };
    for (const Case &c : cases) {
        ModuleHost m;
        SmallFrame(m);
        FrameOptions options;
        c.arrange(m, options);
        m.host.Fault().Fail("fill", 6, 1, 1);
        const int transfers = Calls(m, "transfer_rect");
        const FrameResult frame = m.host.Get<RenderRoad>().RenderFrame(options);
        EXPECT_EQ(frame.renderErr, 6) << c.why;
        EXPECT_EQ(Calls(m, "transfer_rect"), transfers) << c.why;
    }
}

TEST(SmartRenderFailures, ACompositingErrorIsTheRendersResult) {
    struct Case {
        const char *why;
        bool texture;
        int failingTransfer;  // 1 the first transfer of the frame, 2 the second
        int transfers;        // transfers the host was asked for
    };
    const Case cases[] = {
        {"no texture: the source transfer fails", false, 1, 1},
        {"the texture transfer fails: the source is skipped", true, 1, 1},
        {"the source transfer after the texture fails", true, 2, 2},
    };
    for (const Case &c : cases) {
        ModuleHost m;
        SmallFrame(m);
        if (c.texture) m.Texture(Square(40, 30, 0, 0, 40, 30));
        m.host.Fault().Fail("transfer_rect", 9, c.failingTransfer, 1);
        const int before = Calls(m, "transfer_rect");
        EXPECT_EQ(m.Frame().renderErr, 9) << c.why;
        EXPECT_EQ(Calls(m, "transfer_rect") - before, c.transfers) << c.why;
    }
}
