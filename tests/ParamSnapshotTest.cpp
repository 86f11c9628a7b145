// The parameter snapshot against the host's store: values at the current time in the host's
// representation, the checkout/check-in order and the first failure.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "EffectMain.h"
#include "ParamSnapshot.h"
#include "host/Host.h"
#include "host/ParamStore.h"

namespace {

// Runs TakeParamSnapshot against the host's parameter store and judges it by the copied values,
// the store's event log, the fault counters and the leak list. The fixture registers the effect's
// parameters first, so that positions 1 to 47 exist; a test then sets values, keyframes or faults
// and takes a snapshot. Each checkout has to be paired with a check-in of the same record, and the
// leak list shows where that pairing broke.
class ParamSnapshotTest : public testing::Test {
protected:
    void SetUp() override {
        // The entry point is called directly here, with no module loaded. Clearing the events
        // afterwards makes the log start with the test's own snapshot.
        host.entryOverride = &EffectMain;
        ASSERT_EQ(Store().SetupParams(), PF_Err_NONE);
        Store().ClearEvents();
    }
    ParamStore &Store() { return host.Get<ParamStore>(); }
    PF_Err Take(ParamSnapshot &snap) {
        // A new PF_InData for each call picks up changes made to host.settings between two
        // snapshots.
        PF_InData in = host.MakeInData();
        return TakeParamSnapshot(&in, snap);
    }
    Host host;
};

bool AllZero(const PF_ParamDef &d) {
    const auto *b = reinterpret_cast<const unsigned char *>(&d);
    for (size_t i = 0; i < sizeof d; ++i) {
        if (b[i]) return false;
    }
    return true;
}

}  // namespace

