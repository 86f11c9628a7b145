// The host's utility callbacks on images, `fill` and `copy` (installed in host.utils), and
// the per-pixel access to any ARGB world that they and the transfer function share.
//
// Faults: "fill", "copy" (the call answers the fault's code and touches nothing).
#pragma once

#include "Host.h"
#include "hostapi/PF_Effect.h"

class ImageOps : public HostComponent {
public:
    explicit ImageOps(Host &host);

    // Bits per channel of a world by its flags: 8, 16 or 32.
    static int Depth(const PF_EffectWorld &world);
    // A pixel as straight floats in 0..1 (16-bit channels run 0..32768), and back, rounded
    // and clamped to the world's depth (floats are stored as they are).
    static PF_PixelFloat Read(const PF_EffectWorld &world, A_long x, A_long y);
    static void Write(PF_EffectWorld &world, A_long x, A_long y, const PF_PixelFloat &p);
    // The same for the n pixels of row y from column x on, with one look at the depth.
    static void ReadRow(const PF_EffectWorld &world, A_long x, A_long y, A_long n, PF_PixelFloat *out);
    static void WriteRow(PF_EffectWorld &world, A_long x, A_long y, A_long n, const PF_PixelFloat *in);

    // A rectangle cut to the world's bounds (left >= right when nothing is left).
    static PF_Rect Clip(const PF_Rect &r, const PF_EffectWorld &world);

private:
    static PF_Err Fill(PF_ProgPtr effect_ref, const PF_Pixel *color, const PF_Rect *dst_rect,
                       PF_EffectWorld *world);
    static PF_Err Copy(PF_ProgPtr effect_ref, PF_EffectWorld *src, PF_EffectWorld *dst,
                       PF_Rect *src_r, PF_Rect *dst_r);
};
