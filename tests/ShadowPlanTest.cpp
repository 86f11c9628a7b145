// The Normal and Inner plan: level assignment, level sizes, ramps, source opacity and the
// colour query's failure rows, with the arithmetic fixed to the bit.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectMain.h"
#include "HostSuiteSet.h"
#include "PlanSnapshot.h"
#include "RadialPlan.h"
#include "ShadowPlan.h"
#include "host/Host.h"
#include "host/HostImage.h"

using namespace plan_snapshot;

namespace {

// Googletest builds a new fixture for each test, so changed parameters do not reach the next test.
// Within one test they do carry over from one plan to the next, which loops and later steps have
// to allow for.
class ShadowPlanTest : public ::testing::Test {
protected:
    // The two sizes differ so that a level's size tells its origin: Normal levels grow from the
    // 100 x 80 input by padding, Inner levels take the 300 x 240 output.
    ShadowPlanTest() : input(100, 80, 8), output(300, 240, 8), params(Defaults()) {
        in = host.MakeInData();
    }

    // Plans into a fresh record, as smart render hands it over.
    PF_Err PlanInto(RenderState &state, int shadowType = 1) {
        // The record borrows the fixture's in and images by pointer, so it must not outlive the
        // fixture.
        state.inData = &in;
        state.inputWorld = &input.World();
        state.outputWorld = &output.World();
        state.shadowType = shadowType;
        HostSuiteSet suites(&in);
        return BuildShadowPlan(state, suites, params);
    }
    // Plans into the fixture's own record, which a test can still read after the planner has
    // returned an error or thrown.
    PF_Err Plan(int shadowType = 1) { return PlanInto(rs, shadowType); }

    Host host;
    PF_InData in{};
    HostImage input;
    HostImage output;
    ParamSnapshot params;
    RenderState rs;
};

}  // namespace

TEST_F(ShadowPlanTest, LevelAssignmentBySampleCount) {
    struct Case {
        int n;
        int onFirstLevel;
        int levels;
    };
    // The first level takes n / 2 + 1 samples in whole numbers: 5 gives 3, 36 gives 19. With two
    // samples both land on the first level, yet a second level is still planned, without samples
    // of its own.
    const Case cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 2, 2}, {4, 3, 2},
                          {5, 3, 2}, {8, 5, 2}, {36, 19, 2}, {256, 129, 2}};
    for (const Case &c : cases) {
        RenderState state;
        SetSlider(params, kSamples, c.n);
        ASSERT_EQ(PlanInto(state), PF_Err_NONE);
        ASSERT_EQ(state.samples, c.n);
        ASSERT_EQ(int(state.samplePlans.size()), c.n);
        ASSERT_EQ(state.levels, c.levels);
        ASSERT_EQ(int(state.levelPlans.size()), c.levels);
        int first = 0;
        for (int i = 0; i < c.n; ++i) {
            const A_long level = state.samplePlans[i].level;
            EXPECT_TRUE(level == 0 || level == 1) << c.n;
            // Levels never step back along the samples, so the first level's samples form one run
            // at the start.
            if (i > 0) {
                EXPECT_GE(level, state.samplePlans[i - 1].level) << c.n;
            }
            first += level == 0;
        }
        EXPECT_EQ(first, c.onFirstLevel) << "N = " << c.n;
    }
}

TEST_F(ShadowPlanTest, OneSampleHasOneLevelAtTheWholeSoftness) {
    SetSlider(params, kSamples, 1);
    SetSlider(params, kSoftness, 30);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    ASSERT_EQ(rs.samplePlans.size(), 1u);
    const SamplePlan &s = rs.samplePlans[0];
    EXPECT_EQ(s.level, 0);
    EXPECT_EQ(s.offsetX, 0.0);
    EXPECT_EQ(s.offsetY, 0.0);
    // The sample's own ramp has not left its start, but the level is still sized for the full
    // softness of 30: the blur belongs to the level and not to the sample.
    EXPECT_EQ(s.softness, 0.0);
    // The ease moves the single sample between the two ends: at 0 it has the end opacity, at 1 the
    // start opacity.
    EXPECT_DOUBLE_EQ(s.opacity, rs.opacityEnd - (rs.opacityEnd - rs.opacityStart) * rs.opacityEase);
    ASSERT_EQ(rs.levelPlans.size(), 1u);
    EXPECT_EQ(rs.levelPlans[0].width, 100 + 60);  // pad 2 x 30
    EXPECT_EQ(rs.levelPlans[0].height, 80 + 60);
}

