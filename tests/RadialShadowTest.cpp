// The Radial shadow passes on real OpenGL: zoomed copies of the layer's alpha at their
// planned place, the margin around the blurred copy, accumulation and failures.
#include <gtest/gtest.h>

#include "GLTestFixture.h"

#include <GL/glew.h>

#include <functional>
#include <thread>

#include "EffectMain.h"
#include "GlobalData.h"
#include "HostSuiteSet.h"
#include "PassState.h"
#include "PlanSnapshot.h"
#include "RadialPlan.h"
#include "RadialShadow.h"
#include "RenderState.h"
#include "ThreadGLResources.h"
#include "host/Host.h"
#include "host/HostImage.h"

using namespace plan_snapshot;

namespace {

// A 20 x 20 layer with an opaque 8 x 8 square at (4, 4), into a 60 x 60 output.
class RadialShadowTest : public testing::Test {
protected:
    void SetUp() override {
        params = Defaults();
        SetPopup(params, kShadowType, 3);
        SetSlider(params, kDistance, 0);
        SetSlider(params, kSoftness, 0);
        SetSlider(params, kSamples, 1);
        SetSlider(params, kEase, 0);
        SetSlider(params, kOpacityStart, 100);
        SetSlider(params, kOpacityEnd, 100);
        SetPopup(params, kResolution, 5);
        SetColor(params, PF_Pixel{255, 40, 80, 120});
        MakeImages(8);
    }

    void MakeImages(int depth) {
        layer = HostImage(20, 20, depth);
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x) layer.Set(x, y, PF_PixelFloat{1, 1, 1, 1});
        output = HostImage(60, 60, depth);
    }

    void OnRenderThread(const std::function<void()> &body) { gltest::OnResourcedRenderThread(body); }

    // One Radial frame, planned by the real planner; adjust changes the plan before the pass.
    PF_Err Render(const std::function<void(RenderState &)> &adjust = {}) {
        PF_InData in = host.MakeInData();
        HostSuiteSet suites(&in);
        RenderState rs;
        pass_state::FillHostFields(rs, layer, output, in, suites, 3);
        EXPECT_EQ(BuildRadialPlan(rs, &in, rs.inputWorld, rs.outputWorld, params, &rs.preRender), PF_Err_NONE);
        if (adjust) adjust(rs);
        return CommandGuard([&] { return RenderRadialShadow(rs, suites, &in, nullptr); });
    }

    float Coverage(int x, int y) const { return output.Get(x, y).alpha; }

    Host host;
    ParamSnapshot params;
    HostImage layer;
    HostImage output;
};

}  // namespace

// "Distance" 400 makes the one sample's zoom exactly 2; the copy grows about the "Origin".
TEST_F(RadialShadowTest, ZoomsTheCopyAboutTheOrigin) {
    const struct {
        double distance, originX, originY;
        int left, top, right, bottom;  // the covered square in the output, right and bottom excluded
    } cases[] = {
        {0, 0, 0, 4, 4, 12, 12},     // zoom 1: the layer's own place
        {400, 0, 0, 8, 8, 24, 24},   // zoom 2 about the layer's corner
        {400, 10, 6, -2, 2, 14, 18}, // zoom 2 about (10, 6)
    };
    for (int depth : {8, 32}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << ", distance " << c.distance
                                            << ", origin " << c.originX << "," << c.originY);
            MakeImages(depth);
            SetSlider(params, kDistance, c.distance);
            SetOrigin(params, c.originX, c.originY);
            OnRenderThread([&] { ASSERT_EQ(Render(), PF_Err_NONE); });
            for (int y = 0; y < 60; ++y) {
                for (int x = 0; x < 60; ++x) {
                    // Pixels on the square's edge may be partly covered.
                    const bool inside = x > c.left && x < c.right - 1 && y > c.top && y < c.bottom - 1;
                    const bool outside = x < c.left - 1 || x > c.right || y < c.top - 1 || y > c.bottom;
                    if (inside) {
                        ASSERT_NEAR(Coverage(x, y), 1, 0.02) << x << "," << y;
                    }
                    if (outside) {
                        ASSERT_NEAR(Coverage(x, y), 0, 0.02) << x << "," << y;
                    }
                }
            }
            // The shadow colour under the coverage.
            const PF_PixelFloat p = output.Get(c.right - 3, c.bottom - 3);
            EXPECT_NEAR(p.red, 40 / 255.f, 0.005);
            EXPECT_NEAR(p.green, 80 / 255.f, 0.005);
            EXPECT_NEAR(p.blue, 120 / 255.f, 0.005);
        }
    }
}

