// Frames with settings of their own: each thread's frame sees its own time and parameter
// values, at the same moment as other frames see theirs, and the store stays as it is.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "EffectMain.h"
#include "ParamPositions.h"
#include "ParamSnapshot.h"
#include "RenderFixture.h"

using namespace renderfixture;

namespace {

// Copies the parameter's declared definition and replaces only the chosen item, so the other popup
// fields stay as the store has them. The position must hold a popup, since the pd member is
// written.
PF_ParamDefUnion Popup(ParamStore &store, int position, A_long item) {
    PF_ParamDefUnion u = store.Definition(position).u;
    u.pd.value = item;
    return u;
}

}  // namespace

TEST(FrameSettings, FramesOnTwoThreadsAtOnceSeeTheirOwnTimeAndValues) {
    Host host;
    host.entryOverride = &EffectMain;
    ParamStore &store = host.Get<ParamStore>();
    ASSERT_EQ(store.SetupParams(), PF_Err_NONE);
    PF_ParamDefUnion d0 = store.Definition(kDistance).u, d1 = d0;
    d0.fs_d.value = 10;
    d1.fs_d.value = 30;
    // The value climbs from 10 at time 0 to 30 at time 60, both at scale 30. Time 15 therefore
    // gives 10 + 20 * 15 / 60 = 15, and time 45 gives 25.
    ASSERT_EQ(store.AddKeyframe(kDistance, 0, 30, d0), PF_Err_NONE);
    ASSERT_EQ(store.AddKeyframe(kDistance, 60, 30, d1), PF_Err_NONE);

    FrameSettings frames[2];
    frames[0].time = 15;
    frames[0].values[kShadowType] = Popup(store, kShadowType, 2);
    frames[1].time = 45;
    frames[1].values[kShadowType] = Popup(store, kShadowType, 3);
    // Each thread writes only the elements at its own index, and the results are read after both
    // joins, so these arrays need no lock.
    ParamSnapshot snaps[2];
    A_long times[2] = {};
    PF_Err errs[2] = {};
    std::atomic<int> inside{0};
    auto frame = [&](int i) {
        // The scope is opened on the thread that draws the frame and lives until the lambda ends,
        // so both the time and the snapshot are read under it.
        const FrameSettings::Scope scope(frames[i]);
        // Both frames hold their settings before either reads.
        for (++inside; inside < 2;) std::this_thread::yield();
        PF_InData in = host.MakeInData();
        times[i] = in.current_time;
        errs[i] = TakeParamSnapshot(&in, snaps[i]);
    };
    std::thread a(frame, 0), b(frame, 1);
    a.join();
    b.join();

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errs[i], PF_Err_NONE);
        EXPECT_EQ(times[i], *frames[i].time);
    }
    EXPECT_EQ(snaps[0][kShadowType].u.pd.value, 2);
    EXPECT_EQ(snaps[1][kShadowType].u.pd.value, 3);
    EXPECT_DOUBLE_EQ(snaps[0][kDistance].u.fs_d.value, 15.0) << "keyframes at the frame's own time";
    EXPECT_DOUBLE_EQ(snaps[1][kDistance].u.fs_d.value, 25.0);
    // Outside a frame: the store's value and the host's time.
    EXPECT_EQ(FrameSettings::OnThisThread(), nullptr);
    EXPECT_EQ(host.MakeInData().current_time, host.settings.currentTime);
    // The popup still holds item 1, although the two frames saw 2 and 3.
    EXPECT_EQ(store.ValueAt(kShadowType, 0, 30).u.pd.value, 1);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST(FrameSettings, AFramesOwnValueDrawsWhatTheSameStoredValueDraws) {
    ModuleHost m;
    m.Layer(Square(40, 30, 10, 8, 30, 22));
    m.Set({"Samples=3", "Style/Distance=10", "Style/Softness=4"});
    FrameOptions own;
    // Item 3 is the one the store calls Radial, so both frames should draw the same picture.
    own.settings.values[kShadowType] = Popup(m.host.Get<ParamStore>(), kShadowType, 3);
    // Drawn before the store changes, so the radial type can only have come from the frame's own
    // settings.
    const FrameResult mine = m.host.Get<RenderRoad>().RenderFrame(own);
    m.Set({"Shadow Type=Radial"});
    const FrameResult stored = m.Frame();
    ASSERT_EQ(mine.renderErr, PF_Err_NONE);
    ASSERT_EQ(stored.renderErr, PF_Err_NONE);
    EXPECT_EQ(FirstDifference(mine.output, stored.output), "");
}

TEST(FrameSettings, AValueForAPositionThatHoldsNoneIsRefusedBeforeTheFrame) {
    ModuleHost m;
    m.Layer(Square(40, 30, 10, 8, 30, 22));
    m.Set({"Samples=3", "Style/Distance=10", "Style/Softness=4"});
    RenderRoad &road = m.host.Get<RenderRoad>();
    // Two positions the parameter list names but that hold no value, then 0, a negative and a
    // large number.
    for (int position : {int(kStyleStart), int(kTextureLayer), 0, -1, 1000}) {
        FrameOptions bad;
        bad.settings.values[position] = m.host.Get<ParamStore>().Definition(kDistance).u;
        // The first frame of the pair is valid, yet the whole call throws: one bad value refuses
        // the batch.
        EXPECT_THROW(road.RenderFrames({FrameOptions{}, bad}, 2), std::invalid_argument) << position;
    }
    // The render threads end and the module is set down before leaks are read, so the list shows
    // only what the refused calls left behind.
    road.EndRenderThreads();
    m.host.Get<GlobalLifecycle>().Setdown();
    const std::vector<std::string> leaks = m.host.Leaks();
    EXPECT_TRUE(leaks.empty()) << leaks.front();
}
