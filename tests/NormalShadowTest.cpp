// The Normal passes through the host and the built module, against a small CPU model of the
// plan's blur, placement and screen blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EffectMain.h"
#include "GLTestFixture.h"
#include "HostSuiteSet.h"
#include "NormalShadow.h"
#include "ParamSnapshot.h"
#include "PlanSnapshot.h"
#include "RenderFixture.h"
#include "RenderState.h"
#include "ShadowModel.h"
#include "ShadowPlan.h"

using namespace renderfixture;

namespace {

using namespace shadowmodel;

// The coverage the passes should leave, for the plan in rs over input alpha `src`.
Plane Model(const RenderState &rs, const Plane &src, int outW, int outH) {
    Plane acc(outW, outH);
    for (int i = 0; i < rs.samples; ++i) {
        const SamplePlan &sp = rs.samplePlans[size_t(i)];
        const LevelPlan &lp = rs.levelPlans[size_t(sp.level)];
        const float b = float(sp.softness > 1.0 ? sp.softness : 1.0);
        const int steps = int(std::max(std::ceil(double(b) * rs.resolutionScale), 1.0));
        const double strideH = float((1.0 / src.w) * double(float(double(b) / steps)));
        const double strideV = float((1.0 / lp.height) * double(float(double(b) / steps)));
        const double scaleW = float(lp.width) / float(src.w), scaleH = float(lp.height) / float(src.h);
        const Plane h = BlurW(src, false, lp.scaledWidth, lp.scaledHeight, scaleW, scaleH, steps, strideH, sp.opacity);
        const Plane v = BlurH(h, steps, strideV);
        const double tx = (sp.offsetX + rs.shadowOffsetX + rs.preRender.shiftX) * (2.0 / outW);
        const double ty = (sp.offsetY + rs.shadowOffsetY + rs.preRender.shiftY) * (2.0 / outH);
        Accumulate(acc, v, tx, ty, double(lp.width) / outW, double(lp.height) / outH);
    }
    return acc;
}

struct ModelCase {
    const char *why;
    short depth;
    const char *resolution;
    const char *softness;
    int x0, y0, x1, y1;  // the layer's opaque part
    float maxError;      // largest difference allowed at any pixel
};

// Allowed: 1.5 steps of 8 bits (the output's rounding), 0.001 in floats (the 16-bit target
// and the GPU's filter weights).
const ModelCase kModelCases[] = {
    {"8 bits", 8, "Resolution=Extreme", "Style/Softness=6", 16, 12, 32, 28, 0.006f},
    {"32 bits", 32, "Resolution=Extreme", "Style/Softness=6", 16, 12, 32, 28, 0.001f},
    // Levels smaller than their padded size, with blurs of several taps: strides and
    // placement follow the unscaled size.
    {"Draft", 32, "Resolution=Draft", "Style/Softness=30", 16, 12, 32, 28, 0.001f},
    {"Moderate", 8, "Resolution=Moderate", "Style/Softness=30", 16, 12, 32, 28, 0.006f},
    // Coverage up to the layer's edges: the blur reads nothing beyond them.
    {"alpha at the edges", 32, "Resolution=Extreme", "Style/Softness=6", 0, 0, 30, 40, 0.001f},
};

}  // namespace

