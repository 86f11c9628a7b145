#include "TransferRect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Guarded.h"
#include "ImageOps.h"

namespace {

using BlendFunc = float (*)(float cb, float cs);

float Normal(float, float cs) { return cs; }
float Multiply(float cb, float cs) { return cb * cs; }
float Screen(float cb, float cs) { return cb + cs - cb * cs; }
// Both halves meet at cs = 0.5, where each gives cb. Above it the source is stretched back to
// 0..1: cb 0.4 with cs 0.75 is Screen(0.4, 0.5) = 0.7.
float HardLight(float cb, float cs) { return cs <= 0.5f ? Multiply(cb, 2 * cs) : Screen(cb, 2 * cs - 1); }
// The arguments are swapped, so the backdrop rather than the source picks between multiply and
// screen.
float Overlay(float cb, float cs) { return HardLight(cs, cb); }
// A source of 0.5 leaves the backdrop as it is; darker sources pull it down and lighter ones push
// it towards d. The two forms of d join at cb = 0.25, where both give 0.5.
float SoftLight(float cb, float cs) {
    if (cs <= 0.5f) return cb - (1 - 2 * cs) * cb * (1 - cb);
    const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(std::max(cb, 0.f));
    return cb + (2 * cs - 1) * (d - cb);
}
// The order of the tests matters: a full backdrop stays 1 even under a zero source, and the second
// test keeps the division away from zero. For example, cb 0.8 with cs 0.5 gives 1 - 0.2 / 0.5 =
// 0.6, while cb 0.2 reaches the cap and gives 0.
float ColorBurn(float cb, float cs) {
    if (cb >= 1) return 1;
    if (cs <= 0) return 0;
    return 1 - std::min(1.f, (1 - cb) / cs);
}
float Add(float cb, float cs) { return std::min(1.f, cb + cs); }
float Darken(float cb, float cs) { return std::min(cb, cs); }
float LinearBurn(float cb, float cs) { return std::max(0.f, cb + cs - 1); }

// Works on the straight colour and leaves alpha out; callers that want coverage to count must
// multiply by alpha themselves. The weights add up to 1, so white has luma 1.
float Luma(const PF_PixelFloat &p) { return 0.3f * p.red + 0.59f * p.green + 0.11f * p.blue; }

// Exact at both ends (t 0 gives a, t 1 gives b) and where a equals b, as C++20's std::lerp: an
// opaque source over an opaque backdrop is the blended colour to the last bit, and an opaque
// source over any backdrop in Normal is the source.
float Lerp(float a, float b, float t) {
    if ((a <= 0 && b >= 0) || (a >= 0 && b <= 0)) return t * b + (1 - t) * a;
    if (t == 1) return b;
    const float x = a + t * (b - a);
    return (t > 1) == (b > a) ? std::max(b, x) : std::min(b, x);
}

// Copy mixes the premultiplied pixels, so that a transparent end adds no colour.
inline PF_PixelFloat CopyPixel(const PF_PixelFloat &s, const PF_PixelFloat &d, float o, bool rgbOnly) {
    PF_PixelFloat r = d;
    // With the alpha kept, the straight colours are mixed directly and neither pixel's alpha
    // weighs in.
    if (rgbOnly) {
        r.red = Lerp(d.red, s.red, o), r.green = Lerp(d.green, s.green, o), r.blue = Lerp(d.blue, s.blue, o);
        return r;
    }
    r.alpha = Lerp(d.alpha, s.alpha, o);
    // Dividing by the new alpha returns to straight colour. An opaque red of 1 copied at o = 0.5
    // over a clear pixel gives alpha 0.5 and red 0.5 / 0.5 = 1, so the red is not darkened. A
    // result with no alpha gets zero colour instead of a division by zero.
    auto mix = [&](float cd, float cs) { return r.alpha > 0 ? Lerp(d.alpha * cd, s.alpha * cs, o) / r.alpha : 0.f; };
    r.red = mix(d.red, s.red), r.green = mix(d.green, s.green), r.blue = mix(d.blue, s.blue);
    return r;
}

// The source composited over the destination with b, the blended colour B(backdrop, source).
inline PF_PixelFloat Over(const PF_PixelFloat &s, const PF_PixelFloat &d, const PF_PixelFloat &b, float o,
                          bool rgbOnly) {
    PF_PixelFloat r = d;
    const float as = s.alpha * o, ab = d.alpha;
    if (rgbOnly) {
        auto mix = [&](float cb, float bc) { return (1 - as) * cb + as * bc; };
        r.red = mix(d.red, b.red), r.green = mix(d.green, b.green), r.blue = mix(d.blue, b.blue);
        return r;
    }
    // Written as interpolations, so that an opaque source at full opacity gives back its own
    // pixel to the last bit: the blended colour is cs where the backdrop is clear and bc where
    // it is opaque, and nothing of the backdrop remains under it.
    r.alpha = as + ab * (1 - as);
    auto mix = [&](float cb, float cs, float bc) {
        const float co = as * Lerp(cs, bc, ab) + (1 - as) * ab * cb;
        return r.alpha > 0 ? co / r.alpha : 0.f;
    };
    r.red = mix(d.red, s.red, b.red), r.green = mix(d.green, s.green, b.green), r.blue = mix(d.blue, s.blue, b.blue);
    return r;
}

// Separable modes blend channel by channel.
template <BlendFunc B>
PF_PixelFloat BlendPixel(const PF_PixelFloat &s, const PF_PixelFloat &d, float o, bool rgbOnly) {
    // The zero alpha is a filler, since Over reads only the colours of b.
    const PF_PixelFloat b{0, B(d.red, s.red), B(d.green, s.green), B(d.blue, s.blue)};
    return Over(s, d, b, o, rgbOnly);
}

// The one non-separable mode: B is whichever whole colour has the lower luma.
PF_PixelFloat DarkerColorPixel(const PF_PixelFloat &s, const PF_PixelFloat &d, float o, bool rgbOnly) {
    // Equal lumas keep the destination's colour.
    return Over(s, d, Luma(s) < Luma(d) ? s : d, o, rgbOnly);
}

// The stencil and silhouette modes act on alpha alone, so the RGB-only switch does not apply.
// Luma is that of the premultiplied source: a transparent source pixel has none.
template <bool kLuma, bool kInvert>
PF_PixelFloat StencilPixel(const PF_PixelFloat &s, const PF_PixelFloat &d, float o, bool) {
    // k is the share of the destination's alpha that survives at full opacity. Luma is clamped
    // because float colours can lie outside 0..1.
    float k = kLuma ? std::clamp(Luma(s), 0.f, 1.f) * s.alpha : s.alpha;
    if (kInvert) k = 1 - k;
    PF_PixelFloat r = d;
    // Opacity fades between no change and a full scaling by k: k = 0.25 at o = 0.5 leaves 1 - 0.5
    // * 0.75 = 0.625 of the alpha.
    r.alpha = d.alpha * (1 - o * (1 - k));
    return r;
}

// A row of n pixels in one mode: the destination row becomes the composite; o is in 0..1.
using RowFunc = void (*)(const PF_PixelFloat *s, PF_PixelFloat *d, size_t n, float o, bool rgbOnly);

// The pixel function is a template argument, so the mode is looked up once per transfer and not
// for each pixel. It returns by value, so d[i] is fully read before it is overwritten.
template <PF_PixelFloat (*Pixel)(const PF_PixelFloat &, const PF_PixelFloat &, float, bool)>
void Row(const PF_PixelFloat *s, PF_PixelFloat *d, size_t n, float o, bool rgbOnly) {
    for (size_t i = 0; i < n; ++i) d[i] = Pixel(s[i], d[i], o, rgbOnly);
}

struct ModeRow {
    PF_TransferMode mode;
    RowFunc composite;
};

// Every transfer mode this host composites.
constexpr ModeRow kModes[] = {
    {PF_Xfer_COPY, &Row<&CopyPixel>},
    {PF_Xfer_IN_FRONT, &Row<&BlendPixel<&Normal>>},
    {PF_Xfer_ADD, &Row<&BlendPixel<&Add>>},
    {PF_Xfer_MULTIPLY, &Row<&BlendPixel<&Multiply>>},
    {PF_Xfer_SCREEN, &Row<&BlendPixel<&Screen>>},
    {PF_Xfer_OVERLAY, &Row<&BlendPixel<&Overlay>>},
    {PF_Xfer_SOFT_LIGHT, &Row<&BlendPixel<&SoftLight>>},
    {PF_Xfer_HARD_LIGHT, &Row<&BlendPixel<&HardLight>>},
    {PF_Xfer_COLOR_BURN, &Row<&BlendPixel<&ColorBurn>>},
    {PF_Xfer_COLOR_BURN2, &Row<&BlendPixel<&ColorBurn>>},
    {PF_Xfer_DARKEN, &Row<&BlendPixel<&Darken>>},
    {PF_Xfer_LINEAR_BURN, &Row<&BlendPixel<&LinearBurn>>},
    {PF_Xfer_DARKER_COLOR, &Row<&DarkerColorPixel>},
    {PF_Xfer_MULTIPLY_ALPHA, &Row<&StencilPixel<false, false>>},
    {PF_Xfer_MULTIPLY_ALPHA_LUMA, &Row<&StencilPixel<true, false>>},
    {PF_Xfer_MULTIPLY_NOT_ALPHA, &Row<&StencilPixel<false, true>>},
    {PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA, &Row<&StencilPixel<true, true>>},
};

// Null means the mode is not supported. The result points into a static table, so it stays valid
// and needs no release.
const ModeRow *FindMode(PF_TransferMode mode) {
    for (const ModeRow &row : kModes)
        if (row.mode == mode) return &row;
    return nullptr;
}

}  // namespace

