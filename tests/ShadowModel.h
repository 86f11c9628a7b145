// A small CPU model of the shadow passes' GPU steps: single-channel planes sampled as GL
// samples them (linear, with a 0 border or mirrored), the separable Gaussian blur of the
// blur programs, and the placement and screen blend of the accumulation.
#pragma once

#include <cmath>
#include <vector>

#include "HostSuiteSet.h"
#include "RenderState.h"

namespace shadowmodel {

// A render's state over the host's images, as smart render hands it to a pass before
// planning.
inline void StartRenderState(RenderState &rs, PF_InData *in, HostSuiteSet *suites, PF_EffectWorld *input,
                             PF_EffectWorld *output, A_long shadowType, int bitDepth) {
    rs.inputWorld = input;
    rs.outputWorld = output;
    rs.inData = in;
    rs.suites = suites;
    rs.bitDepth = A_u_short(bitDepth);
    rs.shadowType = shadowType;
}

// The planned values the models read (a RenderState is not copied whole).
inline void CopyPlan(RenderState &to, const RenderState &from) {
    to.samples = from.samples;
    to.samplePlans = from.samplePlans;
    to.levelPlans = from.levelPlans;
    to.resolutionScale = from.resolutionScale;
    to.shadowOffsetX = from.shadowOffsetX;
    to.shadowOffsetY = from.shadowOffsetY;
    to.radialPadDouble = from.radialPadDouble;
    to.preRender = from.preRender;
}

struct Plane {
    int w, h;
    std::vector<float> v;
    Plane(int w, int h) : w(w), h(h), v(size_t(w) * size_t(h), 0.f) {}
    float &at(int x, int y) { return v[size_t(y) * w + x]; }
    float Fetch(int x, int y, bool mirror) const {
        if (mirror) {
            auto m = [](int i, int n) {
                i = ((i % (2 * n)) + 2 * n) % (2 * n);
                return i < n ? i : 2 * n - 1 - i;
            };
            x = m(x, w), y = m(y, h);
        } else if (x < 0 || y < 0 || x >= w || y >= h) {
            return 0.f;
        }
        return v[size_t(y) * w + x];
    }
    // GL's linear filtering at normalised coordinates.
    float Sample(double u, double s, bool mirror) const {
        const double x = u * w - 0.5, y = s * h - 0.5;
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        const double top = Fetch(x0, y0, mirror) * (1 - fx) + Fetch(x0 + 1, y0, mirror) * fx;
        const double bottom = Fetch(x0, y0 + 1, mirror) * (1 - fx) + Fetch(x0 + 1, y0 + 1, mirror) * fx;
        return float(top * (1 - fy) + bottom * fy);
    }
};

inline double Weight(int k, int steps) {
    const double x = double(k) / steps;
    return std::exp(-0.5 * x * x / 0.06);
}

inline double Norm(int steps) {
    double norm = 0;
    for (int k = -steps; k <= steps; ++k) norm += Weight(k, steps);
    return norm;
}

// The horizontal blur into a w x h target: src read about the centre scaled by (scaleW,
// scaleH), taps `stride` apart in src's coordinates, times opacity.
inline Plane BlurW(const Plane &src, bool mirror, int w, int h, double scaleW, double scaleH, int steps,
                   double stride, double opacity) {
    Plane out(w, h);
    const double norm = Norm(steps);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double qx = ((x + .5) / w - .5) * scaleW + .5, qy = ((y + .5) / h - .5) * scaleH + .5;
            double sum = 0;
            for (int k = -steps; k <= steps; ++k) sum += Weight(k, steps) * src.Sample(qx + k * stride, qy, mirror);
            out.at(x, y) = float(sum / norm * opacity);
        }
    return out;
}

// The vertical blur of a render target (mirrored at its edges) into one of its own size.
inline Plane BlurH(const Plane &src, int steps, double stride) {
    Plane out(src.w, src.h);
    const double norm = Norm(steps);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            double sum = 0;
            for (int k = -steps; k <= steps; ++k)
                sum += Weight(k, steps) * src.Sample((x + .5) / src.w, (y + .5) / src.h + k * stride, true);
            out.at(x, y) = float(sum / norm);
        }
    return out;
}

// Screens `copy` into acc, drawn over the clip rectangle scaled by (sx, sy) and moved by
// (tx, ty) in clip units; copy is a render target (mirrored) unless `mirror` says otherwise.
inline void Accumulate(Plane &acc, const Plane &copy, double tx, double ty, double sx, double sy,
                       bool mirror = true) {
    for (int y = 0; y < acc.h; ++y)
        for (int x = 0; x < acc.w; ++x) {
            const double u = (((x + .5) / acc.w * 2 - 1 - tx) / sx + 1) / 2;
            const double s = (((y + .5) / acc.h * 2 - 1 - ty) / sy + 1) / 2;
            if (u < 0 || u > 1 || s < 0 || s > 1) continue;
            const float c = copy.Sample(u, s, mirror);
            acc.at(x, y) = acc.at(x, y) + c - acc.at(x, y) * c;
        }
}

}  // namespace shadowmodel
