// Smart pre-render through the built module and the host's pre-render road: the request and
// its expansion, the output rectangles and the block of each shadow type, the first-error
// rule, downsampling, and that every block handed over is freed through its delete function.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "PreRenderData.h"
#include "SmartPreRender.h"
#include "host/AllocationFaults.h"
#include "host/Host.h"
#include "host/LayerStore.h"
#include "host/ParamStore.h"
#include "host/PreRender.h"

namespace {

// Rectangles are compared as text, so a failed check prints all four edges of both sides at once.
std::string Str(const PF_LRect &r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}
#define EXPECT_RECT(actual, l, t, r, b) EXPECT_EQ(Str(actual), Str(PF_LRect{l, t, r, b}))

// Each test gets its own Host with the module loaded. The members are public because the lambdas
// of the table in RectanglesAndShiftsOfUnevenFrames reach them through a SmartPreRenderTest
// reference, which protected access would refuse.
class SmartPreRenderTest : public testing::Test {
public:
    void SetUp() override {
        host.LoadModule(TB2_MODULE_PATH);
        ASSERT_EQ(Store().SetupParams(), PF_Err_NONE);
        // The expected rectangles below are worked from a 100 x 100 input, so another size here
        // would change nearly all of them.
        Layers().SetInput(HostImage(100, 100, 8));
        Layers().SetTexture(HostImage(100, 100, 8));
        // A plain frame: no blur, no offset, no expansion.
        Store().SetFloat(kSoftnessPos, 0);
        Store().SetFloat(kOffsetPos, 0);
        Store().SetFloat(kExpansionPos, 0);
    }
    // Runs after every test of the fixture, so a block that a failing pre-render handed over and
    // nobody freed is caught even where the test itself does not look for it.
    void TearDown() override {
        EXPECT_EQ(host.Get<PreRender>().LiveBlocks(), 0u);
        const auto leaks = host.Leaks();
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(leaks.empty()) << leaks.front();
    }

    // Runs one pre-render, keeps the block's values and frees it as the host does.
    PreRenderResult Frame(const PreRenderOptions &options = {}) {
        PreRenderResult frame = RunPreRender(host, options);
        // The copy has to be taken before FreeBlock. Without a block the member goes back to its
        // defaults, so values from an earlier frame of the same test cannot satisfy a later check.
        block = frame.output.pre_render_data ? *static_cast<PreRenderData *>(frame.output.pre_render_data)
                                             : PreRenderData{};
        hadBlock = frame.output.pre_render_data != nullptr;
        if (hadBlock) {
            EXPECT_NE(frame.output.delete_pre_render_data_func, nullptr);
        }
        // The counter runs over the whole life of the host, so only its growth across this free is
        // compared: 1 with a block, 0 without.
        const int freedBefore = host.Get<PreRender>().BlocksFreed();
        FreeBlock(host, frame);
        EXPECT_EQ(host.Get<PreRender>().BlocksFreed(), freedBefore + (hadBlock ? 1 : 0));
        return frame;
    }

    ParamStore &Store() { return host.Get<ParamStore>(); }
    LayerStore &Layers() { return host.Get<LayerStore>(); }
    // Selects the first popup entry; the tests use 2 for Inner and 3 for Radial. Angle 0 casts up,
    // 90 to the right and 180 down. Softness, offset and expansion are left alone, so they may be
    // set before or after this call.
    void Normal(double angle, double distance) {
        Store().SetPopup(kTypePos, 1);
        Store().SetAngle(kAnglePos, angle);
        Store().SetFloat(kDistancePos, distance);
    }

    // Positions of the parameters in the store. The texture layer is not among them: it is
    // parameter 27 but is checked out under the id 32, so Find takes 32 while the fault names take
    // 27.
    static constexpr int kTypePos = 2, kAnglePos = 3, kOriginPos = 4, kDistancePos = 5,
                         kSoftnessPos = 6, kOffsetPos = 38, kExpansionPos = 39;
    Host host;
    PreRenderData block{};
    bool hadBlock = false;
};

}  // namespace

