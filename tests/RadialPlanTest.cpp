// The Radial plan: zoom target and margin, the ends of every ramp, whole blur radii, the
// per-sample transform, and the colour query's failure rows.
#include <gtest/gtest.h>

#include <cmath>

#include "PlanSnapshot.h"
#include "RadialPlan.h"
#include "host/Host.h"
#include "host/HostImage.h"

using namespace plan_snapshot;

namespace {

// Runs BuildRadialPlan without drawing anything and checks the numbers it leaves in a RenderState.
// The fixture prepares the host, a 100 x 100 input, a 200 x 200 output, default parameters and a
// pre-render block; a test changes some of these, calls Plan and reads back the zoom, margin and
// sample plans. Parameters, in-data and block persist across the plans of one test, so a setting
// lasts until it is overwritten. GoogleTest builds a fresh fixture for each test, so nothing
// carries over between tests.
class RadialPlanTest : public ::testing::Test {
protected:
    RadialPlanTest() : input(100, 100, 8), output(200, 200, 8), params(Defaults()) {
        in = host.MakeInData();
        SetPopup(params, kShadowType, 3);
        // The input's origin and the block's shift differ in x and y, and the shifts differ in
        // sign too, so swapped axes or a wrong sign would change the expected translations.
        input.World().origin_x = 37;
        input.World().origin_y = 21;
        output.World().origin_x = 0;
        output.World().origin_y = 0;
        block.shiftX = -12.5;
        block.shiftY = 8;
    }

    // The shadow type goes into the state here as well as into the parameters in the constructor;
    // keep the two equal. The shift comes from the fixture's block, passed separately, so filling
    // state.preRender would not change what is passed.
    PF_Err Plan(RenderState &state) {
        state.inData = &in;
        state.inputWorld = &input.World();
        state.outputWorld = &output.World();
        state.shadowType = 3;
        return BuildRadialPlan(state, &in, &input.World(), &output.World(), params, &block);
    }
    PF_Err Plan() { return Plan(rs); }

    Host host;
    PF_InData in{};
    HostImage input;
    HostImage output;
    ParamSnapshot params;
    PreRenderData block{};
    // Written by the Plan() without arguments. Tests that plan repeatedly use a local state
    // instead, so that no result of an earlier plan can satisfy a later check.
    RenderState rs;
};

}  // namespace

TEST_F(RadialPlanTest, DistanceZeroZoomsByExactlyOne) {
    SetSlider(params, kDistance, 0);
    SetSlider(params, kSoftness, 10);
    SetOrigin(params, 30, 40);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    EXPECT_EQ(rs.distance, 1.0);
    EXPECT_EQ(rs.zoomStep, 0.0);
    // The origin moves into output coordinates by subtracting the shift: cx = 30 + 12.5 = 42.5 and
    // cy = 40 - 8 = 32.
    const double cx = 30 - block.shiftX, cy = 40 - block.shiftY;
    for (const SamplePlan &s : rs.samplePlans) {
        EXPECT_EQ(s.zoom, 1.0);
        EXPECT_EQ(s.translateX, ((37.0 - rs.radialPad) - cx) + cx);
        EXPECT_EQ(s.translateY, ((21.0 - rs.radialPad) - cy) + cy);
    }
}

TEST_F(RadialPlanTest, TranslationZoomsTheEnlargedImageAboutTheOrigin) {
    SetSlider(params, kDistance, 400);
    SetSlider(params, kSoftness, 30);
    SetOrigin(params, 30.5, 40.25);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    const double cx = 30.5 - block.shiftX, cy = 40.25 - block.shiftY;
    for (const SamplePlan &s : rs.samplePlans) {
        // At zoom 1 the centre cancels out of the translation, so a wrong centre would go
        // unnoticed.
        ASSERT_NE(s.zoom, 1.0);
        // For the last sample the zoom is 2 and the margin ceil(30 / 2) = 15, with cx = 30.5 +
        // 12.5 = 43, so x becomes (37 - 15 - 43) * 2 + 43 = 1. The comparison is exact, so the
        // order of operations matters.
        EXPECT_EQ(s.translateX, ((37.0 - rs.radialPad) - cx) * s.zoom + cx);
        EXPECT_EQ(s.translateY, ((21.0 - rs.radialPad) - cy) * s.zoom + cy);
    }
    EXPECT_EQ(rs.originX, 30.5);
    EXPECT_EQ(rs.originY, 40.25);

    // The origin is in the layer's pixels as the host hands it, whatever the downsample.
    RenderState half;
    in.downsample_x = PF_RationalScale{1, 2};
    ASSERT_EQ(Plan(half), PF_Err_NONE);
    EXPECT_EQ(half.originX, 30.5);
    EXPECT_EQ(half.originY, 40.25);
}