TEST_F(ShadowPlanTest, SoftnessSevenOnTwoLevels) {
    SetSlider(params, kSoftness, 7);
    // Item 5 is scale 1.0, so the scaled width checked at the end equals the padded width of 100 +
    // 2 x 7 = 114.
    SetPopup(params, kResolution, 5);
    ASSERT_EQ(Plan(1), PF_Err_NONE);
    ASSERT_EQ(rs.levelPlans.size(), 2u);
    // Blurs ceil(3.5) = 4 and 7, padded by twice the blur.
    EXPECT_EQ(rs.levelPlans[0].width, 108);
    EXPECT_EQ(rs.levelPlans[0].height, 88);
    EXPECT_EQ(rs.levelPlans[1].width, 114);
    EXPECT_EQ(rs.levelPlans[1].height, 94);
    EXPECT_EQ(rs.levelPlans[1].scaledWidth, 114);
}

TEST_F(ShadowPlanTest, InnerLevelsHaveTheOutputsSize) {
    SetSlider(params, kSoftness, 7);
    SetPopup(params, kResolution, 3);
    ASSERT_EQ(Plan(2), PF_Err_NONE);
    // Softness adds no padding here: both levels keep the output's size although their blurs
    // differ.
    EXPECT_EQ(rs.baseWidth, 300);
    EXPECT_EQ(rs.baseHeight, 240);
    ASSERT_EQ(rs.levelPlans.size(), 2u);
    for (const LevelPlan &l : rs.levelPlans) {
        EXPECT_EQ(l.width, 300);
        EXPECT_EQ(l.height, 240);
        // Written as the product 3 x 0.2 and then truncated, which gives 180; the height is 0.6 x
        // 240 = 144.
        EXPECT_EQ(l.scaledWidth, int(3 * 0.2 * 300.0));
        EXPECT_EQ(l.scaledHeight, 144);
    }
}

TEST_F(ShadowPlanTest, ResolutionScalesAreTheSixtyFourBitProducts) {
    // These are r x 0.2 in doubles, compared exactly. The third product lands one step above the
    // literal 0.6, so a planner that used 0.6 or 3 / 5 would fail on that row.
    const double expected[] = {0.2, 0.4, 0.6000000000000001, 0.8, 1.0};
    for (int r = 1; r <= 5; ++r) {
        RenderState state;
        SetPopup(params, kResolution, r);
        PlanInto(state);
        EXPECT_EQ(state.resolutionScale, expected[r - 1]) << r;
    }
}

// Both planners scale the percentage by 255 / 100 and truncate: 100 % is fully opaque, and
// every figure below it truncates as before.
TEST_F(ShadowPlanTest, SourceOpacityIsThePercentageOf255TruncatedByBothPlanners) {
    // The 100 row depends on how the factor is applied: 100 x 2.55 in doubles falls just under 255
    // and would truncate to 254. Below it, 99.99 gives 254.97 and so 254, and 0.39 gives 0.9945
    // and so 0.
    const struct {
        double percent;
        int expected;
    } cases[] = {{100, 255}, {99.99, 254}, {50, 127}, {20, 51}, {1, 2}, {0.39, 0}, {0, 0}};
    PreRenderData block{};
    for (const auto &c : cases) {
        SetSlider(params, kSourceOpacity, c.percent);
        // PlanInto reaches BuildShadowPlan alone, so the radial planner is called directly, with
        // its images and pre-render block passed as arguments.
        RenderState normal, inner, radial;
        PlanInto(normal, 1);
        PlanInto(inner, 2);
        BuildRadialPlan(radial, &in, &input.World(), &output.World(), params, &block);
        EXPECT_EQ(normal.sourceOpacity, c.expected) << c.percent;
        EXPECT_EQ(inner.sourceOpacity, c.expected) << c.percent;
        EXPECT_EQ(radial.sourceOpacity, c.expected) << c.percent;
    }
}

