/*
 * Answers the host's sizing call: works out how large an output the shadow needs, requests the
 * input and texture, and records where the input lies in that output. SmartPreRender takes the
 * parameter snapshot, checks out the input and passes its rectangles in a Frame to the function
 * for the shadow type. That function writes the output rectangles and the block, and returns the
 * rectangle for the texture's checkout, so the input has to be checked out first. Once stored in
 * the output, the block belongs to the host, which releases it through FreePreRenderData.
 */
#include "SmartPreRender.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Commands.h"
#include "HostSuiteSet.h"
#include "Matrix3.h"
#include "ParamSnapshot.h"
#include "PreRenderData.h"
#include "Truncate.h"

// Sizes depend on the exact rounding, so the arithmetic keeps the order it is written in:
// 64-bit floats, angles rounded to 32 bits for sinf and cosf, truncation towards zero.

namespace {

constexpr A_long kInputCheckoutId = 0;
constexpr A_long kTextureCheckoutId = 32;  // smart render asks for the texture's pixels under it

// Right and bottom are exclusive, so equal edges already mean empty.
bool IsEmpty(const PF_LRect &r) { return r.left >= r.right || r.top >= r.bottom; }

// An empty rectangle can become a real one: all zeros grown by 3 spans -3 to 3.
void Grow(PF_LRect &r, A_long by) {
    r.left -= by;
    r.top -= by;
    r.right += by;
    r.bottom += by;
}

PF_LRect United(const PF_LRect &x, const PF_LRect &y) {
    PF_LRect r = x;
    UnionRect(y, r);
    return r;
}

// What the shadow types share: the snapshot, the downsample factor, the expansion and the
// input's rectangles as checked out.
struct Frame {
    // Held by reference, so the snapshot must outlive the Frame.
    const ParamSnapshot &params;
    double ds;
    A_long e;
    PF_LRect request;  // R
    PF_LRect o;        // the input's result rectangle
    PF_LRect m;        // its maximum rectangle, clipped and grown like R
    PF_CheckoutResult input;