TEST_F(RadialPlanTest, DefaultDistanceGivesTargetAndMargin) {
    SetSlider(params, kDistance, 250);
    SetSlider(params, kSoftness, 30);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    // The target is 1 + 250 / 400, in line with distance 0 giving 1 and 400 giving 2. It has an
    // exact binary form, so plain equality works.
    EXPECT_EQ(rs.distance, 1.625);
    EXPECT_EQ(rs.radialPad, 19);  // ceil(30 / 1.625)
    EXPECT_EQ(rs.radialPadDouble, 38);
    EXPECT_EQ(rs.levels, 1);
    EXPECT_EQ(rs.samples, 36);
}

TEST_F(RadialPlanTest, SoftnessZeroGivesNoMarginAndBlursOfOne) {
    SetSlider(params, kSoftness, 0);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    EXPECT_EQ(rs.radialPad, 0);
    // ceil(0 / zoom) is 0, which is raised to the minimum blur of 1; the margin has no such
    // minimum.
    for (const SamplePlan &s : rs.samplePlans) EXPECT_EQ(s.softness, 1.0);
}

TEST_F(RadialPlanTest, LastSampleLiesAtTheEndsOfEveryRamp) {
    SetSlider(params, kDistance, 250);
    SetSlider(params, kSoftness, 30);
    for (int mode : {1, 2}) {
        for (double weight : {0.0, 50.0, 100.0}) {
            // With a single sample the first is also the last, and it must sit at the end of the
            // ramp, not the start.
            for (double samples : {1.0, 7.0, 36.0}) {
                SetPopup(params, kEasingMode, mode);
                SetSlider(params, kDistanceWeight, weight);
                SetSlider(params, kSoftnessWeight, weight);
                SetSlider(params, kOpacityWeight, weight);
                SetSlider(params, kSamples, samples);
                RenderState state;
                ASSERT_EQ(Plan(state), PF_Err_NONE);
                ASSERT_EQ(state.samplePlans.size(), size_t(samples));
                const SamplePlan &last = state.samplePlans.back();
                const char *what = mode == 1 ? "ease in" : "ease in & out";
                EXPECT_NEAR(last.zoom, 1.625, 1e-12) << what << weight << " " << samples;
                // The eased softness ends at 30, so the blur is ceil(30 / 1.625) = ceil(18.46) =
                // 19. Rounding up absorbs the tiny error allowed in the zoom, hence the exact
                // comparison.
                EXPECT_EQ(last.softness, 19.0) << what << weight << " " << samples;
                EXPECT_NEAR(last.opacity, state.opacityEnd, 1e-12) << what << weight;
            }
        }
    }
}

TEST_F(RadialPlanTest, EverySoftnessIsAWholeNumberOfAtLeastOne) {
    // 0.4 lies below one pixel and must still give a blur of 1.
    for (double softness : {0.0, 0.4, 3.0, 17.0, 250.0, 500.0}) {
        for (int mode : {1, 2}) {
            SetSlider(params, kSoftness, softness);
            SetPopup(params, kEasingMode, mode);
            SetSlider(params, kSamples, 64);
            RenderState state;
            ASSERT_EQ(Plan(state), PF_Err_NONE);
            for (const SamplePlan &s : state.samplePlans) {
                EXPECT_GE(s.softness, 1.0) << softness;
                EXPECT_EQ(s.softness, std::floor(s.softness)) << softness;
            }
        }
    }
}

TEST_F(RadialPlanTest, NormalAndInnerFieldsStayZero) {
    // These three settings are given values so that a Radial plan which picked them up would show
    // it in the fields below.
    SetAngle(params, 45);
    SetSlider(params, kOffsetShadow, 20);
    SetPopup(params, kShadowBlendMode, 6);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    EXPECT_TRUE(rs.levelPlans.empty());
    EXPECT_EQ(rs.blendMode, 0);
    EXPECT_EQ(rs.baseWidth, 0);
    EXPECT_EQ(rs.baseHeight, 0);
    EXPECT_EQ(rs.offsetX, 0.0);
    EXPECT_EQ(rs.offsetY, 0.0);
    EXPECT_EQ(rs.offsetStepX, 0.0);
    EXPECT_EQ(rs.offsetStepY, 0.0);
    EXPECT_EQ(rs.shadowOffsetX, 0.0);
    EXPECT_EQ(rs.shadowOffsetY, 0.0);
    for (const SamplePlan &s : rs.samplePlans) {
        EXPECT_EQ(s.level, 0);
        EXPECT_EQ(s.offsetX, 0.0);
        EXPECT_EQ(s.offsetY, 0.0);
    }
}

