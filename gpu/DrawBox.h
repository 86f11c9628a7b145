// The rectangle of a draw's target outside which the draw's own arithmetic gives exactly
// zero, so that the draw may be scissored to it without changing a single fragment that
// matters: a blur target is cleared to 0 before its draw, and a zero drawn into the
// accumulation screen-blends to the value already there.
//
// A box starts as the content of a texture (its non-zero texels) and is carried through each
// draw by how that draw's fragments read the texture: where the texture lands on the target,
// how far its taps reach, and one texel more for bilinear filtering, with a safety texel and
// pixel against rounding. A box that cannot be bounded safely is the whole target.
//
// The Normal and Radial passes draw through boxes. The Inner passes draw whole targets: their
// mask is the inverted alpha, non-zero wherever the padded layer is not opaque, and the
// padding around the layer is transparent, so its box would be the whole target anyway.
#pragma once

#include "hostapi/HostAPI.h"

class DrawBox {
public:
    // How a draw reads its texture along one axis: the texture's texels [0, texels) span the
    // target's pixels [first, last), and the taps reach `reach` texels to either side.
    // `quadOnly`: the draw covers only that span (a placed quad); otherwise every pixel of
    // the target. `mirrored`: the texture wraps by mirroring (the level targets).
    struct Axis {
        double first;
        double last;
        A_long texels;
        double reach = 0.0;
        bool quadOnly = false;
        bool mirrored = false;
    };

    // A draw over the whole of a target of `target` pixels that reads at
    // q = (u - 0.5) * scale + 0.5 (u the target's own coordinate), with `steps` taps each
    // side `stride` apart in the texture's coordinates.
    static Axis FullTarget(A_long target, double scale, A_long texels, A_long steps, double stride,
                           bool mirrored);
    // A quad from clip coordinate clipFrom to clipTo on a target of `target` pixels, carrying
    // the texture's coordinates 0 to 1, one tap.
    static Axis PlacedQuad(double clipFrom, double clipTo, A_long target, A_long texels, bool mirrored);

    // The whole target: drawn without a scissor.
    static DrawBox Whole();
    // The non-zero texels of a texture, [left, right) x [top, bottom); empty when none.
    static DrawBox Content(const PF_LRect &texels);

    // The box of a target of width x height that a draw reading this box through x and y can
    // leave non-zero. Content that is empty stays empty; a whole box stays whole.
    DrawBox Through(const Axis &x, const Axis &y, A_long width, A_long height) const;

    bool IsWhole() const { return whole; }
    bool IsEmpty() const { return !whole && (right <= left || bottom <= top); }
    PF_LRect Rect() const { return PF_LRect{left, top, right, bottom}; }

    // Draws the bound quad inside the box: the whole target without the scissor test, an
    // empty box not at all, any other with the test on for this one draw only.
    void Draw() const;

    // TB2_FULL_DRAWS=1 in the environment: every draw covers its whole target. Read by each
    // pass sequence once, at its start.
    static bool FullDrawsRequested();

private:
    bool whole = true;
    A_long left = 0, top = 0, right = 0, bottom = 0;
};