// "Softness" 10 at zoom 1 gives a margin of 10 on every side; the blurred copy, moved back by
// the margin, stays centred on the square with its mass kept.
// "Resolution" changes only the number of taps: "Draft" blurs the same targets.
TEST_F(RadialShadowTest, BlurredCopyStaysOnTheLayerInsideItsMargin) {
    for (A_long resolution : {5, 1}) {
        SCOPED_TRACE(resolution);
        SetPopup(params, kResolution, resolution);
        SetSlider(params, kSoftness, 10);
        MakeImages(8);
        layer.World().origin_x = 10;
        layer.World().origin_y = 10;
        OnRenderThread([&] {
            ASSERT_EQ(Render([](RenderState &rs) {
                          ASSERT_EQ(rs.radialPadDouble, 20);
                          ASSERT_EQ(rs.samplePlans[0].softness, 10);
                      }),
                      PF_Err_NONE);
        });
        double mass = 0, sx = 0, sy = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 60; ++x) {
                const double c = Coverage(x, y);
                mass += c, sx += c * x, sy += c * y;
            }
        }
        // The square covers output pixels 14 to 21 in both directions.
        EXPECT_NEAR(sx / mass, 17.5, 0.3);
        EXPECT_NEAR(sy / mass, 17.5, 0.3);
        EXPECT_NEAR(mass, 64, 6);
        EXPECT_LT(Coverage(17, 17), 0.95);  // blurred
        EXPECT_GT(Coverage(17, 17), 0.5);
        EXPECT_NEAR(Coverage(45, 45), 0, 0.01);
    }
}

// Two samples of opacity 0.5 at one place screen to 0.75: the target is cleared only once.
TEST_F(RadialShadowTest, SamplesScreenIntoOneClearedTarget) {
    SetSlider(params, kSamples, 2);
    SetSlider(params, kOpacityStart, 50);
    SetSlider(params, kOpacityEnd, 50);
    OnRenderThread([&] { ASSERT_EQ(Render(), PF_Err_NONE); });
    EXPECT_NEAR(Coverage(8, 8), 0.75, 0.01);
    EXPECT_NEAR(Coverage(30, 30), 0, 0.01);
}

TEST_F(RadialShadowTest, OneShrinkDrawAndThreeDrawsPerSample) {
    for (int n : {1, 4}) {
        SetSlider(params, kSamples, n);
        GLuint primitives = 0;
        OnRenderThread([&] { primitives = gltest::CountPrimitives([&] { EXPECT_EQ(Render(), PF_Err_NONE); }); });
        // Each draw is a fan of two triangles.
        EXPECT_EQ(primitives, GLuint(2 * (1 + 3 * n))) << n;
    }
}

TEST_F(RadialShadowTest, SixteenBitFrameReturnsOutOfMemoryAndLeavesTheOutputClear) {
    MakeImages(16);
    OnRenderThread([&] { EXPECT_EQ(Render(), PF_Err_OUT_OF_MEMORY); });
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 60; x += 3) EXPECT_EQ(Coverage(x, y), 0.f) << x << "," << y;
    EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
}

TEST_F(RadialShadowTest, MissingSamplePlanIsInternalDamage) {
    OnRenderThread([&] {
        EXPECT_EQ(Render([](RenderState &rs) { rs.samples = 3; }), PF_Err_INTERNAL_STRUCT_DAMAGED);
    });
    EXPECT_EQ(Coverage(8, 8), 0.f);
    EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
}
