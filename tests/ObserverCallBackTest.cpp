// A frame observer that calls back into the render road (ending its threads, or rendering) is
// refused at once with a clear error, which reaches the caller of the frame call; the road
// renders as before afterwards and nothing is left behind.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "host/RenderRoad.h"

using namespace renderfixture;

namespace {

struct RoadCall {
    const char *why;
    std::function<void(RenderRoad &)> call;
};

// What the observer does.
const RoadCall kCallBacks[] = {
    {"ending the render threads", [](RenderRoad &road) { road.EndRenderThreads(); }},
    {"rendering a frame", [](RenderRoad &road) { road.RenderFrame(); }},
    {"rendering frames on two threads", [](RenderRoad &road) { road.RenderFrames(2, 2); }},
    {"rendering on the observer's own thread", [](RenderRoad &road) { road.RenderOnThisThread({}); }},
};

// The frame call whose observer does it.
const RoadCall kFrameCalls[] = {
    {"frames on the road's render threads", [](RenderRoad &road) { road.RenderFrames(4, 2); }},
    {"a frame on the caller's thread", [](RenderRoad &road) { road.RenderOnThisThread({}); }},
};

// The text of the std::logic_error that call raised; empty when it raised none.
std::string Refusal(const std::function<void()> &call) {
    try {
        call();
    } catch (const std::logic_error &e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ObserverCallBack, IsRefusedAndTheRoadRendersAfterwards) {
    ModuleHost m;
    m.Layer(Square(24, 20, 6, 5, 18, 15));
    m.Set({"Samples=2", "Style/Softness=2"});
    RenderRoad &road = m.host.Get<RenderRoad>();
    for (const RoadCall &frames : kFrameCalls) {
        for (const RoadCall &back : kCallBacks) {
            SCOPED_TRACE(std::string(frames.why) + ", the observer " + back.why);
            road.ObserveFrames([&](const FrameResult &) { back.call(road); });
            EXPECT_NE(Refusal([&] { frames.call(road); }).find("an observer may not call back into the render road"),
                      std::string::npos);
            road.ObserveFrames({});

            for (const FrameResult &frame : road.RenderFrames(4, 2)) {
                EXPECT_EQ(frame.renderErr, PF_Err_NONE);
                EXPECT_TRUE(frame.outputCheckedOut);
            }
            EXPECT_EQ(road.RenderThreadCount(), 2);
        }
    }
    road.EndRenderThreads();
    EXPECT_EQ(road.RenderThreadCount(), 0);
    ASSERT_EQ(m.host.Get<GlobalLifecycle>().Setdown(), PF_Err_NONE);
    const std::vector<std::string> leaks = m.host.Leaks();
    EXPECT_TRUE(leaks.empty()) << leaks.front();
}
