// The Inner shadow passes on real OpenGL: the shadow cast inside the layer, the compositing
// chain through the host (its order, modes and opacities), the output's alpha, failures.
#include <gtest/gtest.h>

#include "GLTestFixture.h"

#include <GL/glew.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "EffectMain.h"
#include "GlobalData.h"
#include "HostSuiteSet.h"
#include "InnerShadow.h"
#include "PassState.h"
#include "PlanSnapshot.h"
#include "RenderState.h"
#include "ShadowPlan.h"
#include "ThreadGLResources.h"
#include "host/Host.h"
#include "host/HostImage.h"
#include "host/ImageOps.h"
#include "host/TransferRect.h"

using namespace plan_snapshot;

namespace {

struct TransferCall {
    PF_TransferMode xfer;
    A_u_char opacity;
    bool rgbOnly;
    PF_Rect srcRect;
    const PF_EffectWorld *src;
    A_long destX;
    A_long destY;
    PF_EffectWorld *dst;
};

// Every transfer the pass asks for, in order; written on the render thread, read after join.
std::vector<TransferCall> transfers;

// Records the call and hands it to the host's own transfer; modes this host does not
// composite are recorded and left out.
PF_Err SpyTransfer(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                   const PF_Rect *src_rec, const PF_EffectWorld *src_world, const PF_CompositeMode *comp_mode,
                   const PF_MaskWorld *mask_world0, A_long dest_x, A_long dest_y, PF_EffectWorld *dst_world) {
    transfers.push_back({comp_mode->xfer, comp_mode->opacity, comp_mode->rgb_only != 0,
                         src_rec ? *src_rec : PF_Rect{}, src_world, dest_x, dest_y, dst_world});
    if (!TransferRect::Supports(comp_mode->xfer)) return Host::Current().Fault().Check("transfer_rect");
    return TransferRect::Transfer(effect_ref, quality, m_flags, field, src_rec, src_world, comp_mode,
                                  mask_world0, dest_x, dest_y, dst_world);
}

const PF_PixelFloat kBlue{1, 0, 0, 1};

// A 40 x 40 blue layer, opaque but for its last ten columns at half alpha, placed 12 pixels
// from the left of a 52 x 40 output: the padding an "Angle" of 90 and a "Distance" of 12 give.
class InnerShadowTest : public testing::Test {
protected:
    void SetUp() override {
        transfers.clear();
        spyTable = PF_WorldTransformSuite1{&SpyTransfer};
        host.Suites().Register(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, &spyTable);
        params = Defaults();
        SetPopup(params, kShadowType, 2);
        SetAngle(params, 90);
        SetSlider(params, kDistance, 12);
        SetSlider(params, kSoftness, 0);
        SetSlider(params, kOffsetShadow, 0);
        SetSlider(params, kSamples, 2);
        SetSlider(params, kEase, 0);
        SetSlider(params, kOpacityStart, 100);
        SetSlider(params, kOpacityEnd, 100);
        SetPopup(params, kResolution, 5);
        SetColor(params, PF_Pixel{255, 255, 0, 0});
        MakeImages(8);
    }

    void MakeImages(int depth) {
        layer = HostImage(40, 40, depth);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) layer.Set(x, y, PF_PixelFloat{x < 30 ? 1.f : .5f, 0, 0, 1});
        layer.World().origin_x = 12;
        output = HostImage(52, 40, depth);
    }

    void OnRenderThread(const std::function<void()> &body) { gltest::OnResourcedRenderThread(body); }

    // One Inner frame, planned by the real planner; adjust changes the plan before the pass.
    PF_Err Render(const std::function<void(RenderState &)> &adjust = {}) {
        PF_InData in = host.MakeInData();
        HostSuiteSet suites(&in);
        RenderState rs;
        pass_state::FillHostFields(rs, layer, output, in, suites, 2);
        rs.textureWorld = texture.Empty() ? nullptr : &texture.World();
        rs.preRender.padLeft = 12;
        rs.textureStrength = 0.5;
        rs.textureMode.xfer = PF_Xfer_MULTIPLY;
        EXPECT_EQ(BuildShadowPlan(rs, suites, params), PF_Err_NONE);
        if (adjust) adjust(rs);
        const PF_Err err = CommandGuard([&] { return RenderInnerShadow(rs, suites, &in, nullptr); });
        EXPECT_EQ(rs.paddedWorld, nullptr);
        EXPECT_EQ(rs.textureMode.rgb_only, false);
        return err;
    }

