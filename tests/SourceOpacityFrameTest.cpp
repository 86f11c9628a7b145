// At "Source Opacity" 100 % the layer is laid in front of its shadow fully opaque: every pixel
// inside an opaque layer comes out as it went in, whether a shadow lies under it or none does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RenderFixture.h"

using namespace renderfixture;

namespace {

// A 30 x 20 layer, opaque in [6, 24) x [5, 15) with a colour that changes from pixel to pixel
// (and at 32 bits lies between the 8-bit steps), transparent around it.
HostImage ColouredLayer(int depth) {
    HostImage image(30, 20, depth);
    for (int y = 5; y < 15; ++y)
        for (int x = 6; x < 24; ++x)
            image.Set(x, y, PF_PixelFloat{1.f, 0.3f + 0.03f * float(x - 6), 0.9f - 0.07f * float(y - 5),
                                          x % 2 ? 0.123f : 0.877f});
    return image;
}

}  // namespace

TEST(SourceOpacityFrame, AnOpaqueLayerComesThroughUnchangedAtFullSourceOpacity) {
    const struct Case {
        const char *why;
        const char *type;
        bool shadowUnder;
        std::vector<std::string> settings;
    } cases[] = {
        {"a Normal shadow under most of the layer", "Normal", true,
         {"Style/Distance=4", "Style/Softness=2", "Opacity Start=100", "Opacity End=100"}},
        {"no Normal shadow at all", "Normal", false, {"Opacity Master=0"}},
        {"a Radial shadow under the layer", "Radial", true,
         {"Origin=15,10", "Style/Distance=40", "Style/Softness=2", "Opacity Start=100", "Opacity End=100"}},
        {"no Radial shadow at all", "Radial", false, {"Origin=15,10", "Opacity Master=0"}},
    };
    for (const Case &c : cases)
        for (const short depth : {short(8), short(32)}) {
            SCOPED_TRACE(std::string(c.why) + " at " + std::to_string(depth) + " bits");
            ModuleHost m;
            const HostImage layer = ColouredLayer(depth);
            m.Layer(layer);
            std::vector<std::string> settings = c.settings;
            settings.push_back(std::string("Shadow Type=") + c.type);
            settings.push_back("Samples=4");
            settings.push_back("Source Opacity=100");
            m.Set(settings);
            const FrameResult frame = m.Frame(depth);
            ASSERT_EQ(frame.renderErr, PF_Err_NONE);
            int wrong = 0;
            for (int y = 5; y < 15; ++y)
                for (int x = 6; x < 24; ++x) {
                    const PF_PixelFloat want = layer.Get(x, y);
                    const PF_PixelFloat got = frame.output.Get(x + frame.InputX(), y + frame.InputY());
                    if (got.alpha != want.alpha || got.red != want.red || got.green != want.green ||
                        got.blue != want.blue) {
                        if (wrong++ == 0)
                            ADD_FAILURE() << "layer pixel " << x << "," << y << ": alpha " << got.alpha << " red "
                                          << got.red << " green " << got.green << " blue " << got.blue
                                          << ", wanted alpha " << want.alpha << " red " << want.red;
                    }
                }
            EXPECT_EQ(wrong, 0) << "pixels of the layer changed";

            // The shadow that the layer covers is really there: without the layer in front, the
            // shadow alone shows inside the layer's rectangle.
            m.Set({"Source Opacity=0"});
            const FrameResult shadow = m.Frame(depth);
            ASSERT_EQ(shadow.renderErr, PF_Err_NONE);
            float strongest = 0;
            for (int y = 5; y < 15; ++y)
                for (int x = 6; x < 24; ++x)
                    strongest = std::max(strongest, shadow.output.Get(x + shadow.InputX(), y + shadow.InputY()).alpha);
            if (c.shadowUnder) EXPECT_GT(strongest, 0.5f);
            else EXPECT_EQ(strongest, 0.f);
        }
}
