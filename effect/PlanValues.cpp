#include "PlanValues.h"

#include <algorithm>

#include "Truncate.h"

double PlanDownsample(const PF_InData &inData) {
    const PF_RationalScale &dsx = inData.downsample_x;
    // Both terms are narrowed before the division: 1/3 gives about 0.33333334, slightly above the
    // 64-bit quotient.
    return static_cast<double>(static_cast<float>(dsx.num) / static_cast<float>(dsx.den));
}

// Kept in the order written. The source opacity is percent x 255 / 100 rather than percent x 2.55:
// the latter's 64-bit product at 100 % is 254.99999999999997, which would lay an opaque layer
// in front at 254/255.
void SetSharedPlanValues(RenderState &rs, const ParamSnapshot &params) {
    auto slider = [&](int pos) { return params[pos].u.fs_d.value; };

    const double master = slider(kOpacityMaster) * 0.01;
    rs.opacityStart = master * (slider(kOpacityStart) * 0.01);
    rs.opacityEnd = master * (slider(kOpacityEnd) * 0.01);
    rs.resolutionScale = static_cast<double>(params[kResolution].u.pd.value) * 0.2;
    rs.easingMode = params[kEasingMode].u.pd.value - 1;
    const double ease = slider(kEase) * 0.01;
    rs.softnessEase = std::min((slider(kSoftnessWeight) * 0.01) * ease, 1.0);
    rs.distanceEase = std::min((slider(kDistanceWeight) * 0.01) * ease, 1.0);
    rs.opacityEase = std::min((slider(kOpacityWeight) * 0.01) * ease, 1.0);
    rs.sourceOpacity = static_cast<A_u_char>(TruncateToLong(slider(kSourceOpacity) * 255 / 100) & 0xFF);
}
