/*
 * Plans a shadow that zooms outwards from an origin: first the values common to the frame, then
 * one plan per sample. SetSharedPlanValues has to run before the loop, which reads the opacity
 * ends, easing mode and weights it stores. Within a sample the zoom comes first, because the blur
 * is divided by it and the transform is built from it.
 */
#include "RadialPlan.h"

#include <algorithm>
#include <cmath>

#include "Easing.h"
#include "HostSuiteSet.h"
#include "Matrix3.h"
#include "PlanValues.h"
#include "Truncate.h"

PF_Err BuildRadialPlan(RenderState &rs, PF_InData *inData, const PF_EffectWorld *inputWorld,
                       const PF_EffectWorld *outputWorld, const ParamSnapshot &params,
                       const PreRenderData *preRenderData) {
    auto slider = [&](int pos) { return params[pos].u.fs_d.value; };

    // The same 32-bit quotient as the Normal and Inner plan.
    const double ds = PlanDownsample(*inData);

    rs.softness = TruncateToLong(ds * slider(kSoftness));
    rs.colour8 = params[kColor].u.cd.value;

    HostSuiteSet suites(inData);
    const PF_ColorParamSuite1 *colour = suites.Get<PF_ColorParamSuite1>();
    const PF_Err result = colour->PF_GetFloatingPointColorFromColorDef(
        inData->effect_ref, &params[kColor], &rs.colourFloat);

    SetSharedPlanValues(rs, params);

    const A_long n = TruncateToLong(slider(kSamples));
    rs.samples = n;
    rs.levels = 1;

    // The origin is in the layer's pixels as the host hands it, not scaled by ds.
    rs.originX = FixedToDouble(params[kOrigin].u.td.x_value);
    rs.originY = FixedToDouble(params[kOrigin].u.td.y_value);

    const double nd = n;
    // A quarter of the percentage: Distance 200 gives 0.5, so the zoom target is 1.5, and 10
    // samples step by 0.05.
    const double zoomOut = (slider(kDistance) * 0.25) * 0.01;
    rs.zoomStep = zoomOut / nd;
    const double target = zoomOut + 1;
    rs.distance = target;
    rs.softnessStep = rs.softness / nd;
    // The margin is measured before the zoom, hence the division by the largest one: softness 30
    // at target 1.5 pads 20 on each side, 40 in all.
    rs.radialPad = TruncateToLong(std::ceil(rs.softness / target));
    rs.radialPadDouble = 2 * rs.radialPad;

    // Offset of the input in the output, formed in 32-bit integers first.
    const double dx = (inputWorld && outputWorld) ? inputWorld->origin_x - outputWorld->origin_x : 0;
    const double dy = (inputWorld && outputWorld) ? inputWorld->origin_y - outputWorld->origin_y : 0;
    const double cx = rs.originX - (preRenderData ? preRenderData->shiftX : 0.0);
    const double cy = rs.originY - (preRenderData ? preRenderData->shiftY : 0.0);

    const auto ease_fn = rs.easingMode == 0 ? &EaseInExpo : &EaseInOutExpo;
    // A negative count cast to size_t would ask for an enormous reservation, so it becomes 0; the
    // loop then adds nothing.
    rs.samplePlans.reserve(n > 0 ? static_cast<size_t>(n) : 0);
    // Counted from 1: the first sample is already one step out.
    for (A_long k = 1; k <= n; ++k) {
        const double i = k;
        const double u = i / nd;
        SamplePlan plan{};

        const double z = i * rs.zoomStep + 1;
        const double ez = ease_fn(i, 1, target - 1, nd);
        // The weight blends linear with eased: 0 keeps z, 1 gives ez, and 0.5 with z = 1.2 and ez
        // = 1.1 gives 1.15. Softness and opacity follow the same pattern.
        const double zoom = z - (z - ez) * rs.distanceEase;
        plan.zoom = zoom;

        const double s = i * rs.softnessStep;
        const double es = ease_fn(i, 0, rs.softness, nd);
        const double eased = s - (s - es) * rs.softnessEase;
        const double r = std::ceil(eased / zoom);
        plan.softness = r > 1 ? r : 1;

        const double o = (1 - u) * rs.opacityStart + u * rs.opacityEnd;
        const double eo = ease_fn(i, rs.opacityStart, rs.opacityEnd - rs.opacityStart, nd);
        plan.opacity = o - (o - std::fabs(eo)) * rs.opacityEase;

        // Move the margin-enlarged image to the input's place, then zoom it about (cx, cy).
        Matrix3 chain = kIdentityMatrix3;
        MultiplyMatrix3(TranslationMatrix3(dx, dy), chain);
        MultiplyMatrix3(TranslationMatrix3(-rs.radialPad, -rs.radialPad), chain);
        MultiplyMatrix3(TranslationMatrix3(-cx, -cy), chain);
        if (zoom != 1.0) MultiplyMatrix3(ScalingMatrix3(zoom, zoom), chain);
        MultiplyMatrix3(TranslationMatrix3(cx, cy), chain);
        // The scale is already in plan.zoom, so only the translation is kept. It equals zoom * (dx
        // - pad - cx) + cx: dx 0, pad 20, cx 100 and zoom 1.5 give -80.
        plan.translateX = chain.mat[2][0];
        plan.translateY = chain.mat[2][1];

        rs.samplePlans.push_back(plan);
    }
    return result;
}