TEST_F(ShadowPlanTest, AngleZeroCastsStraightUp) {
    SetAngle(params, 0);
    SetSlider(params, kDistance, 40);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    // Exact comparison works because sinf(0) is 0 and cosf(0) is 1. Rows count downwards, so a
    // cast upwards has a negative y, while the stored distance stays positive.
    EXPECT_EQ(rs.offsetX, 0.0);
    EXPECT_EQ(rs.offsetY, -40.0);
    EXPECT_EQ(rs.distance, 40.0);
}

TEST_F(ShadowPlanTest, WithoutEasingTheLastSampleStopsShortOfTheEnds) {
    SetSlider(params, kDistanceWeight, 0);
    SetSlider(params, kSoftnessWeight, 0);
    SetSlider(params, kOpacityWeight, 0);
    SetAngle(params, 90);
    SetSlider(params, kDistance, 40);
    SetSlider(params, kSoftness, 20);
    SetSlider(params, kSamples, 8);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    const SamplePlan &last = rs.samplePlans.back();
    // Sample i stands at i / N of the way, so the last of eight reaches 7/8: 35 of 40 pixels, and
    // a softness of 17.5 of 20.
    EXPECT_NEAR(last.offsetX, 40.0 * 7 / 8, 1e-5);
    EXPECT_NEAR(last.softness, 20.0 * 7 / 8, 1e-12);
    // The unweighted opacity ramp runs one step ahead of the other two, at (i + 1) / N, so its
    // last sample does reach the end value.
    EXPECT_DOUBLE_EQ(last.opacity, rs.opacityEnd);
    EXPECT_EQ(rs.samplePlans[0].offsetX, 0.0);
    EXPECT_EQ(rs.samplePlans[0].softness, 0.0);
}

TEST_F(ShadowPlanTest, FullEaseInFollowsTheCurveAlone) {
    SetSlider(params, kDistanceWeight, 100);
    SetSlider(params, kSoftness, 64);
    SetSlider(params, kSamples, 16);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    // The test does not set the softness weight, so this confirms that the defaults ease the
    // softness fully, which the formula below relies on.
    EXPECT_EQ(rs.softnessEase, 1.0);
    // Sample 0 is left out because the curve does not pass through 0: at i = 0 it would give 64 /
    // 1024 = 0.0625, while the ramp starts at 0. At i = 8 it gives 64 / 32 = 2.
    for (int i = 1; i < 16; ++i) {
        EXPECT_NEAR(rs.samplePlans[i].softness, 64 * std::pow(2.0, 10 * (i / 16.0 - 1)), 1e-9) << i;
    }
}

TEST_F(ShadowPlanTest, DownsampleIsAThirtyTwoBitQuotient) {
    // 5/6 in 32 bits times 6 is 4.99999988, truncated to 4 (the 64-bit quotient would give 5).
    in.downsample_x = PF_RationalScale{5, 6};
    SetSlider(params, kSoftness, 6);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    // The product is cut to whole pixels before it is stored, so a tiny shortfall in the quotient
    // costs a full pixel of softness.
    EXPECT_EQ(rs.softness, 4.0);
}

TEST_F(ShadowPlanTest, RadialFieldsStayZero) {
    // An origin away from zero, so that the zeros below show that the Normal planner does not take
    // it up.
    SetOrigin(params, 30, 40);
    ASSERT_EQ(Plan(1), PF_Err_NONE);
    for (const SamplePlan &s : rs.samplePlans) {
        EXPECT_EQ(s.translateX, 0.0);
        EXPECT_EQ(s.translateY, 0.0);
        EXPECT_EQ(s.zoom, 0.0);
    }
    EXPECT_EQ(rs.originX, 0.0);
    EXPECT_EQ(rs.originY, 0.0);
    EXPECT_EQ(rs.radialPad, 0);
    EXPECT_EQ(rs.radialPadDouble, 0);
    EXPECT_EQ(rs.zoomStep, 0.0);
    EXPECT_EQ(rs.softnessStep, 0.0);
}