// A rectangle counts as empty when its right is not beyond its left or its bottom not beyond its
// top: (5, 5, 5, 9) has no width, (3, 3, 1, 1) is inverted. The result is written into the second
// argument.
TEST(UnionRect, EmptyRulesAndUnion) {
    struct Case {
        const char *why;
        PF_LRect src, dst, expected;
    } cases[] = {
        {"empty dst takes src", {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 2, 3, 4}},
        {"empty dst takes even an empty src", {5, 5, 5, 9}, {3, 3, 1, 1}, {5, 5, 5, 9}},
        {"empty src leaves dst", {4, 4, 2, 8}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"union", {-5, 2, 4, 20}, {0, 0, 10, 10}, {-5, 0, 10, 20}},
    };
    // The rows are taken by non-const reference because UnionRect changes dst in place. An empty
    // dst is decided first: with both empty, dst still becomes src.
    for (auto &c : cases) {
        UnionRect(c.src, c.dst);
        EXPECT_EQ(Str(c.dst), Str(c.expected)) << c.why;
    }
}

TEST_F(SmartPreRenderTest, ExpansionGrowsTheRequestHalfOfItsValueRoundedUp) {
    Normal(90, 0);
    Store().SetFloat(kExpansionPos, 3);
    PreRenderResult frame = Frame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    const LayerCheckout *input = frame.Find(0);
    ASSERT_NE(input, nullptr);
    // Half of 3 is 1.5, rounded up to 2, and the request of (0, 0, 100, 100) moves out by 2 on
    // each side.
    EXPECT_RECT(input->request.rect, -2, -2, 102, 102);
    EXPECT_TRUE(input->request.preserve_rgb_of_zero_alpha);
    EXPECT_EQ(input->request.channel_mask, PF_ChannelMask_ARGB);

    // The expansion is scaled by the downsample before it is halved: 10 x 1/2 = 5, half of that is
    // 2.5, rounded up to 3. Rounding at full resolution first would give 5 instead.
    host.settings.downsampleX = host.settings.downsampleY = PF_RationalScale{1, 2};
    Store().SetFloat(kExpansionPos, 10);
    frame = Frame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    // The host's own request stays as it was; only the one passed on to the input layer is grown.
    EXPECT_RECT(frame.request.rect, 0, 0, 50, 50);
    EXPECT_RECT(frame.Find(0)->request.rect, -3, -3, 53, 53);
}

TEST_F(SmartPreRenderTest, WithoutExpansionTheRequestIsTheHostsClippedToTheLayer) {
    Normal(90, 0);
    PreRenderOptions options;
    // This request passes the layer on all four sides, so each edge has to be cut. The channel
    // mask differs from the ARGB seen with default options, which shows that it is passed through.
    options.request = PF_LRect{-10, -5, 150, 120};
    options.channelMask = PF_ChannelMask_ALPHA;
    PreRenderResult frame = Frame(options);
    EXPECT_RECT(frame.Find(0)->request.rect, 0, 0, 100, 100);
    EXPECT_EQ(frame.Find(0)->request.channel_mask, PF_ChannelMask_ALPHA);
}

