// CompositeLayers through the host's transfer function: the texture table, the cut of a large
// texture, its opacity, the source laid in front at its own place and after the texture, and
// the transfers' results.
#include <gtest/gtest.h>

#include "CompositeLayers.h"
#include "HostSuiteSet.h"
#include "host/Host.h"
#include "host/HostImage.h"
#include "host/TransferRect.h"

TEST(CompositeLayers, TextureTableMapsEveryItemAndSeparatorsToCopy) {
    const PF_TransferMode want[] = {PF_Xfer_COPY, PF_Xfer_IN_FRONT, PF_Xfer_COPY, PF_Xfer_MULTIPLY,
                                    PF_Xfer_COLOR_BURN, PF_Xfer_COPY, PF_Xfer_ADD, PF_Xfer_SCREEN, PF_Xfer_COPY,
                                    PF_Xfer_OVERLAY, PF_Xfer_SOFT_LIGHT, PF_Xfer_COPY, PF_Xfer_MULTIPLY_ALPHA,
                                    PF_Xfer_MULTIPLY_ALPHA_LUMA, PF_Xfer_MULTIPLY_NOT_ALPHA,
                                    PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA, PF_Xfer_COPY};
    for (A_long v = 0; v <= 16; ++v) EXPECT_EQ(TextureTransferMode(v), want[v]) << v;
    EXPECT_EQ(TextureTransferMode(-3), PF_Xfer_COPY);
}

struct CompositeFixture : ::testing::Test {
    Host host;
    PF_InData in = host.MakeInData();
    HostSuiteSet suites{&in};
    HostImage input{4, 4, 8}, output{10, 8, 8}, texture{16, 12, 8};
    RenderState rs;
    void SetUp() override {
        output.Fill({0.5f, 0, 0, 0});  // a half-covered black shadow
        output.World().origin_x = -3;
        output.World().origin_y = -2;
        input.Fill({1, 1, 1, 1});
        rs.inputWorld = &input.World();
        rs.outputWorld = &output.World();
    }
    int Transfers() { return host.Fault().Calls("transfer_rect"); }
};

TEST_F(CompositeFixture, NoTextureAndNoSourceOpacityMeansNoTransfer) {
    EXPECT_EQ(CompositeLayers(&in, rs, suites), PF_Err_NONE);
    EXPECT_EQ(Transfers(), 0);
    EXPECT_FLOAT_EQ(output.Get(0, 0).alpha, 128.f / 255);
}

TEST_F(CompositeFixture, ALargeTextureIsCutFromItsTopLeftAndKeepsTheShadowsAlpha) {
    texture.Fill({1, 1, 0, 0});
    for (int y = 0; y < 12; ++y)
        for (int x = 10; x < 16; ++x) texture.Set(x, y, {1, 0, 1, 0});  // beyond the output's width
    // Three columns left of the output: uncut, its green columns would land on x 7 to 9.
    texture.World().origin_x = -6;
    texture.World().origin_y = -2;
    rs.textureWorld = &texture.World();
    rs.textureMode.xfer = PF_Xfer_IN_FRONT;
    rs.textureStrength = 0.5;
    EXPECT_EQ(CompositeLayers(&in, rs, suites), PF_Err_NONE);
    EXPECT_EQ(Transfers(), 1);
    EXPECT_EQ(rs.textureMode.opacity, 127);
    EXPECT_TRUE(rs.textureMode.rgb_only);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const PF_PixelFloat p = output.Get(x, y);
            // Red at strength 50 over black where the cut texture lands; untouched beyond it.
            EXPECT_NEAR(p.red, x < 7 ? 127.f / 255 : 0.f, 1.f / 255) << x << "," << y;
            EXPECT_EQ(p.green, 0.f) << x << "," << y;
            EXPECT_NEAR(p.alpha, 128.f / 255, 1e-6);
        }
}

TEST_F(CompositeFixture, TheSourceSitsInFrontAtItsOwnPlace) {
    rs.sourceOpacity = 254;
    EXPECT_EQ(CompositeLayers(&in, rs, suites), PF_Err_NONE);
    EXPECT_EQ(Transfers(), 1);
    // The input (origin 0, 0) lands at (3, 2) inside the output.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 6;
            EXPECT_NEAR(output.Get(x, y).alpha, inside ? 1.f : 128.f / 255, 1.5f / 255) << x << "," << y;
        }
}

TEST_F(CompositeFixture, AFailedTextureTransferSkipsTheSource) {
    rs.textureWorld = &texture.World();
    rs.sourceOpacity = 254;
    host.Fault().Fail("transfer_rect", 9, 1, 1);
    EXPECT_EQ(CompositeLayers(&in, rs, suites), 9);
    EXPECT_EQ(Transfers(), 1);
}

// The texture is blended onto the shadow first and the source laid in front after it, so the
// pixels inside the layer show the layer's colour, and the texture's only around it.
TEST_F(CompositeFixture, TheTextureGoesOntoTheShadowBeforeTheSourceGoesInFront) {
    texture.Fill({1, 1, 0, 0});
    texture.World().origin_x = -3;
    texture.World().origin_y = -2;
    rs.textureWorld = &texture.World();
    rs.textureMode.xfer = PF_Xfer_IN_FRONT;
    rs.textureStrength = 1;
    rs.sourceOpacity = 254;
    ASSERT_EQ(CompositeLayers(&in, rs, suites), PF_Err_NONE);
    const auto calls = host.Get<TransferRect>().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].from.data, texture.World().data);
    EXPECT_EQ(calls[1].from.data, input.World().data);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const PF_PixelFloat p = output.Get(x, y);
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 6;
            // Inside: white at 254/255 over the textured shadow; outside: the texture's red on
            // the shadow's own alpha.
            EXPECT_NEAR(p.red, 1.f, 1.5f / 255) << x << "," << y;
            EXPECT_NEAR(p.green, inside ? 1.f : 0.f, 2.5f / 255) << x << "," << y;
            EXPECT_NEAR(p.alpha, inside ? 1.f : 128.f / 255, 1.5f / 255) << x << "," << y;
        }
}

TEST_F(CompositeFixture, AFailedSourceTransferIsTheResult) {
    rs.sourceOpacity = 254;
    for (bool withTexture : {false, true}) {
        rs.textureWorld = withTexture ? &texture.World() : nullptr;
        host.Fault().Fail("transfer_rect", 9, withTexture ? 2 : 1, 1);
        const int before = Transfers();
        EXPECT_EQ(CompositeLayers(&in, rs, suites), 9) << withTexture;
        EXPECT_EQ(Transfers() - before, withTexture ? 2 : 1) << withTexture;
    }
}

TEST_F(CompositeFixture, ASourceOpacityOfOneStillLaysTheSourceInFront) {
    rs.sourceOpacity = 1;
    EXPECT_EQ(CompositeLayers(&in, rs, suites), PF_Err_NONE);
    ASSERT_EQ(Transfers(), 1);
    EXPECT_EQ(host.Get<TransferRect>().Calls()[0].mode.opacity, 1);
}
