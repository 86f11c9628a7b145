#include "DrawBox.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "PassDraw.h"

namespace {

// Bilinear filtering reads the texel under a coordinate and its neighbour, so texels [c0, c1)
// are read from coordinates in [c0 - 0.5, c1 + 0.5); one texel more guards against the GPU's
// rounding of coordinates, and one pixel more against its rounding of positions.
constexpr double kFilterTexels = 1.5;
constexpr double kSafetyPixels = 1.0;
// How far a span may fall short of the target before a mirrored read counts as folded.
constexpr double kSpanTolerance = 1e-3;

struct Range {
    bool whole;
    A_long lo, hi;
};

// The target pixels [lo, hi) of one axis whose reads can touch texels [c0, c1).
Range Carry(A_long c0, A_long c1, const DrawBox::Axis &a, A_long size) {
    const double span = a.last - a.first;
    const Range whole{true, 0, size};
    if (!std::isfinite(a.first) || !std::isfinite(span) || !std::isfinite(a.reach) || !(span > 0.0) ||
        a.texels < 1 || a.reach < 0.0)
        return whole;
    // A full-target draw that reads a mirrored texture beyond its span would fold content
    // back in from the far side: no box then. Inside the span the mirrored copies of any
    // texel lie further from every fragment than the texel itself, so the box holds.
    if (a.mirrored && !a.quadOnly && (a.first > kSpanTolerance || a.last < size - kSpanTolerance)) return whole;

    const double pixelsPerTexel = span / a.texels;
    const double lo = a.first + (c0 - kFilterTexels - a.reach) * pixelsPerTexel - 0.5;
    const double hi = a.first + (c1 + kFilterTexels + a.reach) * pixelsPerTexel - 0.5;
    double from = std::floor(lo) - kSafetyPixels, to = std::ceil(hi) + 1.0 + kSafetyPixels;
    if (a.quadOnly) {
        from = std::max(from, std::floor(a.first) - kSafetyPixels);
        to = std::min(to, std::ceil(a.last) + kSafetyPixels);
    }
    from = std::clamp(from, 0.0, double(size));
    to = std::clamp(to, 0.0, double(size));
    return Range{false, A_long(from), A_long(std::max(from, to))};
}

}  // namespace

DrawBox::Axis DrawBox::FullTarget(A_long target, double scale, A_long texels, A_long steps, double stride,
                                  bool mirrored) {
    const double half = 0.5 * target;
    const double halfSpan = half / scale;
    return Axis{half - halfSpan, half + halfSpan, texels, double(steps) * stride * texels, false, mirrored};
}

DrawBox::Axis DrawBox::PlacedQuad(double clipFrom, double clipTo, A_long target, A_long texels, bool mirrored) {
    const double half = 0.5 * target;
    return Axis{(clipFrom + 1.0) * half, (clipTo + 1.0) * half, texels, 0.0, true, mirrored};
}

DrawBox DrawBox::Whole() { return DrawBox(); }

DrawBox DrawBox::Content(const PF_LRect &texels) {
    DrawBox box;
    box.whole = false;
    box.left = texels.left;
    box.top = texels.top;
    box.right = std::max(texels.left, texels.right);
    box.bottom = std::max(texels.top, texels.bottom);
    return box;
}

DrawBox DrawBox::Through(const Axis &x, const Axis &y, A_long width, A_long height) const {
    if (whole) return Whole();
    if (IsEmpty()) return Content(PF_LRect{0, 0, 0, 0});
    const Range h = Carry(left, right, x, width);
    const Range v = Carry(top, bottom, y, height);
    if (h.whole || v.whole) return Whole();
    return Content(PF_LRect{h.lo, v.lo, h.hi, v.hi});
}

void DrawBox::Draw() const {
    if (whole) {
        PassDraw::DrawQuad();
        return;
    }
    if (IsEmpty()) return;
    // Only for this draw: the clears of BindFBO and the read-back stay whole-target.
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, top, right - left, bottom - top);
    PassDraw::DrawQuad();
    glDisable(GL_SCISSOR_TEST);
}

bool DrawBox::FullDrawsRequested() {
    const char *value = std::getenv("TB2_FULL_DRAWS");
    return value && std::strcmp(value, "1") == 0;
}