    double Slider(int pos) const { return params[pos].u.fs_d.value; }
    double Degrees() const { return FixedToDouble(params[kAngle].u.ad.value); }
};

// Normal: the layer's rectangle moved along the angle by the distance, blurred by the softness.
// Returns the texture's rectangle.
PF_LRect NormalRects(const Frame &f, PF_PreRenderOutput &out, PreRenderData &block) {
    const double softness = f.Slider(kSoftness);
    // Blur reach per side: softness 40 at ds 0.5 gives 10.
    const A_long L = TruncateToLong(softness * 0.5 * f.ds);
    const float a = static_cast<float>(f.Degrees() * 0.0174533);
    const double K = (f.Slider(kOffsetShadow) + f.Slider(kDistance)) * f.ds;
    // Angle 0 casts upwards, 90 to the right.
    const A_long D = TruncateToLong(std::ceil(static_cast<double>(sinf(a)) * K));
    // Rounding up happens before the sign is turned, so the two directions differ: K = 10.5 gives
    // -11 at angle 0 but 10 at 180.
    const A_long E = TruncateToLong(-std::ceil(static_cast<double>(cosf(a)) * K));
    const A_long G = TruncateToLong(softness * 0.25 * f.ds) + f.e;

    PF_LRect m = f.m;
    Grow(m, G);
    // The shadow's rectangle is m moved by (D, E) and widened by L: m from 0 to 100 with L = 10
    // and D = 20 spans 10 to 130.
    const PF_LRect S{m.left - L + D, m.top - L + E, m.right + L + D, m.bottom + L + E};
    PF_LRect u = United(m, S);
    // Leaves at least one pixel each way, even when the rectangles it came from were empty.
    u.left = std::min(u.left, u.right - 1);
    u.top = std::min(u.top, u.bottom - 1);

    const PF_LRect o2 = United(f.o, u);
    const PF_LRect m2 = United(m, u);
    // Merges with what the output already holds; an empty rectangle there is simply replaced.
    UnionRect(o2, out.result_rect);
    UnionRect(m2, out.max_result_rect);
    // The mean of the two edge differences is the distance between the centres: input 0 to 100
    // inside -10 to 130 gives (10 - 30) * 0.5 = -10.
    block.shiftX = ((f.o.left - m2.left) + (f.o.right - m2.right)) * 0.5;
    block.shiftY = ((f.o.top - m2.top) + (f.o.bottom - m2.bottom)) * 0.5;
    return o2;
}

// Inner: the input is padded on the sides the shadow falls in from.
PF_LRect InnerRects(const Frame &f, PF_PreRenderOutput &out, PreRenderData &block) {
    // fmod keeps the sign of the angle, so -90 stays -90 and becomes 270 here, as the range tests
    // below need.
    double A = std::fmod(f.Degrees(), 360.0);
    if (A < 0) A += 360;
    const float a = static_cast<float>(A * 0.0174533);
    const double K = (f.Slider(kOffsetShadow) + f.Slider(kDistance)) * f.ds;
    const A_long L = TruncateToLong(f.Slider(kSoftness) * 0.5 * f.ds);
    const double sn = sinf(a);
    const double cs = cosf(a);

    // A shadow cast to the right comes in from the left, so the padded side is opposite the
    // direction. Angle 45 with K = 100 pads left and bottom by 71 each. The comparisons are
    // strict, so at 0 or 180 neither left nor right is padded here.
    if (0 < A && A < 180) block.padLeft = TruncateToLong(std::ceil(sn * K));
    if (180 < A && A < 360) block.padRight = TruncateToLong(-std::ceil(sn * K));
    if (A > 270 || A < 90) block.padBottom = TruncateToLong(std::ceil(cs * K));
    if (90 < A && A < 270) block.padTop = TruncateToLong(-std::ceil(cs * K));
    // Blur spreads to all sides, so L is the least padding: with 71 on the left and L = 20, the
    // right still gets 20.
    block.padLeft = std::max(block.padLeft, L);
    block.padTop = std::max(block.padTop, L);
    block.padRight = std::max(block.padRight, L);
    block.padBottom = std::max(block.padBottom, L);

    const PF_LRect P{f.o.left - block.padLeft, f.o.top - block.padTop, f.o.right + block.padRight,
                     f.o.bottom + block.padBottom};
    const PF_LRect o2 = United(f.o, P);
    UnionRect(o2, out.result_rect);
    UnionRect(United(f.m, P), out.max_result_rect);
    return o2;
}

// Radial: the layer's rectangle scaled about the origin (by more than the render's final zoom).
PF_LRect RadialRects(const Frame &f, bool collapsed, PF_PreRenderOutput &out, PreRenderData &block) {
    const double ox = FixedToDouble(f.params[kOrigin].u.td.x_value);
    const double oy = FixedToDouble(f.params[kOrigin].u.td.y_value);
    // Uses the whole percentage where the render plan takes a quarter: Distance 200 gives 3 here
    // and a target of 1.5 there.
    const double S = f.Slider(kDistance) * 0.01 + 1;
    const double softness = f.Slider(kSoftness);
    // Softness is cut to whole pixels before the division: 30 at S = 1.5 gives 2 * 20 = 40.
    const A_long pad = TruncateToLong(2 * std::ceil(TruncateToLong(softness * f.ds) / S));
    const A_long g = TruncateToLong(softness * 0.25 * f.ds);

    PF_LRect m = f.m;
    Grow(m, g);
    const double w = m.right - m.left;
    const double h = m.bottom - m.top;
    // The origin relative to m's corner, because the corners below start in m's own coordinates;
    // the last translation of the chain moves them back.
    const double px = ox - m.left;
    const double py = oy - m.top;

    auto scaleAboutOrigin = [&](Matrix3 &chain) {
        MultiplyMatrix3(TranslationMatrix3(-px, -py), chain);
        if (S != 1.0) MultiplyMatrix3(ScalingMatrix3(S, S), chain);
        MultiplyMatrix3(TranslationMatrix3(px, py), chain);
        MultiplyMatrix3(TranslationMatrix3(m.left, m.top), chain);
    };
    // Each chain's translation is the image of one corner: tl starts at (0, 0), br at (w, h). With
    // m from 0 to 100, the origin at 50 and S = 2, they land on -50 and 150.
    Matrix3 tl = kIdentityMatrix3;
    scaleAboutOrigin(tl);
    Matrix3 br = kIdentityMatrix3;
    MultiplyMatrix3(TranslationMatrix3(w, h), br);
    scaleAboutOrigin(br);

    PF_LRect Q{TruncateToLong(tl.mat[2][0]) - pad, TruncateToLong(tl.mat[2][1]) - pad,
               TruncateToLong(br.mat[2][0]) + pad, TruncateToLong(br.mat[2][1]) + pad};
    if (collapsed) {
        // A collapsed layer is held to the reference size. The right and bottom edges are limited
        // first, because the left and top limits depend on them; a Q wholly beyond a width of 1920
        // ends as 1919 to 1920.
        Q.right = std::min(Q.right, f.input.ref_width);
        Q.bottom = std::min(Q.bottom, f.input.ref_height);
        Q.left = std::min(std::max(Q.left, A_long(0)), Q.right - 1);
        Q.top = std::min(std::max(Q.top, A_long(0)), Q.bottom - 1);
    } else {
        Q.left = std::min(Q.left, Q.right - 1);
        Q.top = std::min(Q.top, Q.bottom - 1);
    }
    const PF_LRect u = United(m, Q);
    UnionRect(u, out.result_rect);
    UnionRect(u, out.max_result_rect);
    if (collapsed) {
        // request.left already has e taken off, so subtracting e again cancels it. Clipped left
        // 100 with e = 5 gives 95; u.left = 80 then yields 80 - 95 - 5 = -20, the distance from
        // 100.
        block.shiftX = u.left - f.request.left - f.e;
        block.shiftY = u.top - f.request.top - f.e;
    } else {
        block.shiftX = u.left - f.o.left;
        block.shiftY = u.top - f.o.top;
    }
    return out.max_result_rect;
}

}  // namespace

