// Render threads that end or cannot start while frames are handed to them: every frame call
// returns or raises only when nothing it posted still uses its records.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "RenderFixture.h"
#include "host/Host.h"
#include "host/RenderRoad.h"

TEST(RenderThreadsEnd, WhileFramesAreHandedOut) {
    Host host;
    RenderRoad &road = host.Get<RenderRoad>();
    std::atomic<bool> done{false};
    std::thread ender([&] {
        while (!done) road.EndRenderThreads();
    });
    // No frames: each call still starts its threads and waits for them.
    for (int i = 0; i < 3000; ++i) EXPECT_TRUE(road.RenderFrames(0, 4).empty());
    done = true;
    ender.join();
}

// A render thread the system refuses midway: the call raises the refusal, but only once the
// frames already handed to the threads that did start are done with the call's own records.
TEST(RenderThreadsEnd, ARefusedThreadRaisesAfterTheFramesAlreadyHandedOut) {
    renderfixture::ModuleHost m;
    m.Layer(renderfixture::Square(24, 24, 6, 6, 18, 18));
    RenderRoad &road = m.host.Get<RenderRoad>();
    m.host.Fault().Fail("render_thread", PF_Err_OUT_OF_MEMORY, 3, 1);  // the third thread
    std::atomic<int> rendered{0};
    road.ObserveFrames([&](const FrameResult &) { ++rendered; });
    EXPECT_THROW(road.RenderFrames(24, 4), std::system_error);
    const int seen = rendered.load();
    EXPECT_EQ(seen, 24) << "the two threads that started render every frame before the call ends";
    road.ObserveFrames({});
    // The refusal was for one start: the next call has its four threads.
    for (const FrameResult &frame : road.RenderFrames(4, 4)) EXPECT_EQ(frame.renderErr, PF_Err_NONE);
    EXPECT_EQ(road.RenderThreadCount(), 4);
}
