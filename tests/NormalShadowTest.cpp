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
#include "PassState.h"
#include "PlanSnapshot.h"
#include "RenderFixture.h"
#include "RenderState.h"
#include "ShadowPlan.h"

using namespace renderfixture;

namespace {

struct Plane {
    int w, h;
    std::vector<float> v;
    Plane(int w, int h) : w(w), h(h), v(size_t(w) * size_t(h), 0.f) {}
    float &at(int x, int y) { return v[size_t(y) * w + x]; }
    float Fetch(int x, int y, bool mirror) const {
        if (mirror) {
            auto m = [](int i, int n) {
                i = ((i % (2 * n)) + 2 * n) % (2 * n);
                return i < n ? i : 2 * n - 1 - i;
            };
            x = m(x, w), y = m(y, h);
        } else if (x < 0 || y < 0 || x >= w || y >= h) {
            return 0.f;
        }
        return v[size_t(y) * w + x];
    }
    // GL's linear filtering at normalised coordinates.
    float Sample(double u, double s, bool mirror) const {
        const double x = u * w - 0.5, y = s * h - 0.5;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        const double top = Fetch(x0, y0, mirror) * (1 - fx) + Fetch(x0 + 1, y0, mirror) * fx;
        const double bottom = Fetch(x0, y0 + 1, mirror) * (1 - fx) + Fetch(x0 + 1, y0 + 1, mirror) * fx;
        return float(top * (1 - fy) + bottom * fy);
    }
};

double Weight(int k, int steps) {
    const double x = double(k) / steps;
    return std::exp(-0.5 * x * x / 0.06);
}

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
        double norm = 0;
        for (int k = -steps; k <= steps; ++k) norm += Weight(k, steps);

        Plane h(lp.scaledWidth, lp.scaledHeight), v(lp.scaledWidth, lp.scaledHeight);
        for (int y = 0; y < h.h; ++y)
            for (int x = 0; x < h.w; ++x) {
                const double qx = ((x + .5) / h.w - .5) * scaleW + .5, qy = ((y + .5) / h.h - .5) * scaleH + .5;
                double sum = 0;
                for (int k = -steps; k <= steps; ++k) sum += Weight(k, steps) * src.Sample(qx + k * strideH, qy, false);
                h.at(x, y) = float(sum / norm * sp.opacity);
            }
        for (int y = 0; y < v.h; ++y)
            for (int x = 0; x < v.w; ++x) {
                double sum = 0;
                for (int k = -steps; k <= steps; ++k)
                    sum += Weight(k, steps) * h.Sample((x + .5) / v.w, (y + .5) / v.h + k * strideV, true);
                v.at(x, y) = float(sum / norm);
            }
        const double tx = (sp.offsetX + rs.shadowOffsetX + rs.preRender.shiftX) * (2.0 / outW);
        const double ty = (sp.offsetY + rs.shadowOffsetY + rs.preRender.shiftY) * (2.0 / outH);
        const double sx = double(lp.width) / outW, sy = double(lp.height) / outH;
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) {
                const double u = (((x + .5) / outW * 2 - 1 - tx) / sx + 1) / 2;
                const double s = (((y + .5) / outH * 2 - 1 - ty) / sy + 1) / 2;
                if (u < 0 || u > 1 || s < 0 || s > 1) continue;
                const float c = v.Sample(u, s, true);
                acc.at(x, y) = acc.at(x, y) + c - acc.at(x, y) * c;
            }
    }
    return acc;
}

struct DepthCase {
    short depth;
    float maxError;  // largest difference allowed at any pixel
};

}  // namespace

// A layer whose every sample is known: one opaque square. The model follows the plan the
// effect's own planner makes for the same parameters. Allowed: 1.5 steps of 8 bits (the
// output's rounding), 0.001 in floats (the 16-bit target and the GPU's filter weights).
TEST(NormalShadow, OpaqueSquareMatchesTheModelAtBothDepths) {
    for (const DepthCase c : {DepthCase{8, 0.006f}, DepthCase{32, 0.001f}}) {
        SCOPED_TRACE(c.depth);
        ModuleHost m;
        m.Layer(Square(48, 40, 16, 12, 32, 28));
        m.Set({"Samples=4", "Resolution=Extreme", "Source Opacity=0", "Style/Distance=12", "Style/Softness=6",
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
        rs.inputWorld = &input.World();
        rs.outputWorld = &output.World();
        rs.inData = &in;
        rs.shadowType = 1;
        ASSERT_EQ(BuildShadowPlan(rs, suites, snapshot), PF_Err_NONE);
        // The input's centre relative to the output's.
        rs.preRender.shiftX = frame.InputX() + 48 / 2.0 - out.Width() / 2.0;
        rs.preRender.shiftY = frame.InputY() + 40 / 2.0 - out.Height() / 2.0;

        Plane src(48, 40);
        for (int y = 12; y < 28; ++y)
            for (int x = 16; x < 32; ++x) src.at(x, y) = 1.f;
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
            pass_state::FillHostFields(rs, layer, output, in, suites, 1);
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