    PF_PixelFloat Out(int x, int y) const { return output.Get(x, y); }

    Host host;
    PF_WorldTransformSuite1 spyTable{};
    ParamSnapshot params;
    HostImage layer;
    HostImage output;
    HostImage texture;
};

}  // namespace

TEST(ShadowBlendTable, MapsEveryItemAndSeparatorsToNormal) {
    const struct {
        A_long item;
        PF_TransferMode mode;
    } cases[] = {
        {1, PF_Xfer_IN_FRONT},     {2, PF_Xfer_IN_FRONT},      {3, PF_Xfer_ADD},
        {4, PF_Xfer_SCREEN},       {5, PF_Xfer_IN_FRONT},      {6, PF_Xfer_OVERLAY},
        {7, PF_Xfer_SOFT_LIGHT},   {8, PF_Xfer_HARD_LIGHT},    {9, PF_Xfer_IN_FRONT},
        {10, PF_Xfer_DARKEN},      {11, PF_Xfer_MULTIPLY},     {12, PF_Xfer_COLOR_BURN2},
        {13, PF_Xfer_COLOR_BURN},  {14, PF_Xfer_LINEAR_BURN},  {15, PF_Xfer_DARKER_COLOR},
        {0, PF_Xfer_IN_FRONT},     {16, PF_Xfer_IN_FRONT},     {-3, PF_Xfer_IN_FRONT},
    };
    for (const auto &c : cases) EXPECT_EQ(ShadowBlendTransferMode(c.item), c.mode) << "item " << c.item;
    // The texture table's "Color Burn" is the classic mode; the shadow's is the newer one.
    EXPECT_EQ(ShadowBlendTransferMode(12), 28);
    EXPECT_EQ(ShadowBlendTransferMode(13), 24);
}

TEST(SetAlphaOpaque, SetsAlphaAndKeepsColour) {
    PF_Pixel p8{7, 10, 20, 30};
    EXPECT_EQ(SetAlphaOpaque8(nullptr, 0, 0, nullptr, &p8), PF_Err_NONE);
    EXPECT_EQ(p8.alpha, 255);
    EXPECT_EQ(p8.red, 10);
    EXPECT_EQ(p8.green, 20);
    EXPECT_EQ(p8.blue, 30);
    PF_PixelFloat pf{0.25f, 0.5f, 0.75f, 2.0f};
    EXPECT_EQ(SetAlphaOpaqueFloat(nullptr, 0, 0, nullptr, &pf), PF_Err_NONE);
    EXPECT_EQ(pf.alpha, 1.0f);
    EXPECT_EQ(pf.red, 0.5f);
    EXPECT_EQ(pf.green, 0.75f);
    EXPECT_EQ(pf.blue, 2.0f);
}

// Sample 0 covers the area outside the layer; sample 1, moved 6 pixels right, reaches 6
// columns into it. Inside the half-transparent columns both cover 0.5, screened to 0.75: the
// accumulation is cleared once. The output's alpha is the layer's, and 0 beyond it.
TEST_F(InnerShadowTest, CastsTheShadowInsideTheLayerAndKeepsTheLayersAlpha) {
    for (int depth : {8, 32}) {
        SCOPED_TRACE(depth);
        MakeImages(depth);
        OnRenderThread([&] { ASSERT_EQ(Render(), PF_Err_NONE); });
        const struct {
            int layerX;
            float alpha, red, blue;
        } cases[] = {
            {2, 1, 1, 0},          // both samples: the shadow colour
            {20, 1, 0, 1},         // no shadow: the layer
            {33, .5f, .5f, .5f},   // half-transparent, one sample's 0.5 coverage
            {37, .5f, .75f, .25f}, // both samples' 0.5, screened
        };
        for (const auto &c : cases) {
            for (int y : {3, 20, 36}) {
                const PF_PixelFloat p = Out(12 + c.layerX, y);
                EXPECT_NEAR(p.alpha, c.alpha, 0.02) << c.layerX << "," << y;
                EXPECT_NEAR(p.red, c.red, 0.03) << c.layerX << "," << y;
                EXPECT_NEAR(p.green, 0, 0.02) << c.layerX << "," << y;
                EXPECT_NEAR(p.blue, c.blue, 0.03) << c.layerX << "," << y;
            }
        }
        // The padding beside the layer, made opaque on the way, ends transparent.
        for (int x : {0, 5, 11}) EXPECT_NEAR(Out(x, 20).alpha, 0, 0.01) << x;
        EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
    }
}