// Layers whose every sample is known: one opaque rectangle. The model follows the plan the
// effect's own planner makes for the same parameters.
TEST(NormalShadow, OpaqueRectangleMatchesTheModel) {
    for (const ModelCase &c : kModelCases) {
        SCOPED_TRACE(c.why);
        ModuleHost m;
        m.Layer(Square(48, 40, c.x0, c.y0, c.x1, c.y1));
        m.Set({"Samples=4", c.resolution, "Source Opacity=0", "Style/Distance=12", c.softness,
               "Angle=120", "Opacity Start=60", "Opacity End=90"});
        const FrameResult frame = m.Frame(c.depth);
        ASSERT_EQ(frame.renderErr, PF_Err_NONE);
        const HostImage &out = frame.output;

        // The same plan, made here by the effect's planner from the same parameters.
        PF_InData in = m.host.MakeInData();
        HostSuiteSet suites(&in);
        ParamSnapshot snapshot{};
        ASSERT_EQ(TakeParamSnapshot(&in, snapshot), PF_Err_NONE);
        HostImage input(48, 40, c.depth);
        HostImage output(out.Width(), out.Height(), c.depth);
        RenderState rs;
        StartRenderState(rs, &in, &suites, &input.World(), &output.World(), 1, c.depth);
        ASSERT_EQ(BuildShadowPlan(rs, suites, snapshot), PF_Err_NONE);
        // The input's centre relative to the output's.
        rs.preRender.shiftX = frame.InputX() + 48 / 2.0 - out.Width() / 2.0;
        rs.preRender.shiftY = frame.InputY() + 40 / 2.0 - out.Height() / 2.0;

        Plane src(48, 40);
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x) src.at(x, y) = 1.f;
        const Plane want = Model(rs, src, out.Width(), out.Height());

        float worst = 0, peak = 0;
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) {
                const PF_PixelFloat p = out.Get(x, y);
                ASSERT_FALSE(std::isnan(p.alpha)) << x << "," << y;
                worst = std::max(worst, std::fabs(p.alpha - want.Fetch(x, y, false)));
                peak = std::max(peak, p.alpha);
                EXPECT_EQ(p.red, 0.f);  // the default shadow colour, black
            }
        EXPECT_LT(worst, c.maxError) << "peak " << peak;
        EXPECT_GT(peak, 0.5f);  // the model compared something
    }
}

// Two samples that each put coverage 0.5 on a pixel screen to 0.75, whatever their order.
TEST(NormalShadow, TwoHalfSamplesScreenToThreeQuarters) {
    ModuleHost m;
    m.Layer(Square(64, 64, 0, 0, 64, 64, 0.5f));
    m.Set({"Samples=2", "Source Opacity=0", "Style/Distance=0", "Style/Softness=0", "Opacity Start=100",
           "Opacity End=100"});
    for (short depth : {8, 32}) {
        const FrameResult frame = m.Frame(depth);
        ASSERT_EQ(frame.renderErr, PF_Err_NONE);
        const PF_PixelFloat centre = frame.output.Get(frame.InputX() + 32, frame.InputY() + 32);
        EXPECT_NEAR(centre.alpha, 0.75f, 2.f / 255) << depth;
    }
}

// A plan whose counts outrun its arrays ends the frame as internal damage, never reading past
// their ends; nothing the pass made is left behind.
TEST(NormalShadow, CountsBeyondThePlanAreInternalDamage) {
    struct Row {
        const char *why;
        void (*breakPlan)(RenderState &);
    };
    const Row rows[] = {
        {"three samples on two sample plans", [](RenderState &rs) { rs.samples = 3; }},
        {"three levels on two level plans", [](RenderState &rs) { rs.levels = 3; }},
        {"a sample on the level one past the last", [](RenderState &rs) { rs.samplePlans[1].level = rs.levels; }},
    };
    Host host;
    ParamSnapshot params = plan_snapshot::Defaults();
    plan_snapshot::SetSlider(params, kSamples, 2);
    HostImage layer = Square(20, 20, 4, 4, 12, 12);
    HostImage output(40, 40, 8);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        gltest::OnResourcedRenderThread([&] {
            PF_InData in = host.MakeInData();
            HostSuiteSet suites(&in);
            RenderState rs;
            StartRenderState(rs, &in, &suites, &layer.World(), &output.World(), 1, layer.BitDepth());
            ASSERT_EQ(BuildShadowPlan(rs, suites, params), PF_Err_NONE);
            ASSERT_EQ(rs.samplePlans.size(), 2u);
            ASSERT_EQ(rs.levelPlans.size(), 2u);
            row.breakPlan(rs);
            EXPECT_EQ(CommandGuard([&] { return RenderNormalShadow(rs, suites, &in, nullptr); }),
                      PF_Err_INTERNAL_STRUCT_DAMAGED);
        });
        EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
    }
}
