// A host with the built module loaded, set up and given a layer, for tests of whole frames.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace renderfixture
