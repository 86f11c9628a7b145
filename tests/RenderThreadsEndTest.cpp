// Ending the render threads while another thread hands them frames: every frame call returns,
// whichever of the two comes first, and nothing is touched after it is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
