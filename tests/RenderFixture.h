// A host with the built module loaded, set up and given a layer, for tests of whole frames.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/GlobalLifecycle.h"
#include "host/Host.h"
#include "host/LayerStore.h"
#include "host/ParamStore.h"
#include "host/ParamValueParser.h"
#include "host/RenderRoad.h"

namespace renderfixture {

// A layer of w x h, transparent but for an opaque (alpha `a`) rectangle [x0, x1) x [y0, y1).
inline HostImage Square(int w, int h, int x0, int y0, int x1, int y1, float a = 1.f, int depth = 8) {
    HostImage image(w, h, depth);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) image.Set(x, y, PF_PixelFloat{a, 1.f, .5f, .25f});
    return image;
}

struct ModuleHost {
    Host host;
    bool setUp = false;

    // global: false leaves global set-up to the test.
    explicit ModuleHost(bool global = true) {
        host.LoadModule(TB2_MODULE_PATH);
        if (global) Setup();
    }
    void Setup() {
        ASSERT_EQ(host.Get<GlobalLifecycle>().Setup(), PF_Err_NONE);
        setUp = true;
        ASSERT_EQ(host.Get<ParamStore>().SetupParams(), PF_Err_NONE);
    }
    ~ModuleHost() {
        host.Get<RenderRoad>().EndRenderThreads();
        if (host.Get<GlobalLifecycle>().IsSetUp()) host.Get<GlobalLifecycle>().Setdown();
    }
    void Set(const std::vector<std::string> &assignments) {
        ASSERT_EQ(ApplyAssignments(host.Get<ParamStore>(), assignments), PF_Err_NONE);
    }
    void Layer(HostImage image) { host.Get<LayerStore>().SetInput(std::move(image)); }
    void Texture(HostImage image) { host.Get<LayerStore>().SetTexture(std::move(image)); }
    FrameResult Frame(short depth = 8, bool withBlock = true) {
        FrameOptions o;
        o.bitDepth = depth;
        o.handBackPreRenderData = withBlock;
        return host.Get<RenderRoad>().RenderFrame(o);
    }
};

inline bool AllTransparent(const HostImage &image) {
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const PF_PixelFloat p = image.Get(x, y);
            if (!(p.alpha == 0 && p.red == 0 && p.green == 0 && p.blue == 0)) return false;
        }
    return true;
}

// The first pixel whose bytes differ, as "x,y"; empty when the images are the same.
inline std::string FirstDifference(const HostImage &a, const HostImage &b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitDepth() != b.BitDepth()) return "size or depth";
    const size_t bytes = size_t(HostImage::BytesPerPixel(a.BitDepth()));
    for (int y = 0; y < a.Height(); ++y) {
        const char *ra = reinterpret_cast<const char *>(a.World().data) + ptrdiff_t(y) * a.World().rowbytes;
        const char *rb = reinterpret_cast<const char *>(b.World().data) + ptrdiff_t(y) * b.World().rowbytes;
        for (int x = 0; x < a.Width(); ++x)
            if (std::memcmp(ra + x * bytes, rb + x * bytes, bytes) != 0) return std::to_string(x) + "," + std::to_string(y);
    }
    return "";
}

}  // namespace renderfixture