TEST_F(RadialPlanTest, SharedValuesMatchTheNormalPlan) {
    SetSlider(params, kSourceOpacity, 50);
    SetSlider(params, kOpacityMaster, 50);
    // As a 32-bit float 5/6 is rounded slightly down, so times 6 it gives about 4.9999999; in
    // double precision the product would be 5.
    in.downsample_x = PF_RationalScale{5, 6};
    SetSlider(params, kSoftness, 6);
    ASSERT_EQ(Plan(), PF_Err_NONE);
    // Half of 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(rs.sourceOpacity, 127);
    EXPECT_EQ(rs.opacityStart, 0.5 * (20 * 0.01));
    EXPECT_EQ(rs.opacityEnd, 0.5 * (50 * 0.01));
    // Left as a product because 3 * 0.2 in doubles is not the same value as the literal 0.6.
    EXPECT_EQ(rs.resolutionScale, 3 * 0.2);
    EXPECT_EQ(rs.softness, 4.0);  // the 32-bit quotient 5/6 times 6 truncates to 4
}

TEST_F(RadialPlanTest, ColourConversionFailureLeavesTheRestComplete) {
    host.Fault().Fail("PF_GetFloatingPointColorFromColorDef", 9);
    // The callback's own code comes back unchanged as a return value, and planning still runs to
    // the end, unlike the refused suite in the next test, which throws.
    EXPECT_EQ(Plan(), 9);
    EXPECT_EQ(rs.samplePlans.size(), 36u);
    EXPECT_EQ(rs.radialPadDouble, 2 * rs.radialPad);
    EXPECT_EQ(rs.sourceOpacity, 255);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(RadialPlanTest, RefusedColourSuiteRaises516BeforeTheSamples) {
    host.Fault().Fail(SuiteRegistry::FaultName(kPFColorParamSuite), 1);
    SetColor(params, PF_Pixel{200, 1, 2, 3});
    try {
        Plan();
        ADD_FAILURE() << "no exception";
    } catch (PF_Err err) {
        // The thrown code is fixed: the 1 given to the fault does not come through.
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    // The 8-bit colour is stored before the suite is needed, while the sample count and plans come
    // after it, so the exception leaves those empty.
    EXPECT_EQ(rs.colour8.alpha, 200);
    EXPECT_EQ(rs.samples, 0);
    EXPECT_TRUE(rs.samplePlans.empty());
    EXPECT_TRUE(host.Leaks().empty());
}

// Each ramp bends by its own weight along the curve of the easing "Mode": the zoom by the
// distance weight, the blur by the softness weight, the opacity by the opacity weight.
TEST_F(RadialPlanTest, EachRampFollowsItsModesCurveByItsOwnWeight) {
    // Distance 400 gives the zoom target 2; Softness 64; opacity 0.2 to 0.5; samples 1 to 4.
    // Each blur is ceil(eased softness / zoom), at least 1.
    const RampCase cases[] = {
        {"Ease In, softness weight alone", 1, 0, 100, 0,
         {1.25, 1.5, 1.75, 2},
         {1, 2, 7, 32},  // ceil(0.354 / 1.25), ceil(2 / 1.5), ceil(11.31 / 1.75), 64 / 2
         {0.275, 0.35, 0.425, 0.5}},
        {"Ease In, distance and opacity weights", 1, 100, 0, 100,
         {EaseIn4(1, 1, 1), EaseIn4(2, 1, 1), EaseIn4(3, 1, 1), 2},
         {16, 32, 41, 32},  // ceil(16 / 1.0055), ceil(32 / 1.03125), ceil(48 / 1.1768), 64 / 2
         {EaseIn4(1, 0.2, 0.3), EaseIn4(2, 0.2, 0.3), EaseIn4(3, 0.2, 0.3), 0.5}},
        {"Ease In & Out, every weight", 2, 100, 100, 100,
         {1 + 1.0 / 64, 1.5, 2 - 1.0 / 64, 2},
         {1, 22, 32, 32},  // ceil(1 / 1.0156), ceil(32 / 1.5), ceil(63 / 1.984), 64 / 2
         {0.2 + 0.3 / 64, 0.35, 0.5 - 0.3 / 64, 0.5}},
    };
    // Sample i of 4 lies at t = i / 4, and the expected Ease In values fit 2^(10 * (t - 1)). In
    // the first case at t = 0.5 the softness is 64 / 32 = 2, while the unweighted zoom stays
    // linear at 1.5, so the blur is ceil(2 / 1.5) = 2.
    for (const RampCase &c : cases) {
        RenderState state;
        SetSlider(params, kDistance, 400);
        SetSlider(params, kSoftness, 64);
        SetEasing(params, c);
        ASSERT_EQ(Plan(state), PF_Err_NONE);
        ExpectRamps(state, c, [](const SamplePlan &s) { return s.zoom; }, 0);
    }
}