TEST_F(SmartPreRenderTest, NormalAtNinetyDegreesReachesToTheRight) {
    Normal(90, 100);
    PreRenderResult frame = Frame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    // The shadow is the layer moved 100 to the right, (100, 0, 200, 100); united with the layer it
    // gives 200 x 100.
    EXPECT_RECT(frame.output.result_rect, 0, 0, 200, 100);
    EXPECT_RECT(frame.output.max_result_rect, 0, 0, 200, 100);
    // The shift equals the layer's centre less the centre of the united rectangle: 50 - 100 = -50
    // across and 50 - 50 = 0 down.
    EXPECT_EQ(block.shiftX, -50.0);
    EXPECT_EQ(block.shiftY, 0.0);
    const LayerCheckout *texture = frame.Find(32);
    ASSERT_NE(texture, nullptr);
    // The index names the parameter and the id 32 names the checkout, so both have to be right for
    // the render to find the texture again.
    EXPECT_EQ(texture->index, 27);
    EXPECT_RECT(texture->request.rect, 0, 0, 200, 100);
    // The result reaches 100 pixels beyond what was requested, which After Effects accepts only
    // with this flag set.
    EXPECT_TRUE(frame.output.flags & PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
}

TEST_F(SmartPreRenderTest, NormalSoftnessGrowsTheLayerAndTheShadow) {
    Normal(90, 100);
    Store().SetFloat(kSoftnessPos, 8);
    PreRenderResult frame = Frame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    // The layer grows by int(8 x 0.25) = 2, the shadow by another int(8 x 0.5) = 4.
    EXPECT_RECT(frame.output.result_rect, -2, -6, 206, 106);
    EXPECT_RECT(frame.output.max_result_rect, -2, -6, 206, 106);
    // The union's centre is (-2 + 206) / 2 = 102, and 50 - 102 = -52. It grows evenly up and down,
    // so the vertical shift stays 0.
    EXPECT_EQ(block.shiftX, -52.0);
    EXPECT_EQ(block.shiftY, 0.0);
}

TEST_F(SmartPreRenderTest, BothCheckoutsAskForTheFramesTime) {
    // Three different values, so that two of them passed in the wrong order would show.
    host.settings.currentTime = 45;
    host.settings.timeStep = 3;
    host.settings.timeScale = 90;
    Normal(90, 100);
    PreRenderResult frame = Frame();
    // One checkout for the input and one for the texture; the exact count keeps the loop from
    // passing on an empty list.
    ASSERT_EQ(frame.checkouts.size(), 2u);
    for (const LayerCheckout &c : frame.checkouts) {
        EXPECT_EQ(c.time, 45) << c.checkoutId;
        EXPECT_EQ(c.timeStep, 3) << c.checkoutId;
        EXPECT_EQ(c.timeScale, 90u) << c.checkoutId;
    }
}

TEST_F(SmartPreRenderTest, NormalAtZeroCastsUpAndAtOneEightyDown) {
    Normal(0, 100.5);
    PreRenderResult frame = Frame();
    EXPECT_RECT(frame.output.result_rect, 0, -101, 100, 100);  // up by ceil(K)
    EXPECT_EQ(block.shiftX, 0.0);

    Normal(180, 100.5);
    frame = Frame();
    // In floating point the sine of 180 degrees is a tiny number rather than 0, and rounding its
    // product with the distance up would widen the frame by a pixel. The left and right edges have
    // to stay at 0 and 100.
    EXPECT_RECT(frame.output.result_rect, 0, 0, 100, 200);  // down by floor(K), not sideways
}

TEST_F(SmartPreRenderTest, NormalAtHalfResolution) {
    host.settings.downsampleX = host.settings.downsampleY = PF_RationalScale{1, 2};
    Normal(90, 100);
    PreRenderResult frame = Frame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    EXPECT_RECT(frame.Find(0)->result.max_result_rect, 0, 0, 50, 50);
    // The reference size stays at full resolution while the rectangles are halved, so the two must
    // not be mixed without scaling.
    EXPECT_EQ(frame.Find(0)->result.ref_width, 100);
    // The distance is scaled too: 100 x 1/2 = 50, so the shadow covers (50, 0, 100, 50). The shift
    // is then 25 - 50 = -25.
    EXPECT_RECT(frame.output.result_rect, 0, 0, 100, 50);
    EXPECT_EQ(block.shiftX, -25.0);
}

// Inner pads the sides opposite to the cast direction. At 135 degrees, right and down, the
// products are about 7.07 and -7.07: the left takes the ceiling, 8, and the top takes the negated
// ceiling of -7.07, which is 7.
TEST_F(SmartPreRenderTest, InnerPadsBySide) {
    Store().SetPopup(kTypePos, 2);
    Store().SetFloat(kDistancePos, 10);
    struct Case {
        double angle;
        A_long left, top, right, bottom;
    } cases[] = {
        {135, 8, 7, 0, 0},  // the negated ceiling of a negative product rounds down
        {90, 10, 0, 0, 0},  // neither top nor bottom at exactly 90
        {0, 0, 0, 0, 10},
        {-90, 0, 0, 10, 0},  // treated as 270
        {225, 0, 7, 7, 0},   // both negated ceilings of negative products
    };
    for (const Case &c : cases) {
        // Only the angle changes between rows; the type and the distance of 10 set above hold for
        // all of them.
        Store().SetAngle(kAnglePos, c.angle);
        PreRenderResult frame = Frame();
        ASSERT_EQ(frame.err, PF_Err_NONE);
        EXPECT_EQ(block.padLeft, c.left) << c.angle;
        EXPECT_EQ(block.padTop, c.top) << c.angle;
        EXPECT_EQ(block.padRight, c.right) << c.angle;
        EXPECT_EQ(block.padBottom, c.bottom) << c.angle;
        // The padding does not feed the shifts, which stay 0 for Inner at every angle.
        EXPECT_EQ(block.shiftX, 0.0);
        EXPECT_EQ(block.shiftY, 0.0);
        // Each pad moves its own edge outwards, so 135 degrees gives (-8, -7, 100, 100). The
        // texture is asked for over the same rectangle.
        EXPECT_RECT(frame.output.result_rect, -c.left, -c.top, 100 + c.right, 100 + c.bottom);
        EXPECT_RECT(frame.Find(32)->request.rect, -c.left, -c.top, 100 + c.right, 100 + c.bottom);
    }
    // Softness sets a floor on every side.
    Store().SetAngle(kAnglePos, 135);
    // The floor is 7 x 0.5 cut to 3. It is a minimum, not an addition: left and top keep 8 and 7,
    // while right and bottom rise from 0 to 3.
    Store().SetFloat(kSoftnessPos, 7);
    Frame();
    EXPECT_EQ(block.padLeft, 8);
    EXPECT_EQ(block.padTop, 7);
    EXPECT_EQ(block.padRight, 3);
    EXPECT_EQ(block.padBottom, 3);
}

// Distance 100 doubles the layer about the origin. From (50, 50) each edge moves from 50 to 100
// pixels away, which turns (0, 0, 100, 100) into (-50, -50, 150, 150). Here the shifts are the
// distance between the two top left corners.
TEST_F(SmartPreRenderTest, RadialScalesAboutTheOrigin) {
    Store().SetPopup(kTypePos, 3);
    Store().SetFloat(kDistancePos, 100);
    Store().SetPoint(kOriginPos, 50, 50);
    PreRenderResult frame = Frame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    EXPECT_RECT(frame.output.result_rect, -50, -50, 150, 150);
    EXPECT_RECT(frame.output.max_result_rect, -50, -50, 150, 150);
    EXPECT_EQ(block.shiftX, -50.0);
    EXPECT_EQ(block.shiftY, -50.0);
    EXPECT_RECT(frame.Find(32)->request.rect, -50, -50, 150, 150);

    // A collapsed layer has its scaled rectangle cut back to the reference size, so the corner
    // returns to (0, 0) and both shifts to 0.
    Layers().SetCollapse(true);
    frame = Frame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    EXPECT_RECT(frame.output.result_rect, 0, 0, 100, 100);
    EXPECT_EQ(block.shiftX, 0.0);
    EXPECT_EQ(block.shiftY, 0.0);
}

TEST_F(SmartPreRenderTest, RadialAtDistanceZeroGrowsByThePadOnly) {
    Store().SetPopup(kTypePos, 3);
    Store().SetFloat(kDistancePos, 0);
    Store().SetFloat(kSoftnessPos, 10);
    // Distance 0 leaves the scale at 1, so an origin off the centre must not move anything; all
    // four sides grow by the same 2 + 20 = 22.
    Store().SetPoint(kOriginPos, 20, 30);
    PreRenderResult frame = Frame();
    // g = int(10 * 0.25) = 2, pad = 2 * ceil(10 / 1) = 20
    EXPECT_RECT(frame.output.result_rect, -22, -22, 122, 122);
}

// The block is handed over before the input is checked out, so the host must free it even though
// the command failed. After the first error nothing more is asked of the host, which the unchanged
// call counts show.
TEST_F(SmartPreRenderTest, FailedInputCheckoutStillHandsOverTheBlock) {
    Normal(90, 100);
    host.Fault().Fail("checkout_layer:0", 7);
    const int layerCalls = host.Fault().Calls("AEGP_GetEffectLayer");
    const int flagCalls = host.Fault().Calls("AEGP_GetLayerFlags");
    PreRenderResult frame = Frame();
    EXPECT_EQ(frame.err, 7);
    EXPECT_TRUE(hadBlock);
    EXPECT_EQ(frame.Find(32), nullptr);
    EXPECT_TRUE(frame.checkouts.empty());
    EXPECT_EQ(host.Fault().Calls("AEGP_GetEffectLayer"), layerCalls);
    EXPECT_EQ(host.Fault().Calls("AEGP_GetLayerFlags"), flagCalls);
    EXPECT_TRUE(frame.output.flags & PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
}

TEST_F(SmartPreRenderTest, FailedLayerQueriesCountAsNotCollapsedAndSkipTheTexture) {
    Store().SetPopup(kTypePos, 3);
    Store().SetFloat(kDistancePos, 100);
    Store().SetPoint(kOriginPos, 50, 50);
    Layers().SetCollapse(true);
    for (const char *call : {"AEGP_GetEffectLayer", "AEGP_GetLayerFlags"}) {
        // Only one call is made to fail, so in the second pass AEGP_GetEffectLayer works again and
        // AEGP_GetLayerFlags is reached.
        host.Fault().Fail(call, 11, 1, 1);
        PreRenderResult frame = Frame();
        EXPECT_EQ(frame.err, 11) << call;
        // The layer is collapsed, yet the rectangle is not cut to (0, 0, 100, 100): a failed query
        // leaves the answer at not collapsed. The rectangles are still worked out, and only the
        // texture is skipped.
        EXPECT_RECT(frame.output.result_rect, -50, -50, 150, 150);
        EXPECT_EQ(frame.Find(32), nullptr) << call;
        EXPECT_TRUE(frame.output.flags & PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
    }
}

TEST_F(SmartPreRenderTest, FailedTextureCheckoutKeepsTheRest) {
    Normal(90, 100);
    // The fault goes by the parameter index, 27, not by the checkout id. Rectangles and shifts are
    // in place before this checkout for Normal, so its error takes nothing away from them.
    host.Fault().Fail("checkout_layer:27", 9);
    PreRenderResult frame = Frame();
    EXPECT_EQ(frame.err, 9);
    EXPECT_RECT(frame.output.result_rect, 0, 0, 200, 100);
    EXPECT_EQ(block.shiftX, -50.0);
    EXPECT_TRUE(frame.output.flags & PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
}

TEST_F(SmartPreRenderTest, EmptyTextureLayerChecksOutNothing) {
    // A layer without pixels is not an error: the checkout is made and recorded, and its result is
    // an empty rectangle. The input's checkout has to stay unaffected.
    Layers().SetTexture(HostImage());
    Normal(90, 100);
    PreRenderResult frame = Frame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    const LayerCheckout *texture = frame.Find(32);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->empty);
    EXPECT_RECT(texture->result.result_rect, 0, 0, 0, 0);
    EXPECT_FALSE(frame.Find(0)->empty);
    EXPECT_RECT(frame.Find(0)->result.result_rect, 0, 0, 100, 100);
}

// The parameters are read before anything else, so an error there leaves no block, no flags and no
// checkouts behind.
TEST_F(SmartPreRenderTest, FailedSnapshotLeavesTheOutputAsTheHostGaveIt) {
    host.Fault().Fail("checkout_param", 5, 1, 1);
    PreRenderResult frame = Frame();
    EXPECT_EQ(frame.err, 5);
    EXPECT_FALSE(hadBlock);
    EXPECT_EQ(frame.output.flags, 0);
    EXPECT_TRUE(frame.checkouts.empty());
}

TEST_F(SmartPreRenderTest, RefusedSuiteRaises516AndTheHandedBlockIsStillFreed) {
    Normal(90, 100);
    // By the time the layer suite is asked for, the block already belongs to the host, so the
    // raised error must not lose it. Frame checks that it is freed exactly once.
    host.Fault().Fail(SuiteRegistry::FaultName(kAEGPLayerSuite), 1, 1, 1);
    PreRenderResult frame = Frame();
    EXPECT_EQ(frame.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(hadBlock);
}

// Sent straight to the entry, because RunPreRender would fill in the records this test leaves out.
// The first pass has no extra record at all; the second has one whose callbacks are null.
TEST_F(SmartPreRenderTest, MissingPreRenderRecordsAreRefused) {
    PF_PreRenderInput input{};
    PF_PreRenderOutput output{};
    PF_PreRenderCallbacks noCallbacks{nullptr};
    PF_PreRenderExtra partial{&input, &output, &noCallbacks};
    for (void *extra : {static_cast<void *>(nullptr), static_cast<void *>(&partial)}) {
        EXPECT_EQ(host.Send(PF_Cmd_SMART_PRE_RENDER, nullptr, nullptr, extra), PF_Err_BAD_CALLBACK_PARAM);
    }
    // The refusal comes before anything is written to the output.
    EXPECT_EQ(output.pre_render_data, nullptr);
}

// The host side alone: a block is freed through the delete function the effect gave, once.
namespace {
// Shared by the whole test process, so a test that counts frees sets it back to 0 first.
int stubFrees = 0;
void StubDelete(void *block) {
    ++stubFrees;
    delete static_cast<int *>(block);
}
// Stands in for the effect's entry and hands over a bare int with its matching delete function, so
// the host's bookkeeping can be tested without the module.
PF_Err StubEntry(PF_Cmd cmd, PF_InData *, PF_OutData *, PF_ParamDef **, PF_LayerDef *, void *extra) {
    if (cmd == PF_Cmd_SMART_PRE_RENDER) {
        auto *pre = static_cast<PF_PreRenderExtra *>(extra);
        pre->output->pre_render_data = new int(42);
        pre->output->delete_pre_render_data_func = &StubDelete;
    }
    return PF_Err_NONE;
}
}  // namespace

TEST(PreRenderHost, BlocksAreFreedThroughTheEffectsDeleteFunction) {
    Host host;
    host.entryOverride = &StubEntry;
    stubFrees = 0;
    PreRenderResult a = RunPreRender(host);
    PreRenderResult b = RunPreRender(host);
    // Both blocks are held at the same time, so each has to be tracked by itself: freeing a below
    // must leave b alive.
    EXPECT_EQ(host.Get<PreRender>().LiveBlocks(), 2u);
    EXPECT_EQ(host.Leaks().size(), 2u);  // held blocks are reported
    FreeBlock(host, a);
    // If the block were not forgotten after the first free, the same int would be deleted twice
    // and the counter would read 2.
    FreeBlock(host, a);  // a second free does nothing
    EXPECT_EQ(stubFrees, 1);
    FreeBlock(host, b);
    EXPECT_EQ(stubFrees, 2);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST(PreRenderHost, CheckoutLayerOutsidePreRenderIsRefused) {
    Host host;
    host.entryOverride = [](PF_Cmd, PF_InData *, PF_OutData *, PF_ParamDef **, PF_LayerDef *,
                            void *) -> PF_Err { return PF_Err_NONE; };
    PreRenderResult frame = RunPreRender(host);
    EXPECT_EQ(frame.err, PF_Err_NONE);
    EXPECT_TRUE(frame.checkouts.empty());
    EXPECT_TRUE(host.Leaks().empty());
}

// Frames whose rectangles do not all equal the layer's, outputs that arrive with rectangles of
// their own, and a downsample whose 32-bit and 64-bit quotients part: each row's expectation
// is the arithmetic of the pre-render rules worked by hand.
TEST_F(SmartPreRenderTest, RectanglesAndShiftsOfUnevenFrames) {
    // arrange changes the fixture or the options of one row. An empty texture means that the
    // texture's request is not checked in that row, not that no texture is checked out.
    struct Case {
        const char *why;
        std::function<void(SmartPreRenderTest &, PreRenderOptions &)> arrange;
        PF_LRect result, max;
        double shiftX, shiftY;
        std::optional<PF_LRect> texture;
    };
    const Case cases[] = {
        // ds = 5/6 in 64 bits: L = int(24 x 0.5 x ds) = 10, G = int(24 x 0.25 x ds) = 5 (the
        // 32-bit quotient gives 9 and 4); the layer is 83 pixels wide and high.
        {"ds 5/6, Softness 24",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             // 100 x 5/6 is 83.3, cut to 83. The layer grows by 5 to (-5, -5, 88, 88) and the
             // shadow by another 10, which gives -15 and 98.
             t.host.settings.downsampleX = t.host.settings.downsampleY = PF_RationalScale{5, 6};
             t.Normal(90, 0);
             t.Store().SetFloat(kSoftnessPos, 24);
         },
         {-15, -15, 98, 98}, {-15, -15, 98, 98}, 0, 0, {}},
        // e = 2 grows the request, then G = 0 + e grows m once more: (-4, -4, 104, 104), and the
        // shadow reaches 100 to the right.
        {"Normal 90, Distance 100, Buffer Expansion 3",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             t.Normal(90, 100);
             t.Store().SetFloat(kExpansionPos, 3);
         },
         {-4, -4, 204, 104}, {-4, -4, 204, 104}, -50, 0, {}},
        // R = (15, 5, 105, 105), the host's result (15, 5, 100, 100), m = (-5, -5, 105, 105);
        // Q collapses to the reference size; the shifts are u's corner less R's less e.
        {"Radial collapsed, request (20, 10, 100, 100), expansion 10",
         [](SmartPreRenderTest &t, PreRenderOptions &o) {
             // Distance 0 keeps the scale at 1, so the origin needs no value here. With e = 5 the
             // shifts are -5 - 15 - 5 = -25 and -5 - 5 - 5 = -15.
             t.Store().SetPopup(kTypePos, 3);
             t.Store().SetFloat(kDistancePos, 0);
             t.Store().SetFloat(kExpansionPos, 10);
             t.Layers().SetCollapse(true);
             o.request = PF_LRect{20, 10, 100, 100};
         },
         {-5, -5, 105, 105}, {-5, -5, 105, 105}, -25, -15, {}},
        // o = (20, 10, 100, 100), m = the layer; P pads o by 10 on the left.
        {"Inner: the maximum rectangle is m with P, the result o with P",
         [](SmartPreRenderTest &t, PreRenderOptions &o) {
             // The maximum is the layer united with the padded result. (10, 10, 100, 100) lies
             // inside the layer, so the maximum stays (0, 0, 100, 100) rather than being padded to
             // -10.
             t.Store().SetPopup(kTypePos, 2);
             t.Store().SetAngle(kAnglePos, 90);
             t.Store().SetFloat(kDistancePos, 10);
             o.request = PF_LRect{20, 10, 100, 100};
         },
         {10, 10, 100, 100}, {0, 0, 100, 100}, 0, 0, PF_LRect{10, 10, 100, 100}},
        {"Normal: the output's own rectangles are united with, not replaced",
         [](SmartPreRenderTest &t, PreRenderOptions &o) {
             // The frame alone needs (0, 0, 200, 100), and the rectangles given here extend it up
             // and to the left. The shift and the texture's request still come from the frame's
             // own rectangle.
             t.Normal(90, 100);
             o.resultRect = PF_LRect{-30, -20, 10, 10};
             o.maxResultRect = PF_LRect{-40, -30, 5, 5};
         },
         {-30, -20, 200, 100}, {-40, -30, 200, 100}, -50, 0, PF_LRect{0, 0, 200, 100}},
        // The Radial texture is asked for over the output's maximum rectangle as it ends.
        {"Radial: the output's own rectangles are united with, not replaced",
         [](SmartPreRenderTest &t, PreRenderOptions &o) {
             t.Store().SetPopup(kTypePos, 3);
             t.Store().SetFloat(kDistancePos, 100);
             t.Store().SetPoint(kOriginPos, 50, 50);
             o.resultRect = PF_LRect{-60, -55, 5, 5};
             o.maxResultRect = PF_LRect{-70, -60, 5, 5};
         },
         {-60, -55, 150, 150}, {-70, -60, 150, 150}, -50, -50, PF_LRect{-70, -60, 150, 150}},
        {"a maximum rectangle beyond the layer is clipped to it before it grows",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             t.Normal(90, 0);
             // A result set by hand takes the place of the one the host would work out, which is
             // how a maximum larger than the layer gets in.
             PF_CheckoutResult beyond{};
             beyond.result_rect = PF_LRect{0, 0, 100, 100};
             beyond.max_result_rect = PF_LRect{-10, -10, 120, 130};
             beyond.ref_width = beyond.ref_height = 100;
             t.host.Get<PreRender>().SetCheckoutResult(0, beyond);
         },
         {0, 0, 100, 100}, {0, 0, 100, 100}, 0, 0, {}},
        // R's bottom is cut at int(H x ds) with the horizontal factor; the host's layer is 100 high.
        {"heights are cut by the horizontal factor",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             // Only the horizontal factor is halved, so the host's layer is 50 x 100 while the
             // effect's bound is int(100 x 1/2) = 50 both ways.
             t.host.settings.downsampleX = PF_RationalScale{1, 2};
             t.Normal(90, 0);
         },
         {0, 0, 50, 50}, {0, 0, 50, 50}, 0, 0, {}},
        // The reach K counts "Offset Shadow" with "Distance": 120 to the right.
        {"Normal: the offset adds to the distance",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             t.Normal(90, 100);
             t.Store().SetFloat(kOffsetPos, 20);
         },
         {0, 0, 220, 100}, {0, 0, 220, 100}, -60, 0, {}},
        {"Inner: the offset adds to the distance",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             t.Store().SetPopup(kTypePos, 2);
             t.Store().SetAngle(kAnglePos, 90);
             t.Store().SetFloat(kDistancePos, 10);
             t.Store().SetFloat(kOffsetPos, 5);
         },
         {-15, 0, 100, 100}, {-15, 0, 100, 100}, 0, 0, {}},
        // o is used as the host gives it, m is clipped; the texture follows o with u.
        {"Normal: a result rectangle beyond the maximum one leads the texture's",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             t.Normal(90, 0);
             PF_CheckoutResult wide{};
             wide.result_rect = PF_LRect{-10, -10, 110, 110};
             wide.max_result_rect = PF_LRect{0, 0, 100, 100};
             wide.ref_width = wide.ref_height = 100;
             t.host.Get<PreRender>().SetCheckoutResult(0, wide);
         },
         {-10, -10, 110, 110}, {0, 0, 100, 100}, 0, 0, PF_LRect{-10, -10, 110, 110}},
        // g = int(10.5 x 0.25) = 2; pad = 2 x ceil(int(10.5) / 1) = 20, from the whole softness.
        {"Radial: the pad comes from the softness truncated to whole pixels",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             t.Store().SetPopup(kTypePos, 3);
             t.Store().SetFloat(kDistancePos, 0);
             // Without the truncation the pad would be 2 x 11 = 22 and the edges -24 and 124.
             t.Store().SetFloat(kSoftnessPos, 10.5);
             t.Store().SetPoint(kOriginPos, 20, 30);
         },
         {-22, -22, 122, 122}, {-22, -22, 122, 122}, -22, -22, {}},
        // At ds 1/2 the layer is (0, 0, 50, 50) and S = 2 about (25, 25) gives (-25, -25, 75, 75);
        // collapsing cuts it at the full-resolution reference size 100, not at the layer.
        {"Radial collapsed at half resolution: cut at the reference size",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             // The cut of (-25, -25, 75, 75) at 100 only removes the negative part and leaves (0,
             // 0, 75, 75); a cut at the layer's 50 would lose the right and bottom too.
             t.host.settings.downsampleX = t.host.settings.downsampleY = PF_RationalScale{1, 2};
             t.Store().SetPopup(kTypePos, 3);
             t.Store().SetFloat(kDistancePos, 100);
             t.Store().SetPoint(kOriginPos, 25, 25);
             t.Layers().SetCollapse(true);
         },
         {0, 0, 75, 75}, {0, 0, 75, 75}, 0, 0, {}},
        // Nothing checked out: the shadow's rectangle (10, 0, 10, 0) is empty and is widened to
        // one pixel, so the output is never empty.
        {"no input layer: the shadow's empty rectangle is kept one pixel wide",
         [](SmartPreRenderTest &t, PreRenderOptions &) {
             // Left and top step back by one, from (10, 0) to (9, -1). The layer's centre is 0 and
             // the widened rectangle's is (9.5, -0.5), hence the shifts -9.5 and 0.5.
             t.Layers().SetInput(HostImage());
             t.Normal(90, 10);
         },
         {9, -1, 10, 0}, {9, -1, 10, 0}, -9.5, 0.5, {}},
    };
    for (const Case &c : cases) {
        // The rows share one fixture, so whatever a row may have changed is put back first. Shadow
        // type, angle, distance and origin are not: a new row has to set those it depends on.
        Layers().SetInput(HostImage(100, 100, 8));
        Layers().SetCollapse(false);
        host.Get<PreRender>().ClearCheckoutResults();
        host.settings.downsampleX = host.settings.downsampleY = PF_RationalScale{1, 1};
        Store().SetFloat(kSoftnessPos, 0);
        Store().SetFloat(kOffsetPos, 0);
        Store().SetFloat(kExpansionPos, 0);
        PreRenderOptions options;
        c.arrange(*this, options);
        PreRenderResult frame = Frame(options);
        ASSERT_EQ(frame.err, PF_Err_NONE) << c.why;
        EXPECT_EQ(Str(frame.output.result_rect), Str(c.result)) << c.why;
        EXPECT_EQ(Str(frame.output.max_result_rect), Str(c.max)) << c.why;
        EXPECT_EQ(block.shiftX, c.shiftX) << c.why;
        EXPECT_EQ(block.shiftY, c.shiftY) << c.why;
        if (c.texture) {
            ASSERT_NE(frame.Find(32), nullptr) << c.why;
            EXPECT_EQ(Str(frame.Find(32)->request.rect), Str(*c.texture)) << c.why;
            EXPECT_TRUE(frame.Find(32)->request.preserve_rgb_of_zero_alpha) << c.why;
        }
    }
}

