#include "ShadowPlan.h"

#include <algorithm>
#include <cmath>

#include "Easing.h"
#include "HostSuiteSet.h"
#include "PlanValues.h"
#include "Truncate.h"

// The arithmetic below is kept in the order written: image sizes and level choices depend on
// the exact rounding (for instance 3 x 0.2 > 0.6).

namespace {

// A level's render-target size at the "Resolution" scale. A non-empty image keeps at least one
// texel each way, however small the scale makes it; every larger size is the plain product.
A_long ScaledSize(double scale, double size) {
    const A_long scaled = TruncateToLong(scale * size);
    return size >= 1 ? std::max<A_long>(scaled, 1) : scaled;
}

}  // namespace

PF_Err BuildShadowPlan(RenderState &rs, HostSuiteSet &suites, const ParamSnapshot &params) {
    auto slider = [&](int pos) { return params[pos].u.fs_d.value; };
    const bool inner = rs.shadowType == 2;

    rs.blendMode = params[kShadowBlendMode].u.pd.value;

    // The render's factor is a 32-bit quotient, unlike pre-render's 64-bit one.
    const double ds = PlanDownsample(*rs.inData);

    rs.softness = TruncateToLong(ds * slider(kSoftness));

    SetSharedPlanValues(rs, params);

    const A_long n = TruncateToLong(slider(kSamples));
    rs.samples = n;
    rs.levels = std::min<A_long>(n, 2);

    const double degrees = FixedToDouble(params[kAngle].u.ad.value);
    const double distance = ds * slider(kDistance);
    rs.distance = distance;

    const PF_EffectWorld *base = inner ? rs.outputWorld : rs.inputWorld;
    rs.baseWidth = base ? base->width : 0;
    rs.baseHeight = base ? base->height : 0;

    const float a = static_cast<float>(degrees * 0.0174533);
    const double sn = static_cast<double>(sinf(a));  // 32-bit sine and cosine, widened
    const double cs = static_cast<double>(cosf(a));

    // Angle 0 casts upwards (negative y), 90 to the right.
    rs.offsetX = sn * distance;
    rs.offsetY = -(cs * distance);
    rs.offsetStepX = rs.offsetX / n;
    rs.offsetStepY = rs.offsetY / n;

    const double s0 = ds * slider(kOffsetShadow);
    rs.shadowOffsetX = s0 * sn;
    rs.shadowOffsetY = -(s0 * cs);

    // The 1e-6 keeps sample N/2 of an even N on the first level.
    const double levelFactor = static_cast<double>(rs.levels) / static_cast<double>(n) - 0.000001;

    const auto ease_fn = rs.easingMode == 0 ? &EaseInExpo : &EaseInOutExpo;
    const double nd = n;
    rs.samplePlans.reserve(n > 0 ? static_cast<size_t>(n) : 0);
    for (A_long k = 0; k < n; ++k) {
        const double i = k;
        SamplePlan plan{};
        plan.level = TruncateToLong(std::floor(i * levelFactor));
        const double u = (i + 1) / nd;
        const double x = i * rs.offsetStepX;
        const double y = i * rs.offsetStepY;
        const double s = (i / nd) * rs.softness;
        const double o = (1 - u) * rs.opacityStart + u * rs.opacityEnd;
        const double ex = ease_fn(i, 0, rs.offsetX, nd);
        const double ey = ease_fn(i, 0, rs.offsetY, nd);
        const double es = ease_fn(i, 0, rs.softness, nd);
        const double eo = ease_fn(i, rs.opacityStart, rs.opacityEnd - rs.opacityStart, nd);
        plan.offsetX = x - (x - ex) * rs.distanceEase;
        plan.offsetY = y - (y - ey) * rs.distanceEase;
        plan.softness = s - (s - es) * rs.softnessEase;
        plan.opacity = o - (o - std::fabs(eo)) * rs.opacityEase;
        rs.samplePlans.push_back(plan);
    }

    for (A_long j = 1; j <= rs.levels; ++j) {
        const double blur = std::ceil((rs.softness / rs.levels) * j);
        const double pad = inner ? 0.0 : 2 * blur;
        const double w = rs.baseWidth + pad;
        const double h = rs.baseHeight + pad;
        LevelPlan level{};
        level.width = TruncateToLong(w);
        level.height = TruncateToLong(h);
        level.scaledWidth = ScaledSize(rs.resolutionScale, w);
        level.scaledHeight = ScaledSize(rs.resolutionScale, h);
        rs.levelPlans.push_back(level);
    }

    rs.colour8 = params[kColor].u.cd.value;
    const PF_ColorParamSuite1 *colour = suites.Get<PF_ColorParamSuite1>();
    return colour->PF_GetFloatingPointColorFromColorDef(rs.inData->effect_ref, &params[kColor],
                                                        &rs.colourFloat);
}
