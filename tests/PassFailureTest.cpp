// The shadow passes when a step of theirs fails: a target that OpenGL cannot make (wider
// than GL_MAX_TEXTURE_SIZE), or the host refusing the upload's or the read-back's buffer or
// iteration. Each row gives the pass's result, whether it drew, and the output is left as the
// caller had it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "EffectMain.h"
#include "GLTestFixture.h"
#include "HostSuiteSet.h"
#include "InnerShadow.h"
#include "NormalShadow.h"
#include "PlanSnapshot.h"
#include "RadialPlan.h"
#include "RadialShadow.h"
#include "RenderState.h"
#include "ShadowModel.h"
#include "ShadowPlan.h"
#include "host/Host.h"
#include "host/HostImage.h"

using namespace plan_snapshot;

namespace {

enum class Target { None, Level, Accumulation };

struct Case {
    const char *why;
    A_long shadowType;  // 1 Normal, 2 Inner, 3 Radial
    Target failing;     // a target made too wide
    const char *fault;  // or a host service that fails once, on its nth call, with code 37
    int nth;
    PF_Err result;
    bool draws;
    size_t badPairs;  // "Framebuffer bad." once per incomplete pair
};

const Case kCases[] = {
    {"Normal level target", 1, Target::Level, nullptr, 0, PF_Err_OUT_OF_MEMORY, false, 2},
    {"Normal accumulation target", 1, Target::Accumulation, nullptr, 0, PF_Err_OUT_OF_MEMORY, false, 1},
    {"Radial blur pair", 3, Target::Level, nullptr, 0, PF_Err_OUT_OF_MEMORY, false, 2},
    {"Radial accumulation target", 3, Target::Accumulation, nullptr, 0, PF_Err_OUT_OF_MEMORY, false, 1},
    // The upload's iterate fails after the texture was made: still a failed upload.
    {"Normal upload iterate", 1, Target::None, "iterate", 1, PF_Err_OUT_OF_MEMORY, false, 0},
    {"Radial upload iterate", 3, Target::None, "iterate", 1, PF_Err_OUT_OF_MEMORY, false, 0},
    {"Inner upload iterate", 2, Target::None, "iterate", 1, PF_Err_OUT_OF_MEMORY, false, 0},
    {"Normal upload buffer", 1, Target::None, "host_new_handle", 1, PF_Err_OUT_OF_MEMORY, false, 0},
    {"Radial upload buffer", 3, Target::None, "host_new_handle", 1, PF_Err_OUT_OF_MEMORY, false, 0},
    // The read-back: its own code, after the draws.
    {"Normal read-back buffer", 1, Target::None, "host_new_handle", 2, PF_Err_OUT_OF_MEMORY, true, 0},
    {"Radial read-back buffer", 3, Target::None, "host_new_handle", 2, PF_Err_OUT_OF_MEMORY, true, 0},
    {"Inner read-back buffer", 2, Target::None, "host_new_handle", 2, PF_Err_OUT_OF_MEMORY, true, 0},
    {"Normal read-back iterate", 1, Target::None, "iterate", 2, 37, true, 0},
    {"Radial read-back iterate", 3, Target::None, "iterate", 2, 37, true, 0},
    {"Inner read-back iterate", 2, Target::None, "iterate", 2, 37, true, 0},
};

const PF_PixelFloat kMarker{0.5f, 0.25f, 0.75f, 1.f};

TEST(PassFailure, FailedStepGivesItsResultAndLeavesTheOutput) {
    gltest::OnResourcedRenderThread([&] {
        for (const Case &c : kCases) {
            SCOPED_TRACE(c.why);
            Host host;
            ParamSnapshot params = Defaults();
            SetPopup(params, kShadowType, c.shadowType);
            SetSlider(params, kSamples, 2);
            SetSlider(params, kSoftness, 4);
            HostImage layer(16, 12, 8);
            for (int y = 2; y < 10; ++y)
                for (int x = 3; x < 12; ++x) layer.Set(x, y, {1, 1, 1, 1});
            const int tooWide = gltest::Integer(GL_MAX_TEXTURE_SIZE) + 1;
            HostImage output(c.failing == Target::Accumulation ? tooWide : c.shadowType == 2 ? 16 : 40,
                             c.shadowType == 2 ? 12 : 30, 8);
            output.Fill(kMarker);
            const HostImage before = output;
            {  // the render's suites are given back before the leaks are counted
                DebugLogScope log;
                tbwin32::TakeDebuggerOutput();
                PF_InData in = host.MakeInData();
                HostSuiteSet suites(&in);
                RenderState rs;
                shadowmodel::StartRenderState(rs, &in, &suites, &layer.World(), &output.World(), c.shadowType, 8);
                std::function<PF_Err()> pass;
                if (c.shadowType == 3) {
                    ASSERT_EQ(BuildRadialPlan(rs, &in, rs.inputWorld, rs.outputWorld, params, &rs.preRender),
                              PF_Err_NONE);
                    if (c.failing == Target::Level) rs.radialPadDouble = tooWide;
                    pass = [&] { return RenderRadialShadow(rs, suites, &in, nullptr); };
                } else {
                    ASSERT_EQ(BuildShadowPlan(rs, suites, params), PF_Err_NONE);
                    if (c.failing == Target::Level) rs.levelPlans.back().scaledWidth = tooWide;
                    pass = [&] {
                        return c.shadowType == 1 ? RenderNormalShadow(rs, suites, &in, nullptr)
                                                 : RenderInnerShadow(rs, suites, &in, nullptr);
                    };
                }
                if (c.fault) host.Fault().Fail(c.fault, 37, c.nth, 1);
                PF_Err err = PF_Err_NONE;
                const GLuint primitives = gltest::CountPrimitives([&] { err = CommandGuard(pass); });
                while (glGetError() != GL_NO_ERROR) {
                }
                EXPECT_EQ(err, c.result);
                EXPECT_EQ(primitives > 0, c.draws) << primitives;
                EXPECT_EQ(tbwin32::TakeDebuggerOutput(), std::vector<std::string>(c.badPairs, "Framebuffer bad.\n"));
                for (int y = 0; y < output.Height(); ++y)
                    for (int x = 0; x < output.Width(); x += 7)
                        ASSERT_EQ(output.Get(x, y).alpha, before.Get(x, y).alpha) << x << "," << y;
            }
            EXPECT_TRUE(host.Leaks().empty()) << host.Leaks()[0];
        }
    });
}

}  // namespace
