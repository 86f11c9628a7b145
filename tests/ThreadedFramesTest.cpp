// Frames rendered at once on eight host render threads, each with its own shadow type, depth
// and time, and a texture layer: every frame holds exactly the bytes of the same frame drawn
// on one thread (the same driver draws the same fragments), no render answers an error, the
// host gets back all it lent, and no thread's context keeps more GL objects from frame to
// frame. TB2_STRESS_FRAMES sets the frames per thread (scripts/stress runs a long form).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GLObjectCensus.h"
#include "ParamPositions.h"
#include "RenderFixture.h"
#include "win32/StandIn.h"

using namespace renderfixture;

namespace {

constexpr int kThreads = 8;
// Small frames of many samples: many draws, each binding its textures, while the other
// threads' contexts draw too; enough to meet Mesa 22.3's llvmpipe race in most runs.
constexpr int kFramesPerThread = 48;

struct Variant {
    const char *shadowType;
    short depth;
    A_long time;  // at 30 per second
};

// Every shadow type at both depths, each at its own time.
const Variant kVariants[] = {
    {"Normal", 8, 0}, {"Inner", 32, 10}, {"Radial", 8, 20},
    {"Normal", 32, 30}, {"Inner", 8, 40}, {"Radial", 32, 50},
};

int FramesPerThread() {
    const char *text = std::getenv("TB2_STRESS_FRAMES");
    return text && std::atoi(text) > 0 ? std::atoi(text) : kFramesPerThread;
}

// A texture with detail everywhere, so that its compositing shows in every pixel.
HostImage Stripes(int w, int h) {
    HostImage image(w, h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.Set(x, y, PF_PixelFloat{1.f, (x % 7) / 6.f, (y % 5) / 4.f, .5f});
    return image;
}

}  // namespace

TEST(ThreadedFrames, MixedFramesOnEightThreadsMatchOneThreadAndLeaveNothing) {
    const int contextsBefore = tbwin32::LiveContextCount();
    const int windowsBefore = tbwin32::LiveWindowCount();
    {
        ModuleHost m;
        m.Layer(Square(40, 30, 8, 6, 30, 24));
        m.Texture(Stripes(40, 30));
        m.Set({"Samples=64", "Style/Softness=6", "Color=#3366CC"});
        // "Style/Distance" keyframed, so that each frame's time matters.
        ParamStore &store = m.host.Get<ParamStore>();
        PF_ParamDefUnion near = store.Definition(kDistance).u, far = near;
        near.fs_d.value = 6;
        far.fs_d.value = 18;
        ASSERT_EQ(store.AddKeyframe(kDistance, 0, 30, near), PF_Err_NONE);
        ASSERT_EQ(store.AddKeyframe(kDistance, 60, 30, far), PF_Err_NONE);

        const ParamValueParser parser(store);
        std::vector<FrameOptions> variants;
        for (const Variant &v : kVariants) {
            FrameOptions o;
            o.bitDepth = v.depth;
            o.settings.time = v.time;
            const ParamValueParser::Assignment type = parser.Parse("Shadow Type", v.shadowType);
            o.settings.values[type.position] = type.value;
            variants.push_back(o);
        }

        // What each render thread's context holds after each of its frames.
        std::mutex censusMutex;
        std::map<std::thread::id, std::vector<glcensus::Census>> censuses;
        RenderRoad &road = m.host.Get<RenderRoad>();
        road.ObserveFrames([&](const FrameResult &) {
            EXPECT_NE(wglGetCurrentContext(), nullptr) << "the effect leaves its context current";
            glcensus::Census census = glcensus::Take();
            std::lock_guard<std::mutex> lock(censusMutex);
            censuses[std::this_thread::get_id()].push_back(std::move(census));
        });

        const std::vector<FrameResult> want = road.RenderFrames(variants, 1);
        std::vector<FrameOptions> frames;
        for (int i = 0; i < kThreads * FramesPerThread(); ++i) frames.push_back(variants[size_t(i) % variants.size()]);
        const std::vector<FrameResult> got = road.RenderFrames(frames, kThreads);
        road.ObserveFrames(nullptr);
        EXPECT_EQ(road.RenderThreadCount(), kThreads);

        for (size_t v = 0; v < want.size(); ++v) {
            ASSERT_EQ(want[v].renderErr, PF_Err_NONE) << kVariants[v].shadowType;
            ASSERT_TRUE(want[v].outputCheckedOut);
            for (size_t u = 0; u < v; ++u)  // the frame's own settings take effect
                EXPECT_NE(FirstDifference(want[u].output, want[v].output), "") << u << " and " << v;
        }
        for (size_t i = 0; i < got.size(); ++i) {
            const Variant &v = kVariants[i % want.size()];
            ASSERT_EQ(got[i].preRenderErr, PF_Err_NONE) << "frame " << i;
            ASSERT_EQ(got[i].renderErr, PF_Err_NONE) << "frame " << i;
            EXPECT_EQ(FirstDifference(got[i].output, want[i % want.size()].output), "")
                << "frame " << i << ": " << v.shadowType << " at " << v.depth << " bits, time " << v.time;
        }
        EXPECT_EQ(censuses.size(), size_t(kThreads));
        for (const auto &thread : censuses)
            for (const glcensus::Census &census : thread.second)
                EXPECT_EQ(census, thread.second.front()) << "GL objects grew on a render thread's context";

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
