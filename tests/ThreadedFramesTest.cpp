// Many frames on several host render threads draw the same pixels as on one, and nothing of
// the effect's stays behind when the threads end.
#include <gtest/gtest.h>

#include <cmath>

#include "RenderFixture.h"
#include "win32/StandIn.h"

using namespace renderfixture;

TEST(ThreadedFrames, SixtyFourFramesOnEightThreadsMatchOneThreadAndLeaveNothing) {
    const int contextsBefore = tbwin32::LiveContextCount();
    const int windowsBefore = tbwin32::LiveWindowCount();
    {
        ModuleHost m;
        m.Layer(Square(40, 30, 8, 6, 30, 24));
        m.Set({"Samples=6", "Style/Distance=12", "Style/Softness=5", "Color=#3366CC"});
        RenderRoad &road = m.host.Get<RenderRoad>();
        const std::vector<FrameResult> one = road.RenderFrames(1, 1);
        const std::vector<FrameResult> many = road.RenderFrames(64, 8);
        EXPECT_EQ(road.RenderThreadCount(), 8);
        const HostImage &want = one[0].output;
        for (const FrameResult &frame : many) {
            ASSERT_EQ(frame.renderErr, PF_Err_NONE);
            ASSERT_EQ(frame.output.Width(), want.Width());
            ASSERT_EQ(frame.output.Height(), want.Height());
            float worst = 0;
            for (int y = 0; y < want.Height(); ++y)
                for (int x = 0; x < want.Width(); ++x) {
                    const PF_PixelFloat a = frame.output.Get(x, y), b = want.Get(x, y);
                    worst = std::max({worst, std::fabs(a.alpha - b.alpha), std::fabs(a.red - b.red),
                                      std::fabs(a.green - b.green), std::fabs(a.blue - b.blue)});
                }
            EXPECT_LE(worst, 1.f / 255);
        }
        road.EndRenderThreads();
        // Each thread destroyed its context and window as it ended; the global one remains.
        EXPECT_EQ(tbwin32::LiveContextCount(), contextsBefore + 1);
        EXPECT_EQ(tbwin32::LiveWindowCount(), windowsBefore + 1);
        m.host.Get<GlobalLifecycle>().Setdown();
        const std::vector<std::string> leaks = m.host.Leaks();
        EXPECT_TRUE(leaks.empty()) << leaks.front();
    }
    EXPECT_EQ(tbwin32::LiveContextCount(), contextsBefore);
    EXPECT_EQ(tbwin32::LiveWindowCount(), windowsBefore);
}