// The host passes back the untyped pointer, so the cast must name the type allocated in
// SmartPreRender.
void FreePreRenderData(void *block) { delete static_cast<PreRenderData *>(block); }

// An empty dst is replaced, not merged; otherwise a zeroed rectangle would stretch the result to
// (0, 0). An empty src leaves a non-empty dst unchanged.
void UnionRect(const PF_LRect &src, PF_LRect &dst) {
    if (IsEmpty(dst)) {
        dst = src;
    } else if (!IsEmpty(src)) {
        dst.left = std::min(dst.left, src.left);
        dst.top = std::min(dst.top, src.top);
        dst.right = std::max(dst.right, src.right);
        dst.bottom = std::max(dst.bottom, src.bottom);
    }
}

PF_Err SmartPreRender(PF_InData *inData, PF_OutData *, PF_PreRenderExtra *extra) {
    // A host record missing: nothing to size or hand over.
    if (!inData || !extra || !extra->input || !extra->output || !extra->cb || !extra->cb->checkout_layer) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ParamSnapshot params;
    if (PF_Err err = TakeParamSnapshot(inData, params)) return err;
    HostSuiteSet suites(inData);

    const double ds = static_cast<double>(inData->downsample_x.num) / inData->downsample_x.den;
    // Half the expansion goes on each side, rounded up: 5 at full resolution gives 3.
    const A_long e = TruncateToLong(std::ceil(params[kBufferExpansion].u.fs_d.value * ds * 0.5));
    const A_long scaledWidth = TruncateToLong(inData->width * ds);
    const A_long scaledHeight = TruncateToLong(inData->height * ds);
    // Heights are scaled by the horizontal factor too.
    auto clipAndGrow = [&](const PF_LRect &r) {
        // Clipping precedes growing, so the margin may reach outside the layer: left -20 with e =
        // 3 becomes -3.
        return PF_LRect{std::max(r.left, A_long(0)) - e, std::max(r.top, A_long(0)) - e,
                        std::min(r.right, scaledWidth) + e, std::min(r.bottom, scaledHeight) + e};
    };

    PF_RenderRequest request = extra->input->output_request;
    request.preserve_rgb_of_zero_alpha = true;
    request.rect = clipAndGrow(request.rect);

    // A failed checkout leaves the zeroed record: the rectangles below come out of empty ones.
    Frame frame{params, ds, e, request.rect, {}, {}, {}};
    PF_Err err = extra->cb->checkout_layer(inData->effect_ref, kInputLayer, kInputCheckoutId, &request,
                                           inData->current_time, inData->time_step,
                                           inData->time_scale, &frame.input);
    frame.o = frame.input.result_rect;
    frame.m = clipAndGrow(frame.input.max_result_rect);

    // Handed over at once, so that nothing after this can lose it.
    PreRenderData *block = new (std::nothrow) PreRenderData{};
    if (!block) return PF_Err_OUT_OF_MEMORY;
    PF_PreRenderOutput &out = *extra->output;
    out.pre_render_data = block;
    // No path below deletes the block; the host frees it through this function, also when an error
    // is returned.
    out.delete_pre_render_data_func = &FreePreRenderData;

    AEGP_LayerFlags layerFlags = 0;
    if (!err) {
        AEGP_LayerH layer = nullptr;
        // An error here also skips the texture checkout, yet the rectangles are still worked out.
        err = suites.Get<AEGP_PFInterfaceSuite1>()->AEGP_GetEffectLayer(inData->effect_ref, &layer);
        if (!err) err = suites.Get<AEGP_LayerSuite13>()->AEGP_GetLayerFlags(layer, &layerFlags);
        if (err) layerFlags = 0;  // counts as not collapsed
    }

    const A_long shadowType = params[kShadowType].u.pd.value;
    // Copies the input's request so that the texture's differs only in its rectangle.
    PF_RenderRequest textureRequest = request;
    if (shadowType == 2) {
        textureRequest.rect = InnerRects(frame, out, *block);
    } else if (shadowType >= 3) {
        const bool collapsed = (layerFlags & AEGP_LayerFlag_COLLAPSE) != 0;
        textureRequest.rect = RadialRects(frame, collapsed, out, *block);
    } else {
        textureRequest.rect = NormalRects(frame, out, *block);
    }

    // The returned rectangles are not read; the checkout is made so that smart render can fetch
    // the pixels under this id.
    if (!err) {
        PF_CheckoutResult textureResult{};
        err = extra->cb->checkout_layer(inData->effect_ref, kTextureLayer, kTextureCheckoutId,
                                        &textureRequest, inData->current_time, inData->time_step,
                                        inData->time_scale, &textureResult);
    }

    // Tells the host that the result may be larger than the rectangle it requested.
    out.flags |= PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    return err;
}
