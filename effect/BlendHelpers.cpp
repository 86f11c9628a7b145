#include "BlendHelpers.h"

#include <algorithm>
#include <array>

namespace {

// 1/255 rounded to a float; the 8-bit form scales by it rather than dividing.
constexpr float kInv255 = 0.003921569f;

// A mode's formula; it may floor d in place (colour burn), and the mix then uses that d.
using BlendFormula = float (*)(float s, float &d);

float NormalBlend(float s, float &) { return s; }
float MultiplyBlend(float s, float &d) { return s * d; }

float ColorBurnBlend(float s, float &d) {
    // The floor is taken in 64 bits but rounded before use, so the division and the mix see
    // the same float d that is written back.
    d = static_cast<float>(std::max(static_cast<double>(d), 0.001));
    return static_cast<float>(1.0 - (1.0 - static_cast<double>(s)) / static_cast<double>(d));
}

float AddBlend(float s, float &d) { return s + d; }

// A clamped sum, not 1 - (1 - s)(1 - d).
float ScreenBlend(float s, float &d) {
    const float sum = s + d;
    return sum < 1.0f ? sum : 1.0f;
}

float OverlayBlend(float s, float &d) {
    const double sd = s, dd = d;
    return static_cast<float>(sd < 0.5 ? 2.0 * sd * dd : 1.0 - 2.0 * (1.0 - sd) * (1.0 - dd));
}

float SoftLightBlend(float s, float &d) { return s * s * (1.0f - 2.0f * d) + 2.0f * d * s; }

// Indexed by popup item number; separators and unused numbers have no formula.
constexpr std::array<BlendFormula, 11> kBlendModes = {
    nullptr,         // 0
    NormalBlend,     // 1 "Normal"
    nullptr,         // 2 separator
    MultiplyBlend,   // 3 "Multiply"
    ColorBurnBlend,  // 4 "Color Burn"
    nullptr,         // 5 separator
    AddBlend,        // 6 "Add"
    ScreenBlend,     // 7 "Screen"
    nullptr,         // 8 separator
    OverlayBlend,    // 9 "Overlay"
    SoftLightBlend,  // 10 "Soft Light"
};

BlendFormula FormulaFor(int mode) {
    if (mode < 0 || mode >= static_cast<int>(kBlendModes.size())) return nullptr;
    return kBlendModes[static_cast<std::size_t>(mode)];
}

// (1 - o) * d + (o * r): o * r in 32 bits, the rest in 64 bits, rounded once at the end.
float Mix(float r, float d, float o) {
    return static_cast<float>((1.0 - static_cast<double>(o)) * static_cast<double>(d) +
                              static_cast<double>(o * r));
}

float Blend(float s, float &d, float o, int mode) {
    const BlendFormula formula = FormulaFor(mode);
    const float r = formula ? formula(s, d) : 0.0f;
    return Mix(r, d, o);
}

}  // namespace

float BlendChannelFloat(const float *s, float *d, const float *o, int mode) {
    return Blend(*s, *d, *o, mode);
}

int BlendChannel8(const std::uint8_t *s, const std::uint8_t *d, const float *o, int mode) {
    float dLocal = static_cast<float>(*d) * kInv255;
    const float result = Blend(static_cast<float>(*s) * kInv255, dLocal, *o, mode);
    const float x = static_cast<float>(static_cast<double>(result) * 255.0);
    // Written as "not below" / "not above" so that a NaN (from a NaN opacity) lands on 255
    // rather than reaching the integer conversion.
    if (!(x < 255.0f)) return 255;
    if (!(x > 0.0f)) return 0;
    return static_cast<int>(x);
}

float ColorBurnFloat(const float *s, float *d) { return ColorBurnBlend(*s, *d); }

float OverlayFloat(const float *s, const float *d) {
    float dCopy = *d;
    return OverlayBlend(*s, dCopy);
}

float SoftLightFloat(const float *s, const float *d) {
    float dCopy = *d;
    return SoftLightBlend(*s, dCopy);
}

float LerpChannelFloat(const float *s, const float *d, const float *o) { return Mix(*s, *d, *o); }

double LerpDouble(double a, double b, double t) { return a - (a - b) * t; }

namespace {

// The row offset is formed in 64 bits: a 32-bit y * rowbytes would wrap on images past 2 GiB
// and point into the wrong row.
char *PixelAddress(const PF_EffectWorld *world, int x, int y, std::int64_t pixelBytes) {
    const std::int64_t offset = static_cast<std::int64_t>(y) * world->rowbytes +
                                static_cast<std::int64_t>(x) * pixelBytes;
    return reinterpret_cast<char *>(world->data) + offset;
}

}  // namespace

PF_PixelFloat *PixelAddressFloat(const PF_EffectWorld *world, int x, int y) {
    return reinterpret_cast<PF_PixelFloat *>(PixelAddress(world, x, y, sizeof(PF_PixelFloat)));
}

PF_Pixel8 *PixelAddress8(const PF_EffectWorld *world, int x, int y) {
    return reinterpret_cast<PF_Pixel8 *>(PixelAddress(world, x, y, sizeof(PF_Pixel8)));
}
