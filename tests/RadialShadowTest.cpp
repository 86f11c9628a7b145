// The Radial shadow passes on real OpenGL: zoomed copies of the layer's alpha at their
// planned place, the margin around the blurred copy, accumulation and failures.
#include <gtest/gtest.h>

#include "GLTestFixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>

#include "EffectMain.h"
#include "GlobalData.h"
#include "HostSuiteSet.h"
#include "PlanSnapshot.h"
#include "RadialPlan.h"
#include "RadialShadow.h"
#include "RenderState.h"
#include "ShadowModel.h"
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

    // The layer's opaque part is [x0, x1) x [y0, y1).
    void MakeImages(int depth, int x0 = 4, int y0 = 4, int x1 = 12, int y1 = 12) {
        MakeClearImages(depth, 20, 20, 60, 60);
        MakeOpaque(x0, y0, x1, y1);
    }
    // A clear w x h layer into an outW x outH output.
    void MakeClearImages(int depth, int w, int h, int outW, int outH) {
        layer = HostImage(w, h, depth);
        output = HostImage(outW, outH, depth);
    }
    void MakeOpaque(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) layer.Set(x, y, PF_PixelFloat{1, 1, 1, 1});
    }

    void OnRenderThread(const std::function<void()> &body) { gltest::OnResourcedRenderThread(body); }

    // One Radial frame, planned by the real planner; adjust changes the plan before the pass.
    PF_Err Render(const std::function<void(RenderState &)> &adjust = {}) {
        PF_InData in = host.MakeInData();
        HostSuiteSet suites(&in);
        RenderState rs;
        shadowmodel::StartRenderState(rs, &in, &suites, &layer.World(), &output.World(), 3, layer.BitDepth());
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
// A bar wider than it is high shows the copy the right way round, not transposed.
TEST_F(RadialShadowTest, ZoomsTheCopyAboutTheOrigin) {
    const struct {
        double distance, originX, originY;
        int x0, y0, x1, y1;             // the layer's opaque part
        int left, top, right, bottom;  // the covered part of the output, right and bottom excluded
    } cases[] = {
        {0, 0, 0, 4, 4, 12, 12, 4, 4, 12, 12},      // zoom 1: the layer's own place
        {400, 0, 0, 4, 4, 12, 12, 8, 8, 24, 24},    // zoom 2 about the layer's corner
        {400, 10, 6, 4, 4, 12, 12, -2, 2, 14, 18},  // zoom 2 about (10, 6)
        {0, 0, 0, 2, 3, 17, 7, 2, 3, 17, 7},        // a bar at zoom 1
        {400, 0, 0, 2, 3, 17, 7, 4, 6, 34, 14},     // the bar at zoom 2
    };
    for (int depth : {8, 32}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << ", distance " << c.distance
                                            << ", origin " << c.originX << "," << c.originY << ", layer "
                                            << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1);
            MakeImages(depth, c.x0, c.y0, c.x1, c.y1);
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

// The coverage the passes should leave for the plan in rs over the layer's alpha src: the
// shrunken copy, its two blurs at the padded size, each sample zoomed and moved.
shadowmodel::Plane RadialModel(const RenderState &rs, const shadowmodel::Plane &src, int outW, int outH) {
    using namespace shadowmodel;
    const int d = rs.radialPadDouble, pw = src.w + d, ph = src.h + d;
    Plane shrink(src.w, src.h);
    Accumulate(shrink, src, 0, 0, float(src.w) / float(pw), float(src.h) / float(ph), false);
    const double a = float(pw) / float(outW), b = float(ph) / float(outH);
    Plane acc(outW, outH);
    for (int i = 0; i < rs.samples; ++i) {
        const SamplePlan &sp = rs.samplePlans[size_t(i)];
        const double h = sp.softness;
        const int steps = int(std::max(std::ceil(h * rs.resolutionScale), 1.0));
        const Plane across =
            BlurW(shrink, true, pw, ph, 1, 1, steps, float((1.0 / pw) * (h / steps)), float(sp.opacity));
        const Plane down = BlurH(across, steps, float((1.0 / ph) * (h / steps)));
        const double z = float(sp.zoom);
        const double tx = float(sp.translateX * (2.0 / outW)), ty = float(sp.translateY * (2.0 / outH));
        Accumulate(acc, down, z * a - 1 + tx, z * b - 1 + ty, z * a, z * b);
    }
    return acc;
}

// Soft samples of a shape that is not symmetric, zoomed about an "Origin" inside the layer:
// the coverage follows the model at "Extreme" and at "Draft".
TEST_F(RadialShadowTest, SoftZoomedSamplesMatchTheModel) {
    struct Shape {
        const char *why;
        int w, h, outW, outH;
        PF_LRect opaque[2];
        double originX, originY;
    };
    const Shape shapes[] = {
        {"an L in a square layer", 20, 20, 60, 60, {{3, 4, 15, 9}, {3, 9, 7, 16}}, 6, 9},
        // The horizontal blur's taps are spaced over the padded width, the vertical one's over
        // the padded height: a square layer cannot tell the two apart.
        {"a wide layer", 64, 8, 120, 40, {{4, 2, 40, 6}, {40, 1, 52, 8}}, 30, 4},
    };
    SetSlider(params, kSoftness, 8);
    SetSlider(params, kSamples, 3);
    SetSlider(params, kDistance, 60);
    SetSlider(params, kOpacityEnd, 50);
    for (const Shape &shape : shapes) {
        SetOrigin(params, shape.originX, shape.originY);
        for (A_long resolution : {5, 1}) {
            SCOPED_TRACE(testing::Message() << shape.why << ", resolution " << resolution);
            SetPopup(params, kResolution, resolution);
            MakeClearImages(32, shape.w, shape.h, shape.outW, shape.outH);
            for (const PF_LRect &r : shape.opaque) MakeOpaque(r.left, r.top, r.right, r.bottom);
            shadowmodel::Plane src(shape.w, shape.h);
            for (int y = 0; y < shape.h; ++y)
                for (int x = 0; x < shape.w; ++x) src.at(x, y) = layer.Get(x, y).alpha;
            RenderState plan;
            OnRenderThread([&] {
                ASSERT_EQ(Render([&](RenderState &rs) { shadowmodel::CopyPlan(plan, rs); }), PF_Err_NONE);
            });
            ASSERT_GT(plan.radialPadDouble, 0);
            const shadowmodel::Plane want = RadialModel(plan, src, shape.outW, shape.outH);
            float worst = 0, peak = 0;
            for (int y = 0; y < shape.outH; ++y)
                for (int x = 0; x < shape.outW; ++x) {
                    worst = std::max(worst, std::fabs(Coverage(x, y) - want.Fetch(x, y, false)));
                    peak = std::max(peak, Coverage(x, y));
                }
            EXPECT_LT(worst, 0.002f);
            EXPECT_GT(peak, 0.3f);  // the model compared something
        }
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
