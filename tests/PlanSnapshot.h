// A parameter snapshot filled by hand with the controls' defaults, in the host's own
// representation, for tests of the planners and of pre-render.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ParamSnapshot.h"
#include "RenderState.h"

namespace plan_snapshot {

inline void SetSlider(ParamSnapshot &s, int pos, double v) {
    s[pos].param_type = PF_Param_FLOAT_SLIDER;
    s[pos].u.fs_d.value = v;
}
inline void SetPopup(ParamSnapshot &s, int pos, A_long v) {
    s[pos].param_type = PF_Param_POPUP;
    s[pos].u.pd.value = v;
}
inline void SetAngle(ParamSnapshot &s, double degrees) {
    s[kAngle].param_type = PF_Param_ANGLE;
    s[kAngle].u.ad.value = static_cast<PF_Fixed>(degrees * 65536.0);
}
inline void SetOrigin(ParamSnapshot &s, double x, double y) {
    s[kOrigin].param_type = PF_Param_POINT;
    s[kOrigin].u.td.x_value = static_cast<PF_Fixed>(x * 65536.0);
    s[kOrigin].u.td.y_value = static_cast<PF_Fixed>(y * 65536.0);
}
inline void SetColor(ParamSnapshot &s, PF_Pixel c) {
    s[kColor].param_type = PF_Param_COLOR;
    s[kColor].u.cd.value = c;
}

inline ParamSnapshot Defaults() {
    ParamSnapshot s;
    std::memset(s.data(), 0, sizeof(PF_ParamDef) * s.size());
    SetPopup(s, kShadowType, 1);
    SetAngle(s, 135);
    SetOrigin(s, 0, 0);
    SetSlider(s, kDistance, 250);
    SetSlider(s, kSoftness, 250);
    SetColor(s, PF_Pixel{255, 0, 0, 0});
    SetPopup(s, kShadowBlendMode, 1);
    SetSlider(s, kOpacityStart, 20);
    SetSlider(s, kOpacityEnd, 50);
    SetSlider(s, kOpacityMaster, 100);
    SetPopup(s, kEasingMode, 1);
    SetSlider(s, kEase, 100);
    SetSlider(s, kDistanceWeight, 80);
    SetSlider(s, kSoftnessWeight, 100);
    SetSlider(s, kOpacityWeight, 100);
    SetPopup(s, kTextureBlendMode, 15);
    SetSlider(s, kTextureStrength, 100);
    SetSlider(s, kSamples, 36);
    SetPopup(s, kResolution, 3);
    SetPopup(s, kPrioritise, 1);
    SetSlider(s, kSourceOpacity, 100);
    SetSlider(s, kOffsetShadow, 1);
    SetSlider(s, kBufferExpansion, 0);
    return s;
}

// The Ease In curve over d = 4 samples from b by c, at t > 0.
inline double EaseIn4(int t, double b, double c) { return std::pow(2.0, 10 * (t / 4.0 - 1)) * c + b; }

// One case of the ramps of four samples: the easing "Mode", the three weights, and per sample
// what moves (Normal and Inner: the x offset; Radial: the zoom), the softness and the opacity.
struct RampCase {
    const char *why;
    int mode;
    double distanceWeight, softnessWeight, opacityWeight;
    double moved[4], softness[4], opacity[4];
};

inline void SetEasing(ParamSnapshot &s, const RampCase &c) {
    SetSlider(s, kSamples, 4);
    SetPopup(s, kEasingMode, c.mode);
    SetSlider(s, kDistanceWeight, c.distanceWeight);
    SetSlider(s, kSoftnessWeight, c.softnessWeight);
    SetSlider(s, kOpacityWeight, c.opacityWeight);
}

// The four samples against a case; `moved` reads what moves in a sample.
template <class Moved>
void ExpectRamps(const RenderState &state, const RampCase &c, Moved moved, double softnessTolerance) {
    ASSERT_EQ(state.samplePlans.size(), 4u) << c.why;
    for (int i = 0; i < 4; ++i) {
        const SamplePlan &s = state.samplePlans[size_t(i)];
        EXPECT_NEAR(moved(s), c.moved[i], 1e-9) << c.why << " sample " << i;
        EXPECT_NEAR(s.softness, c.softness[i], softnessTolerance) << c.why << " sample " << i;
        EXPECT_NEAR(s.opacity, c.opacity[i], 1e-12) << c.why << " sample " << i;
    }
}

}  // namespace plan_snapshot
