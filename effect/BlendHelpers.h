// Per-channel blend formulas for images on the CPU, in a 32-bit float form and an 8-bit form,
// and pixel addressing in host images. Modes are numbered like the items of the texture
// "Blend Mode" popup: 1 Normal, 3 Multiply, 4 Color Burn, 6 Add, 7 Screen, 9 Overlay,
// 10 Soft Light; every other number (separators included) blends to 0.
//
// s is the value laid on top, d the value underneath (what an opacity o of 0 leaves), o in 0..1.
// The low bits of every result are fixed: some steps are 32-bit, others 64-bit then rounded.
#pragma once

#include <cstdint>

#include "hostapi/PF_World.h"

// (1 - o) * d + o * r, r the mode's formula on (s, d). In mode 4 the floored d is stored back
// into *d and is the d of the mix.
float BlendChannelFloat(const float *s, float *d, const float *o, int mode);

// The same on 8-bit values scaled by 1/255; returns 0..255 (truncated, clamped at both ends).
// The caller's d is never changed.
int BlendChannel8(const std::uint8_t *s, const std::uint8_t *d, const float *o, int mode);

// 1 - (1 - s) / d after d := max(d, 0.001), which is stored back into *d.
float ColorBurnFloat(const float *s, float *d);

// Keyed on s: 2sd below 0.5, else 1 - 2(1 - s)(1 - d).
float OverlayFloat(const float *s, const float *d);

// s*s*(1 - 2d) + 2d*s.
float SoftLightFloat(const float *s, const float *d);

// (1 - o) * d + o * s.
float LerpChannelFloat(const float *s, const float *d, const float *o);

// a - (a - b) * t.
double LerpDouble(double a, double b, double t);

// Address of pixel (x, y) of a 32-bit float world (16 bytes a pixel) or an 8-bit world (4 bytes).
PF_PixelFloat *PixelAddressFloat(const PF_EffectWorld *world, int x, int y);
PF_Pixel8 *PixelAddress8(const PF_EffectWorld *world, int x, int y);