TransferRect::TransferRect(Host &host) {
    table = PF_WorldTransformSuite1{&Guarded<&Transfer>::Call};
    host.Suites().Register(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, &table);
}

bool TransferRect::Supports(PF_TransferMode mode) { return FindMode(mode) != nullptr; }

// An unsupported mode returns the destination pixel unchanged. The row function runs on a row of
// one, with r serving as both backdrop and result.
PF_PixelFloat TransferRect::Composite(PF_TransferMode mode, const PF_PixelFloat &s,
                                      const PF_PixelFloat &d, float opacity, bool rgbOnly) {
    const ModeRow *row = FindMode(mode);
    PF_PixelFloat r = d;
    if (row) row->composite(&s, &r, 1, std::clamp(opacity, 0.f, 1.f), rgbOnly);
    return r;
}

// Returns a copy made under the lock, so the caller can walk it while other transfers are being
// recorded.
std::vector<TransferRect::Call> TransferRect::Calls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

void TransferRect::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
}

PF_Err TransferRect::Record(const Call &call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
    return call.answer;
}

PF_Err TransferRect::Transfer(PF_ProgPtr effect_ref, PF_Quality, PF_ModeFlags, PF_Field,
                              const PF_Rect *src_rec, const PF_EffectWorld *src,
                              const PF_CompositeMode *comp_mode, const PF_MaskWorld *mask_world0,
                              A_long dest_x, A_long dest_y, PF_EffectWorld *dst) {
    Host &host = Host::Current();
    // Null arguments are logged as zeroed records, so a refused call can be recorded too. The
    // worlds' records are copied, not their pixels.
    Call call{comp_mode ? *comp_mode : PF_CompositeMode{}, src_rec ? *src_rec : PF_Rect{},
              src ? *src : PF_EffectWorld{}, dst ? *dst : PF_EffectWorld{}, dest_x, dest_y,
              host.Fault().Check("transfer_rect")};
    if (call.answer) return host.Get<TransferRect>().Record(call);
    call.answer = Apply(effect_ref, src_rec, src, comp_mode, mask_world0, dest_x, dest_y, dst);
    // The log is locked only after the compositing, so overlapping transfers are listed in the
    // order they reach this point.
    return host.Get<TransferRect>().Record(call);
}

