// The Normal and Radial passes when OpenGL cannot make one of their targets (wider than
// GL_MAX_TEXTURE_SIZE): out of memory, nothing drawn, the output left as the caller had it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "EffectMain.h"
#include "GLTestFixture.h"
#include "HostSuiteSet.h"
#include "NormalShadow.h"
#include "PlanSnapshot.h"
#include "RadialPlan.h"
#include "RadialShadow.h"
#include "RenderState.h"
#include "ShadowPlan.h"
#include "host/Host.h"
#include "host/HostImage.h"

using namespace plan_snapshot;

namespace {

// Pushes one render target past OpenGL's size limit and checks how the shadow pass gives up. Each
// row of kCases picks a shadow type and the target to break; the matching planner fills a
// RenderState, and the pass then runs from it under CommandGuard on the render thread. An
// accumulation target is broken through the output's width before planning, a level target by
// overwriting the finished plan. Error code, primitive count, debug text, output and host leaks
// are checked afterwards.
enum class Target { Level, Accumulation };

struct Case {
    const char *why;
    A_long shadowType;  // 1 Normal, 3 Radial
    Target failing;
    size_t badPairs;  // "Framebuffer bad." once per incomplete pair
};

const Case kCases[] = {
    {"Normal level target", 1, Target::Level, 2},
    {"Normal accumulation target", 1, Target::Accumulation, 1},
    {"Radial blur pair", 3, Target::Level, 2},
    {"Radial accumulation target", 3, Target::Accumulation, 1},
};

// Alpha is 1, so an output cleared to transparent would show up in the alpha comparison.
const PF_PixelFloat kMarker{0.5f, 0.25f, 0.75f, 1.f};

TEST(PassTargetFailure, TargetThatCannotBeMadeIsOutOfMemoryAndDrawsNothing) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.why);
        Host host;
        ParamSnapshot params = Defaults();
        SetPopup(params, kShadowType, c.shadowType);
        SetSlider(params, kSamples, 2);
        SetSlider(params, kSoftness, 4);
        HostImage layer(16, 12, 8);
        layer.Fill({1, 1, 1, 1});
        gltest::OnResourcedRenderThread([&] {
            // Reading the limit needs a current OpenGL context, hence inside the render-thread
            // callback.
            const int tooWide = gltest::Integer(GL_MAX_TEXTURE_SIZE) + 1;
            // Two rows keep the oversized image small: with a limit of 16384 it is 16385 by 2.
            HostImage output(c.failing == Target::Accumulation ? tooWide : 40, 2, 8);
            output.Fill(kMarker);
            const HostImage before = output;
            DebugLogScope log;
            // Discards earlier debug text, so that only this pass's messages are counted.
            tbwin32::TakeDebuggerOutput();
            PF_InData in = host.MakeInData();
            HostSuiteSet suites(&in);
            RenderState rs;
            rs.inputWorld = &layer.World();
            rs.outputWorld = &output.World();
            rs.inData = &in;
            rs.suites = &suites;
            rs.bitDepth = 8;
            rs.shadowType = c.shadowType;
            std::function<PF_Err()> pass;
            if (c.shadowType == 1) {
                ASSERT_EQ(BuildShadowPlan(rs, suites, params), PF_Err_NONE);
                // Must follow planning, which fills levelPlans; the rest of the plan stays valid,
                // so only this target fails.
                if (c.failing == Target::Level) rs.levelPlans.back().scaledWidth = tooWide;
                pass = [&] { return RenderNormalShadow(rs, suites, &in, nullptr); };
            } else {
                ASSERT_EQ(BuildRadialPlan(rs, &in, rs.inputWorld, rs.outputWorld, params, &rs.preRender),
                          PF_Err_NONE);
                if (c.failing == Target::Level) rs.radialPadDouble = tooWide;
                pass = [&] { return RenderRadialShadow(rs, suites, &in, nullptr); };
            }
            PF_Err err = PF_Err_NONE;
            const GLuint primitives = gltest::CountPrimitives([&] { err = CommandGuard(pass); });
            // OpenGL hands out one stored error per call; draining them keeps this failure from
            // showing up in the next case.
            while (glGetError() != GL_NO_ERROR) {
            }
            EXPECT_EQ(err, PF_Err_OUT_OF_MEMORY);
            EXPECT_EQ(primitives, 0u);
            // Compares the whole list, so both a missing and an extra message fail: a level row
            // expects exactly two, an accumulation row one.
            EXPECT_EQ(tbwin32::TakeDebuggerOutput(), std::vector<std::string>(c.badPairs, "Framebuffer bad.\n"));
            for (int y = 0; y < output.Height(); ++y)
                for (int x = 0; x < output.Width(); x += 7)
                    ASSERT_EQ(output.Get(x, y).alpha, before.Get(x, y).alpha) << x << "," << y;
        });
        // Checked outside the callback, once the suites have gone out of scope. A failed ASSERT in
        // there leaves only the callback, so this line and the remaining cases still run.
        EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
    }
}

}  // namespace