// At "Moderate" the mask and the blurs run at 0.6 of the output's size and are stretched
// back over it: the shadow stays where it was, a little softer.
TEST_F(InnerShadowTest, ReducedResolutionKeepsTheShadowInPlace) {
    SetPopup(params, kResolution, 3);
    OnRenderThread([&] {
        ASSERT_EQ(Render([](RenderState &rs) { ASSERT_LT(rs.levelPlans[0].scaledWidth, 52); }), PF_Err_NONE);
    });
    for (int y : {10, 30}) {
        EXPECT_NEAR(Out(12 + 2, y).red, 1, 0.08) << y;
        EXPECT_NEAR(Out(12 + 20, y).red, 0, 0.08) << y;
        EXPECT_NEAR(Out(12 + 20, y).blue, 1, 0.08) << y;
        EXPECT_NEAR(Out(12 + 35, y).alpha, 0.5, 0.02) << y;
    }
}

TEST_F(InnerShadowTest, CompositesThroughTheHostInOrderAtFullOpacity) {
    SetSlider(params, kSourceOpacity, 50);  // no part in an Inner frame
    SetPopup(params, kShadowBlendMode, 12);
    texture = HostImage(80, 30, 8);
    texture.World().origin_x = 3;
    texture.World().origin_y = 4;
    OnRenderThread([&] { ASSERT_EQ(Render(), PF_Err_NONE); });
    ASSERT_EQ(transfers.size(), 4u);
    PF_EffectWorld *out = &output.World();

    // The texture onto the shadow image, cut to the output's width, at its own place.
    const TransferCall &t = transfers[0];
    EXPECT_EQ(t.xfer, PF_Xfer_MULTIPLY);
    EXPECT_EQ(t.opacity, 127);
    EXPECT_TRUE(t.rgbOnly);
    EXPECT_EQ(t.src, &texture.World());
    EXPECT_NE(t.dst, out);
    EXPECT_EQ(t.srcRect.left, 0);
    EXPECT_EQ(t.srcRect.top, 0);
    EXPECT_EQ(t.srcRect.right, 52);
    EXPECT_EQ(t.srcRect.bottom, 30);
    EXPECT_EQ(t.destX, 3);
    EXPECT_EQ(t.destY, 4);

    // The layer at its place, the shadow image with the blend table's mode, the layer's alpha.
    const TransferCall &l = transfers[1];
    EXPECT_EQ(l.xfer, PF_Xfer_IN_FRONT);
    EXPECT_EQ(l.src, &layer.World());
    EXPECT_EQ(l.dst, out);
    EXPECT_EQ(l.destX, 12);
    EXPECT_EQ(l.destY, 0);
    const TransferCall &s = transfers[2];
    EXPECT_EQ(s.xfer, PF_Xfer_COLOR_BURN2);
    EXPECT_EQ(s.src, t.dst);
    EXPECT_EQ(s.dst, out);
    EXPECT_EQ(s.destX, 0);
    const TransferCall &a = transfers[3];
    EXPECT_EQ(a.xfer, PF_Xfer_MULTIPLY_ALPHA);
    EXPECT_EQ(a.dst, out);
    for (const TransferCall &c : {l, s, a}) {
        EXPECT_EQ(c.opacity, 255);
        EXPECT_FALSE(c.rgbOnly);
        EXPECT_EQ(c.srcRect.right, 52);
        EXPECT_EQ(c.srcRect.bottom, 40);
    }
}