PF_Err TransferRect::Apply(PF_ProgPtr effect_ref, const PF_Rect *src_rec, const PF_EffectWorld *src,
                           const PF_CompositeMode *comp_mode, const PF_MaskWorld *mask_world0,
                           A_long dest_x, A_long dest_y, PF_EffectWorld *dst) {
    Host &host = Host::Current();
    if (effect_ref != EffectRefOf(host) || !src || !dst || !comp_mode || !src->data || !dst->data)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Masks are not offered by this host; images of two depths are not mixed.
    if (mask_world0 || ImageOps::Depth(*src) != ImageOps::Depth(*dst) || !Supports(comp_mode->xfer))
        return PF_Err_BAD_CALLBACK_PARAM;

    // The source rectangle, cut to the source and then to where it lands in the destination.
    PF_Rect s = ImageOps::Clip(src_rec ? *src_rec : PF_Rect{0, 0, src->width, src->height}, *src);
    // dest_x and dest_y place the corner of the uncut rectangle, so whatever was cut off its left
    // or top moves the landing point. If the cut moves left from -10 to 0 and dest_x is 5, the
    // pixels start at 15.
    const A_long dx = dest_x + (s.left - (src_rec ? src_rec->left : 0));
    const A_long dy = dest_y + (s.top - (src_rec ? src_rec->top : 0));
    const A_long x0 = std::max<A_long>(dx, 0), y0 = std::max<A_long>(dy, 0);
    const A_long x1 = std::min<A_long>(dx + (s.right - s.left), dst->width);
    const A_long y1 = std::min<A_long>(dy + (s.bottom - s.top), dst->height);
    // A rectangle that misses the destination entirely counts as success, with nothing written.
    if (x0 >= x1 || y0 >= y1) return PF_Err_NONE;

    // Cannot be null here, because Supports has already accepted the mode.
    const ModeRow *mode = FindMode(comp_mode->xfer);
    const float opacity = std::clamp(comp_mode->opacity / 255.f, 0.f, 1.f);
    const bool rgbOnly = comp_mode->rgb_only != 0;
    const A_long n = x1 - x0;
    // One pair of row buffers serves all the rows. The dest buffer holds the backdrop before the
    // composite and the result after it.
    std::vector<PF_PixelFloat> source(static_cast<size_t>(n)), dest(static_cast<size_t>(n));
    for (A_long y = y0; y < y1; ++y) {
        // The source row is read before the destination row is written.
        ImageOps::ReadRow(*src, s.left + (x0 - dx), s.top + (y - dy), n, source.data());
        ImageOps::ReadRow(*dst, x0, y, n, dest.data());
        mode->composite(source.data(), dest.data(), dest.size(), opacity, rgbOnly);
        ImageOps::WriteRow(*dst, x0, y, n, dest.data());
    }
    return PF_Err_NONE;
}
