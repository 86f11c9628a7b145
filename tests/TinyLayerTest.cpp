// Layers a few pixels across render at every "Resolution": a level's render target keeps at
// least one texel each way where the scale alone would leave it none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderFixture.h"

using namespace renderfixture;

namespace {

struct TinyCase {
    const char *why;
    int width, height;
    std::vector<std::string> set;
};

// Every case casts the shadow straight behind an opaque layer, one sample at full opacity, so
// the coverage is 1 on the layer and 0 beside it; the source is left out (Source Opacity 0).
const std::vector<std::string> kBehind = {"Samples=1", "Ease=0", "Opacity Start=100", "Opacity End=100",
                                          "Source Opacity=0", "Style/Distance=0", "Style/Softness=0",
                                          "Offset Shadow=0"};

}  // namespace

TEST(TinyLayer, NormalShadowOfAFewPixelsRenders) {
    const TinyCase cases[] = {
        {"3 x 100 at Draft: the level is 0.6 texels wide", 3, 100, {"Resolution=Draft"}},
        {"1 x 1 at Moderate: the level is 0.6 texels each way", 1, 1, {"Resolution=Moderate"}},
        {"100 x 4 at Draft: the level is 0.8 texels high", 100, 4, {"Resolution=Draft"}},
    };
    for (const TinyCase &c : cases) {
        SCOPED_TRACE(c.why);
        for (short depth : {8, 32}) {
            SCOPED_TRACE(depth);
            ModuleHost m;
            m.Layer(Square(c.width, c.height, 0, 0, c.width, c.height, 1.f, depth));
            m.Set(kBehind);
            m.Set(c.set);
            const FrameResult frame = m.Frame(depth);
            ASSERT_EQ(frame.renderErr, PF_Err_NONE);
            const HostImage &out = frame.output;
            for (int y = 0; y < out.Height(); ++y)
                for (int x = 0; x < out.Width(); ++x) {
                    const int lx = x - frame.InputX(), ly = y - frame.InputY();
                    const bool onLayer = lx >= 0 && ly >= 0 && lx < c.width && ly < c.height;
                    EXPECT_NEAR(out.Get(x, y).alpha, onLayer ? 1.f : 0.f, 2.f / 255) << x << "," << y;
                }
        }
    }
}

// An Inner shadow of a layer that is opaque everywhere has nothing outside it to cast: the
// output is the layer itself, at any size.
TEST(TinyLayer, InnerShadowOfAFewPixelsRenders) {
    const TinyCase cases[] = {
        {"3 x 100 at Draft", 3, 100, {"Resolution=Draft"}},
        {"1 x 1 at Moderate", 1, 1, {"Resolution=Moderate"}},
    };
    for (const TinyCase &c : cases) {
        SCOPED_TRACE(c.why);
        ModuleHost m;
        m.Layer(Square(c.width, c.height, 0, 0, c.width, c.height));
        m.Set({"Shadow Type=Inner"});
        m.Set(kBehind);
        m.Set(c.set);
        const FrameResult frame = m.Frame();
        ASSERT_EQ(frame.renderErr, PF_Err_NONE);
        const PF_PixelFloat p = frame.output.Get(frame.InputX(), frame.InputY());
        EXPECT_NEAR(p.alpha, 1.f, 1.f / 255);
        EXPECT_NEAR(p.red, 1.f, 1.f / 255);
        EXPECT_NEAR(p.green, .5f, 1.f / 255);
        EXPECT_NEAR(p.blue, .25f, 1.f / 255);
    }
}
