// The transfers a whole Normal frame asks of the host, as the host recorded them: the texture
// with the texture "Blend Mode" (not the shadow's) at "Strength" x 0.01, then the source in
// front at "Source Opacity", each at its own place in the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RenderFixture.h"
#include "host/TransferRect.h"

using namespace renderfixture;

TEST(RenderTransfers, TextureModeAndStrengthComeFromTheTextureGroup) {
    struct Case {
        const char *textureMode;
        const char *shadowMode;  // its item number names another texture mode
        double strength;
        PF_TransferMode xfer;
        int opacity;  // int(strength x 0.01 x 255)
    };
    const Case cases[] = {
        {"Multiply", "Overlay", 40, PF_Xfer_MULTIPLY, 102},
        {"Stencil Alpha", "Normal", 100, PF_Xfer_MULTIPLY_ALPHA, 255},
        {"Silhouette Luma", "Add", 50, PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA, 127},
    };
    ModuleHost m;
    m.Layer(Square(40, 30, 10, 8, 30, 22));
    m.Texture(Square(60, 20, 0, 0, 60, 20));
    // Cast up and to the left, so that the output starts above and left of both layers.
    m.Set({"Angle=315", "Samples=2", "Style/Distance=10", "Style/Softness=2", "Source Opacity=50"});
    for (const Case &c : cases) {
        const std::string why = c.textureMode;
        m.Set({std::string("Texture/Blend Mode=") + c.textureMode, std::string("Style/Blend Mode=") + c.shadowMode,
               "Strength=" + std::to_string(c.strength)});
        TransferRect &transfers = m.host.Get<TransferRect>();
        transfers.ClearCalls();
        const FrameResult frame = m.Frame();
        ASSERT_EQ(frame.renderErr, PF_Err_NONE) << why;
        const auto calls = transfers.Calls();
        ASSERT_EQ(calls.size(), 2u) << why;
        const PF_EffectWorld &out = frame.output.World();
        const A_long outX = frame.outputRect.left, outY = frame.outputRect.top;
        ASSERT_LT(outX, 0) << why;
        ASSERT_LT(outY, 0) << why;

        const TransferRect::Call &texture = calls[0];
        EXPECT_EQ(texture.mode.xfer, c.xfer) << why;
        EXPECT_EQ(texture.mode.opacity, c.opacity) << why;
        EXPECT_TRUE(texture.mode.rgb_only) << why;
        EXPECT_EQ(texture.mode.rand_seed, 0) << why;
        EXPECT_EQ(texture.mode.opacitySu, 0) << why;
        EXPECT_EQ(texture.from.height, 20) << why << ": the texture first";
        EXPECT_EQ(texture.source.left, 0) << why;
        EXPECT_EQ(texture.source.top, 0) << why;
        EXPECT_EQ(texture.source.right, std::min(texture.from.width, out.width)) << why;
        EXPECT_EQ(texture.source.bottom, std::min(texture.from.height, out.height)) << why;
        EXPECT_EQ(texture.destX, texture.from.origin_x - outX) << why;
        EXPECT_EQ(texture.destY, texture.from.origin_y - outY) << why;

        const TransferRect::Call &source = calls[1];
        EXPECT_EQ(source.mode.xfer, PF_Xfer_IN_FRONT) << why;
        EXPECT_EQ(source.mode.opacity, 127) << why << ": int(50 x 2.55)";
        EXPECT_FALSE(source.mode.rgb_only) << why;
        EXPECT_EQ(source.from.width, 40) << why << ": then the source";
        EXPECT_EQ(source.from.height, 30) << why;
        EXPECT_EQ(source.source.left, out.extent_hint.left) << why;
        EXPECT_EQ(source.source.right, out.extent_hint.right) << why;
        EXPECT_EQ(source.source.bottom, out.extent_hint.bottom) << why;
        EXPECT_EQ(source.destX, frame.InputX()) << why;
        EXPECT_EQ(source.destY, frame.InputY()) << why;
        for (const TransferRect::Call &call : calls) EXPECT_EQ(call.to.data, out.data) << why;
    }
}