TEST_F(InnerShadowTest, ShadowBlendModeReachesTheHost) {
    const struct {
        A_long item;
        PF_TransferMode mode;
    } cases[] = {{1, PF_Xfer_IN_FRONT}, {5, PF_Xfer_IN_FRONT}, {11, PF_Xfer_MULTIPLY},
                 {12, PF_Xfer_COLOR_BURN2}, {13, PF_Xfer_COLOR_BURN}, {99, PF_Xfer_IN_FRONT}};
    OnRenderThread([&] {
        for (const auto &c : cases) {
            SetPopup(params, kShadowBlendMode, c.item);
            transfers.clear();
            ASSERT_EQ(Render(), PF_Err_NONE);
            ASSERT_EQ(transfers.size(), 3u);  // no texture layer: no texture transfer
            EXPECT_EQ(transfers[1].xfer, c.mode) << "item " << c.item;
        }
    });
}

TEST_F(InnerShadowTest, OneMaskDrawAndThreeDrawsPerSample) {
    for (int n : {1, 3}) {
        SetSlider(params, kSamples, n);
        GLuint primitives = 0;
        OnRenderThread([&] { primitives = gltest::CountPrimitives([&] { EXPECT_EQ(Render(), PF_Err_NONE); }); });
        // Each draw is a fan of two triangles.
        EXPECT_EQ(primitives, GLuint(2 * (1 + 3 * n))) << n;
    }
}

TEST_F(InnerShadowTest, SixteenBitFrameReturnsOutOfMemoryAndLeavesTheOutputClear) {
    MakeImages(16);
    OnRenderThread([&] { EXPECT_EQ(Render(), PF_Err_OUT_OF_MEMORY); });
    EXPECT_TRUE(transfers.empty());
    for (int y = 0; y < 40; y += 7)
        for (int x = 0; x < 52; x += 5) EXPECT_EQ(Out(x, y).alpha, 0.f) << x << "," << y;
    EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
}

TEST_F(InnerShadowTest, FailingTargetReturnsOutOfMemoryWithoutCompositing) {
    OnRenderThread([&] {
        EXPECT_EQ(Render([](RenderState &rs) { rs.levelPlans[1].scaledWidth = 0; }), PF_Err_OUT_OF_MEMORY);
    });
    EXPECT_TRUE(transfers.empty());
    EXPECT_EQ(Out(20, 20).alpha, 0.f);
}

TEST_F(InnerShadowTest, FailingTransferEndsTheChain) {
    host.Fault().Fail("transfer_rect", PF_Err_OUT_OF_MEMORY, 1, 1);
    const int iterationsBefore = host.Fault().Calls("iterate");
    OnRenderThread([&] { EXPECT_EQ(Render(), PF_Err_OUT_OF_MEMORY); });
    // The layer transfer failed and nothing followed it.
    EXPECT_EQ(transfers.size(), 1u);
    // Only the upload and the read-back iterated; the full-alpha pass did not run.
    EXPECT_EQ(host.Fault().Calls("iterate") - iterationsBefore, 2);
    EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
}

TEST_F(InnerShadowTest, CopyRefusalIsReported) {
    host.Fault().Fail("copy", PF_Err_OUT_OF_MEMORY, 1, 1);
    OnRenderThread([&] { EXPECT_EQ(Render(), PF_Err_OUT_OF_MEMORY); });
    EXPECT_TRUE(transfers.empty());
    EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
}

TEST_F(InnerShadowTest, SampleLevelOutsideThePlanIsInternalDamage) {
    OnRenderThread([&] {
        EXPECT_EQ(Render([](RenderState &rs) { rs.samplePlans[1].level = 7; }),
                  PF_Err_INTERNAL_STRUCT_DAMAGED);
    });
    EXPECT_TRUE(transfers.empty());
    EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
}
