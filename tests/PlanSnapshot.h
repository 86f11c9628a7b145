// A parameter snapshot filled by hand with the controls' defaults, in the host's own
// representation, for tests of the planners and of pre-render.
#pragma once

#include <cstring>

#include "ParamSnapshot.h"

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

}  // namespace plan_snapshot
