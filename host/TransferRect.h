// "PF World Transform Suite" 1: `transfer_rect`, the host's compositing of a rectangle of one
// image onto another with a transfer mode, an opacity and the RGB-only switch.
//
// Images are straight ARGB (the mode flags are accepted and not needed). Blend modes follow
// the W3C Compositing and Blending Level 1 formulas, composited source over destination
// (darker colour picks the whole colour of lower luma); with rgb_only the colour is blended
// as over an opaque destination and the destination's alpha is kept. The stencil and
// silhouette modes scale the destination's alpha by the source's alpha or luma (or one minus
// it) and ignore rgb_only, since they act on alpha alone; the opacity scales the source's
// effect.
//
// Faults: "transfer_rect" (answers the fault's code, the destination is untouched).
// Calls() records every transfer the host was asked for, a refused one included, in order.
#pragma once

#include <mutex>
#include <vector>

#include "Host.h"
#include "hostapi/PF_Suites.h"

class TransferRect : public HostComponent {
public:
    explicit TransferRect(Host &host);

    // Whether this host composites with the mode.
    static bool Supports(PF_TransferMode mode);

    static PF_Err Transfer(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags,
                           PF_Field field, const PF_Rect *src_rec, const PF_EffectWorld *src_world,
                           const PF_CompositeMode *comp_mode, const PF_MaskWorld *mask_world0,
                           A_long dest_x, A_long dest_y, PF_EffectWorld *dst_world);

    // One pixel of the transfer, straight floats in and out (the tests' model too).
    static PF_PixelFloat Composite(PF_TransferMode mode, const PF_PixelFloat &src,
                                   const PF_PixelFloat &dst, float opacity, bool rgbOnly);

    struct Call {
        PF_CompositeMode mode;
        PF_Rect source;        // as asked, before any cut
        PF_EffectWorld from;   // the two worlds' records as they were at the call
        PF_EffectWorld to;
        A_long destX, destY;
        PF_Err answer;
    };
    std::vector<Call> Calls() const;
    void ClearCalls();

private:
    PF_Err Record(const Call &call);
    static PF_Err Apply(PF_ProgPtr effect_ref, const PF_Rect *src_rec, const PF_EffectWorld *src,
                        const PF_CompositeMode *comp_mode, const PF_MaskWorld *mask_world0,
                        A_long dest_x, A_long dest_y, PF_EffectWorld *dst);

    PF_WorldTransformSuite1 table;
    mutable std::mutex mutex;
    std::vector<Call> calls;
};