// The block cannot be allocated: 4 at once, in place of a pending error, with no block handed
// over and nothing more asked of the host.
TEST_F(SmartPreRenderTest, AFailedBlockAllocationAnswersOutOfMemory) {
    Normal(90, 100);
    for (bool inputFails : {false, true}) {
        if (inputFails) host.Fault().Fail("checkout_layer:0", 7, 1, 1);
        const int layerQueries = host.Fault().Calls("AEGP_GetEffectLayer");
        // Armed just before the pre-render and cleared right after it, so that the failure hits
        // only the module's work on this frame. In the second pass the input error 7 is pending as
        // well, and out of memory still wins.
        AllocationFaults::FailModuleAllocations(*host.LoadedModule(), 1);
        PreRenderResult frame = Frame();
        AllocationFaults::Clear();
        EXPECT_EQ(frame.err, PF_Err_OUT_OF_MEMORY) << inputFails;
        EXPECT_FALSE(hadBlock) << inputFails;
        EXPECT_EQ(frame.output.delete_pre_render_data_func, nullptr) << inputFails;
        EXPECT_EQ(frame.Find(32), nullptr) << inputFails;
        EXPECT_EQ(host.Fault().Calls("AEGP_GetEffectLayer"), layerQueries) << inputFails;
    }
}