TEST_F(ShadowPlanTest, ColourIsConvertedByTheHost) {
    // The fields run alpha, red, green, blue: 51 / 255 is 0.2 and 102 / 255 is 0.4.
    SetColor(params, PF_Pixel{255, 51, 102, 0});
    ASSERT_EQ(Plan(), PF_Err_NONE);
    EXPECT_EQ(rs.colour8.red, 51);
    EXPECT_FLOAT_EQ(rs.colourFloat.alpha, 1.0f);
    EXPECT_FLOAT_EQ(rs.colourFloat.red, 0.2f);
    EXPECT_FLOAT_EQ(rs.colourFloat.green, 0.4f);
    EXPECT_EQ(rs.colourFloat.blue, 0.0f);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(ShadowPlanTest, ColourConversionFailureLeavesTheRestComplete) {
    host.Fault().Fail("PF_GetFloatingPointColorFromColorDef", 7);
    // The host's error comes back unchanged as the return value, and the planner still fills in
    // the samples, levels, 8-bit colour and source opacity.
    EXPECT_EQ(Plan(), 7);
    EXPECT_EQ(rs.samplePlans.size(), 36u);
    EXPECT_EQ(rs.levelPlans.size(), 2u);
    EXPECT_EQ(rs.colour8.alpha, 255);
    EXPECT_EQ(rs.sourceOpacity, 255);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(ShadowPlanTest, RefusedColourSuiteRaises516AfterThePlansAndReleasesThem) {
    // Refusing the suite is a different failure from a failing call within it: the planner throws
    // and does not return, and the error raised is the bad callback one, not the 1 given here.
    host.Fault().Fail(SuiteRegistry::FaultName(kPFColorParamSuite), 1);
    try {
        Plan();
        // Reached only when Plan returns normally, which would mean that the refused suite went
        // unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (PF_Err err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    // The samples were planned before the throw, and they survive it because rs belongs to the
    // fixture.
    EXPECT_EQ(rs.samplePlans.size(), 36u);

    // As the command entry sees it: the record goes with the exception.
    EXPECT_EQ(CommandGuard([&]() -> PF_Err {
                  // This record is local to the lambda, so unwinding destroys it with its plans
                  // before CommandGuard turns the exception into a return value. The fault is
                  // still armed for this second plan.
                  RenderState state;
                  return PlanInto(state);
              }),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(host.Leaks().empty());
}

// Each ramp bends by its own weight, along the curve the easing "Mode" picks: the offsets by
// the distance weight, the softness by the softness weight, the opacity by the opacity weight.
TEST_F(ShadowPlanTest, EachRampFollowsItsModesCurveByItsOwnWeight) {
    // Distance 40 at 90 degrees (sinf gives exactly 1), Softness 64, opacity 0.2 to 0.5.
    const RampCase cases[] = {
        {"Ease In, softness weight alone", 1, 0, 100, 0,
         {0, 10, 20, 30},
         {0, EaseIn4(1, 0, 64), EaseIn4(2, 0, 64), EaseIn4(3, 0, 64)},
         {0.275, 0.35, 0.425, 0.5}},
        {"Ease In, distance and opacity weights", 1, 100, 0, 100,
         {0, EaseIn4(1, 0, 40), EaseIn4(2, 0, 40), EaseIn4(3, 0, 40)},
         {0, 16, 32, 48},
         {0.2, EaseIn4(1, 0.2, 0.3), EaseIn4(2, 0.2, 0.3), EaseIn4(3, 0.2, 0.3)}},
        // Half way s = t / 2: below 1 the curve is 2^(10 (s - 1)) c/2, from 1 on c - 2^(-10 (s - 1)) c/2.
        {"Ease In & Out, every weight", 2, 100, 100, 100,
         {0, 40.0 / 64, 20, 40 - 40.0 / 64},
         {0, 1, 32, 63},
         {0.2, 0.2 + 0.3 / 64, 0.35, 0.5 - 0.3 / 64}},
    };
    // Four samples in each case. At weight 0 the offset is 40 x i / 4 and the softness 64 x i / 4,
    // while opacity runs one step ahead, starting at 0.2 + 0.3 / 4 = 0.275. In the last case
    // sample 1 has s = 0.5, so its offset is 2^-5 x 20 = 40 / 64.
    for (const RampCase &c : cases) {
        RenderState state;
        SetAngle(params, 90);
        SetSlider(params, kDistance, 40);
        SetSlider(params, kSoftness, 64);
        SetEasing(params, c);
        ASSERT_EQ(PlanInto(state), PF_Err_NONE);
        // At 90 degrees the whole distance falls on x, so offsetX alone shows the distance ramp.
        ExpectRamps(state, c, [](const SamplePlan &s) { return s.offsetX; }, 1e-9);
    }
}

// The angle in radians is degrees x 0.0174533 rounded to 32 bits, and sinf and cosf are the
// 32-bit functions: at 90 degrees cosf gives -6.397578e-07, not the 64-bit -2.4e-15 of pi/180.
// The "Offset Shadow" displacement is ds x the offset along the same angle, for both types.
TEST_F(ShadowPlanTest, AngleConstantThirtyTwoBitTrigonometryAndTheShadowsOffset) {
    struct Case {
        double angle, offsetShadow;
        PF_RationalScale ds;
        double shadowX, shadowY;
    };
    // X is the scaled offset times sinf, Y is minus the offset times cosf. In the first row 10 x
    // 1/2 = 5, and because cosf is slightly negative there, Y comes out slightly positive.
    const Case cases[] = {
        {90, 10, {1, 2}, 5, 2.559031372584286e-05 / 8},  // 5 x cosf, an eighth of 40 x cosf
        {0, 8, {1, 1}, 0, -8},
        {30, 10, {1, 1}, 10 * 0.5000002384185791, -(10 * 0.86602526903152466)},
    };
    for (int type : {1, 2}) {
        for (const Case &c : cases) {
            RenderState state;
            // Only the horizontal factor is changed, yet the expected Y shrinks with it: both
            // directions scale by downsample_x.
            in.downsample_x = c.ds;
            SetAngle(params, c.angle);
            SetSlider(params, kOffsetShadow, c.offsetShadow);
            ASSERT_EQ(PlanInto(state, type), PF_Err_NONE);
            EXPECT_EQ(state.shadowOffsetX, c.shadowX) << "type " << type << " angle " << c.angle;
            EXPECT_EQ(state.shadowOffsetY, c.shadowY) << "type " << type << " angle " << c.angle;
        }
    }
    // The loop leaves its last case in the fixture, with the angle at 30 degrees, so the values
    // are set again before the exact check.
    in.downsample_x = PF_RationalScale{1, 1};
    SetAngle(params, 90);
    SetSlider(params, kDistance, 40);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    EXPECT_EQ(rs.offsetX, 40.0);
    // This is 40 x 6.397578e-07. A 64-bit angle and cosine would give about 1e-13, so the exact
    // comparison tells the two apart.
    EXPECT_EQ(rs.offsetY, 2.559031372584286e-05);

    // The distance is in the render's pixels: ds x "Distance".
    RenderState half;
    // The distance parameter is still 40 from above, so half size gives 20 pixels, all of it
    // upwards at angle 0.
    in.downsample_x = PF_RationalScale{1, 2};
    SetAngle(params, 0);
    ASSERT_EQ(PlanInto(half), PF_Err_NONE);
    EXPECT_EQ(half.distance, 20.0);
    EXPECT_EQ(half.offsetY, -20.0);
}