TEST_F(ParamSnapshotTest, ChecksOutAndInEveryPositionButTheLayersAtTheCurrentTime) {
    host.settings.currentTime = 45;
    host.settings.timeStep = 3;
    host.settings.timeScale = 90;
    ParamSnapshot snap;
    // The fill pattern shows whether the two layer positions are really zeroed or merely left
    // alone.
    std::memset(snap.data(), 0xA5, sizeof(PF_ParamDef) * snap.size());
    ASSERT_EQ(Take(snap), PF_Err_NONE);
    EXPECT_TRUE(AllZero(snap[0]));
    EXPECT_TRUE(AllZero(snap[27]));
    const auto events = Store().Events();
    // Positions 0 to 47 without the layers at 0 and 27 leave 46, each with a checkout and a
    // check-in.
    ASSERT_EQ(events.size(), 2u * 46);
    int expected = 1;
    for (size_t i = 0; i < events.size(); i += 2, ++expected) {
        // Event 52 would belong to position 27; the extra step makes it 28, and the last pair, at
        // 90, is position 47.
        if (expected == 27) ++expected;
        EXPECT_EQ(events[i].kind, ParamStore::Event::Checkout);
        EXPECT_EQ(events[i].position, expected);
        EXPECT_EQ(events[i].time, 45);
        EXPECT_EQ(events[i].step, 3);
        EXPECT_EQ(events[i].scale, 90u);
        EXPECT_EQ(events[i + 1].kind, ParamStore::Event::Checkin) << "checked in at once";
        EXPECT_EQ(events[i + 1].position, expected);
    }
    EXPECT_EQ(snap[2].u.pd.value, 1);
    EXPECT_EQ(snap[28].u.pd.value, 15);
    EXPECT_EQ(snap[5].u.fs_d.value, 250.0);
    EXPECT_EQ(snap[9].param_type, PF_Param_GROUP_END) << "group ends are copied like the rest";
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(ParamSnapshotTest, ValuesInTheHostsRepresentation) {
    ASSERT_EQ(Store().SetAngle(3, 495.0), PF_Err_NONE);
    ASSERT_EQ(Store().SetFloat(11, 50.0), PF_Err_NONE);
    ASSERT_EQ(Store().SetPoint(4, 12.5, -3.0), PF_Err_NONE);
    ASSERT_EQ(Store().SetColor(7, PF_Pixel{255, 10, 20, 30}), PF_Err_NONE);
    ASSERT_EQ(Store().SetPopup(33, 5), PF_Err_NONE);
    ParamSnapshot snap;
    ASSERT_EQ(Take(snap), PF_Err_NONE);
    EXPECT_EQ(snap[3].u.ad.value, 495 * 65536) << "not reduced to one turn";
    EXPECT_EQ(snap[11].u.fs_d.value, 50.0) << "percent sliders hold 0 to 100";
    // Points are 16.16 fixed: 12.5 is 12 * 65536 plus half of 65536.
    EXPECT_EQ(snap[4].u.td.x_value, 12 * 65536 + 32768);
    EXPECT_EQ(snap[4].u.td.y_value, -3 * 65536);
    EXPECT_EQ(snap[7].u.cd.value.red, 10);
    EXPECT_EQ(snap[7].u.cd.value.blue, 30);
    EXPECT_EQ(snap[33].u.pd.value, 5);

    ASSERT_EQ(Store().SetAngle(3, -45.0), PF_Err_NONE);
    ASSERT_EQ(Take(snap), PF_Err_NONE);
    EXPECT_EQ(snap[3].u.ad.value, -45 * 65536);
}

TEST_F(ParamSnapshotTest, KeyframesInterpolateAndPopupsHold) {
    // Copying the whole definition keeps its ranges and other fields; only the value differs
    // between the two keyframes.
    PF_ParamDefUnion d0 = Store().Definition(5).u, d1 = d0;
    d0.fs_d.value = 10;
    d1.fs_d.value = 30;
    ASSERT_EQ(Store().AddKeyframe(5, 0, 30, d0), PF_Err_NONE);
    // Time over scale gives seconds, so 60 at scale 30 and 2 at scale 1 are the same instant.
    ASSERT_EQ(Store().AddKeyframe(5, 60, 30, d1), PF_Err_NONE);  // 2 s
    PF_ParamDefUnion a0 = Store().Definition(3).u, a1 = a0;
    a0.ad.value = 0;
    a1.ad.value = 360 * 65536;
    ASSERT_EQ(Store().AddKeyframe(3, 0, 1, a0), PF_Err_NONE);
    ASSERT_EQ(Store().AddKeyframe(3, 2, 1, a1), PF_Err_NONE);
    PF_ParamDefUnion c0 = Store().Definition(7).u, c1 = c0;
    c1.cd.value = PF_Pixel{255, 200, 100, 50};
    ASSERT_EQ(Store().AddKeyframe(7, 0, 1, c0), PF_Err_NONE);
    ASSERT_EQ(Store().AddKeyframe(7, 2, 1, c1), PF_Err_NONE);
    PF_ParamDefUnion m0 = Store().Definition(16).u, m1 = m0;
    m1.pd.value = 2;
    ASSERT_EQ(Store().AddKeyframe(16, 0, 1, m0), PF_Err_NONE);
    ASSERT_EQ(Store().AddKeyframe(16, 2, 1, m1), PF_Err_NONE);

    // Halfway between the keyframes at 0 s and 2 s: 10 and 30 give 20, 0 and 360 degrees give 180,
    // and red 0 and 200 give 100.
    host.settings.currentTime = 15;  // 1 s at scale 15
    host.settings.timeScale = 15;
    ParamSnapshot snap;
    ASSERT_EQ(Take(snap), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(snap[5].u.fs_d.value, 20.0);
    EXPECT_EQ(snap[3].u.ad.value, 180 * 65536);
    EXPECT_EQ(snap[7].u.cd.value.red, 100);
    EXPECT_EQ(snap[7].u.cd.value.green, 50);
    EXPECT_EQ(snap[16].u.pd.value, 1) << "popups hold until the next keyframe";

    host.settings.currentTime = 90;  // 6 s: after the last keyframe
    // Past the last keyframe its value is held, not extrapolated.
    ASSERT_EQ(Take(snap), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(snap[5].u.fs_d.value, 30.0);
    EXPECT_EQ(snap[16].u.pd.value, 2);

    // A value set outright replaces the keyframes.
    ASSERT_EQ(Store().SetFloat(5, 7.0), PF_Err_NONE);
    ASSERT_EQ(Take(snap), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(snap[5].u.fs_d.value, 7.0);
}

TEST_F(ParamSnapshotTest, ParametersThatCannotVaryOverTimeTakeNoKeyframes) {
    // Both popups carry the flag that forbids variation over time. The refused keyframe must leave
    // their value at 1.
    for (int pos : {2, 34}) {
        PF_ParamDefUnion v = Store().Definition(pos).u;
        v.pd.value = 2;
        EXPECT_EQ(Store().AddKeyframe(pos, 0, 1, v), PF_Err_BAD_CALLBACK_PARAM) << pos;
        EXPECT_EQ(Store().Definition(pos).u.pd.value, 1) << pos;
    }
}

TEST_F(ParamSnapshotTest, FailedCheckoutAtPositionTenStopsThere) {
    // The suffix limits the fault to position 10, so the nine positions before it complete
    // normally.
    host.Fault().Fail("checkout_param@10", 517);
    ParamSnapshot snap;
    EXPECT_EQ(Take(snap), 517);
    const auto events = Store().Events();
    ASSERT_EQ(events.size(), 18u) << "positions 1 to 9, each out and in";
    for (int p = 1; p <= 9; ++p) {
        // Position p owns events 2(p - 1) and 2(p - 1) + 1; for position 9 these are 16 and 17.
        EXPECT_EQ(events[size_t(2 * (p - 1))].position, p);
        EXPECT_EQ(events[size_t(2 * (p - 1) + 1)].kind, ParamStore::Event::Checkin);
    }
    for (int p = 11; p < 48; ++p) {
        EXPECT_EQ(host.Fault().Calls("checkout_param@" + std::to_string(p)), 0) << p;
    }
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(ParamSnapshotTest, FailedCheckinIsReturnedAndNothingLaterIsTouched) {
    // Code 4 on the third check-in, once. Check-ins follow their checkouts directly, so the third
    // one belongs to position 3 and no fourth checkout is made.
    host.Fault().Fail("checkin_param", 4, 3, 1);
    ParamSnapshot snap;
    EXPECT_EQ(Take(snap), 4);
    EXPECT_EQ(host.Fault().Calls("checkout_param"), 3);
    // The host refused the check-in, and reports it at position 3.
    const auto leaks = host.Leaks();
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_NE(leaks[0].find("parameter 3"), std::string::npos);
}

// A refused check-in releases the record all the same: the next snapshot, into the very same
// definitions, checks every parameter out again.
TEST_F(ParamSnapshotTest, ARefusedCheckinDoesNotHoldItsAddress) {
    host.Fault().Fail("checkin_param", 4, 3, 1);
    ParamSnapshot snap;
    EXPECT_EQ(Take(snap), 4);
    EXPECT_EQ(Store().RefusedCheckins(), 1);
    EXPECT_EQ(Store().OutstandingCheckouts(), 0);
    // The fault is spent by now, so the refusal count has to stay at 1 through both further
    // snapshots.
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(Take(snap), PF_Err_NONE) << frame;
    EXPECT_EQ(Store().RefusedCheckins(), 1);
    EXPECT_EQ(Store().OutstandingCheckouts(), 0);
}

TEST_F(ParamSnapshotTest, ACheckoutNeverCheckedInIsReported) {
    PF_InData in = host.MakeInData();
    PF_ParamDef def{};
    ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 5, 0, 1, 30, &def), PF_Err_NONE);
    EXPECT_EQ(host.Leaks().size(), 1u);
    PF_ParamDef other{};
    // A check-in is matched to its checkout by the record passed in, and this one was never
    // checked out.
    EXPECT_EQ(in.inter.checkin_param(in.effect_ref, &other), PF_Err_BAD_CALLBACK_PARAM);
    // 47 is the last position, so 48 is the first index out of range.
    EXPECT_EQ(in.inter.checkout_param(in.effect_ref, 48, 0, 1, 30, &other), PF_Err_INVALID_INDEX);
    EXPECT_EQ(in.inter.checkin_param(in.effect_ref, &def), PF_Err_NONE);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(ParamSnapshotTest, SnapshotsOnSeveralThreadsAtOnceEachGetTheirOwnCopy) {
    ASSERT_EQ(Store().SetFloat(5, 123.0), PF_Err_NONE);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // Each round has its own records and PF_InData, so the threads share just the host
                // and its store. Failures are counted atomically and asserted after the join.
                ParamSnapshot snap;
                PF_InData in = host.MakeInData();
                if (TakeParamSnapshot(&in, snap) != PF_Err_NONE || snap[5].u.fs_d.value != 123.0) ++wrong;
            }
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Store().OutstandingCheckouts(), 0);
    EXPECT_TRUE(host.Leaks().empty());
}
