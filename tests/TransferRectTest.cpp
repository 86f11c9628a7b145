// The host's transfer_rect: every transfer mode the effect uses, opacity, rgb_only, clipping
// to both images, the three depths and the fault switch.
#include <gtest/gtest.h>

#include "CompositeLayers.h"
#include "HostSuiteSet.h"
#include "InnerShadow.h"
#include "host/Host.h"
#include "host/HostImage.h"
#include "host/TransferRect.h"

namespace {

// One and a half steps of an 8-bit channel, about 0.0059: a value one step off passes, a value two
// steps off fails.
constexpr float kTol8 = 1.5f / 255.f;

// Calls transfer_rect through the suite pointer, the way an effect reaches it, not through the
// TransferRect class. gtest builds a new fixture for each test, so a fault armed on one test's
// host cannot reach another test.
struct TransferFixture : ::testing::Test {
    Host host;
    // The order of these members matters: `in` is made by the host, the suite set takes the
    // address of `in`, and the suite pointer comes out of the set. Members are initialised in the
    // order they are declared, so moving one up would use another before it exists.
    PF_InData in = host.MakeInData();
    HostSuiteSet suites{&in};
    const PF_WorldTransformSuite1 *suite = suites.Get<PF_WorldTransformSuite1>();

    // The rectangle's top left corner, as given and before any clipping, lands at (dx, dy) in the
    // destination. A null rect means the whole source. The mode comes by value so that a test can
    // write it inline and the call still has an address to pass.
    PF_Err Transfer(HostImage &src, HostImage &dst, PF_CompositeMode mode, A_long dx = 0, A_long dy = 0,
                    const PF_Rect *rect = nullptr) {
        const PF_Rect whole{0, 0, src.Width(), src.Height()};
        return suite->transfer_rect(in.effect_ref, PF_Quality_HI, PF_MF_Alpha_PREMUL, PF_Field_FRAME,
                                    rect ? rect : &whole, &src.World(), &mode, nullptr, dx, dy, &dst.World());
    }
};

// Uses EXPECT, not ASSERT, so one bad pixel reports all its wrong channels. A tolerance of 0 asks
// for equal values. Colour is compared whatever the alpha is, so a wrong colour under low coverage
// fails too.
void ExpectPixel(const PF_PixelFloat &got, const PF_PixelFloat &want, float tol, const std::string &what) {
    EXPECT_NEAR(got.alpha, want.alpha, tol) << what << " alpha";
    EXPECT_NEAR(got.red, want.red, tol) << what << " red";
    EXPECT_NEAR(got.green, want.green, tol) << what << " green";
    EXPECT_NEAR(got.blue, want.blue, tol) << what << " blue";
}

// One uniform source over one uniform destination. The pixels are written alpha first, then red,
// green and blue.
struct ModeCase {
    const char *why;
    PF_TransferMode mode;
    PF_PixelFloat src;
    PF_PixelFloat dst;
    // 255 is full strength: 51 is 51/255 = 0.2, so opaque white over opaque black comes out at
    // 0.2.
    A_u_char opacity;
    bool rgbOnly;
    // The result expected at all three depths. Soft light of .75 over .16, for example: the curve
    // gives ((16 * .16 - 12) * .16 + 4) * .16 = .398336, and .16 + (2 * .75 - 1) * (.398336 - .16)
    // = .279168.
    PF_PixelFloat want;
};

// Colours are straight; the expected values are the W3C formulas worked by hand.
const ModeCase kModeCases[] = {
    {"opaque source in front replaces", PF_Xfer_IN_FRONT, {1, .2f, .4f, .6f}, {1, .9f, .9f, .9f}, 255, false, {1, .2f, .4f, .6f}},
    {"half source over opaque mixes", PF_Xfer_IN_FRONT, {.5f, 1, 0, 0}, {1, 0, 0, 1}, 255, false, {1, .5f, 0, .5f}},
    {"source over transparent keeps its colour", PF_Xfer_IN_FRONT, {.5f, 1, 0, 0}, {0, 0, 0, 0}, 255, false, {.5f, 1, 0, 0}},
    {"opacity scales the source", PF_Xfer_IN_FRONT, {1, 1, 1, 1}, {1, 0, 0, 0}, 51, false, {1, .2f, .2f, .2f}},
    {"opacity 254 nearly replaces", PF_Xfer_IN_FRONT, {1, 1, 1, 1}, {1, 0, 0, 0}, 254, false, {1, 254.f / 255, 254.f / 255, 254.f / 255}},
    {"in front over a half-covered shadow", PF_Xfer_IN_FRONT, {1, 1, 0, 0}, {.5f, 0, 0, 1}, 255, false, {1, 1, 0, 0}},
    {"copy replaces alpha too", PF_Xfer_COPY, {.25f, .1f, .2f, .3f}, {1, 1, 1, 1}, 255, false, {.25f, .1f, .2f, .3f}},
    {"multiply", PF_Xfer_MULTIPLY, {1, .3f, .3f, .3f}, {1, .6f, .6f, .6f}, 255, false, {1, .18f, .18f, .18f}},
    {"screen", PF_Xfer_SCREEN, {1, .3f, .3f, .3f}, {1, .6f, .6f, .6f}, 255, false, {1, .72f, .72f, .72f}},
    {"overlay of a light backdrop screens", PF_Xfer_OVERLAY, {1, .3f, .3f, .3f}, {1, .6f, .6f, .6f}, 255, false, {1, .44f, .44f, .44f}},
    {"overlay of a dark backdrop multiplies", PF_Xfer_OVERLAY, {1, .3f, .3f, .3f}, {1, .2f, .2f, .2f}, 255, false, {1, .12f, .12f, .12f}},
    {"soft light, dark source", PF_Xfer_SOFT_LIGHT, {1, .3f, .3f, .3f}, {1, .6f, .6f, .6f}, 255, false, {1, .504f, .504f, .504f}},
    {"soft light, light source", PF_Xfer_SOFT_LIGHT, {1, .75f, .75f, .75f}, {1, .16f, .16f, .16f}, 255, false, {1, .279168f, .279168f, .279168f}},
    {"color burn", PF_Xfer_COLOR_BURN, {1, .8f, .8f, .8f}, {1, .6f, .6f, .6f}, 255, false, {1, .5f, .5f, .5f}},
    {"color burn of a white backdrop stays white", PF_Xfer_COLOR_BURN, {1, 0, 0, 0}, {1, 1, 1, 1}, 255, false, {1, 1, 1, 1}},
    {"add is a clamped sum", PF_Xfer_ADD, {1, .3f, .6f, .1f}, {1, .6f, .6f, .2f}, 255, false, {1, .9f, 1, .3f}},
    {"rgb_only keeps the destination's alpha", PF_Xfer_IN_FRONT, {1, 1, 1, 1}, {.25f, 0, 0, 0}, 255, true, {.25f, 1, 1, 1}},
    {"rgb_only at half opacity tints halfway", PF_Xfer_MULTIPLY, {1, .5f, .5f, .5f}, {.4f, 1, 1, 1}, 255, true, {.4f, .5f, .5f, .5f}},
    {"stencil alpha scales the destination's alpha", PF_Xfer_MULTIPLY_ALPHA, {.5f, 0, 0, 0}, {.8f, .3f, .3f, .3f}, 255, false, {.4f, .3f, .3f, .3f}},
    {"stencil luma uses the source's luma", PF_Xfer_MULTIPLY_ALPHA_LUMA, {1, 1, 0, 0}, {1, .3f, .3f, .3f}, 255, false, {.3f, .3f, .3f, .3f}},
    {"silhouette alpha uses one minus alpha", PF_Xfer_MULTIPLY_NOT_ALPHA, {.75f, 0, 0, 0}, {.8f, .3f, .3f, .3f}, 255, false, {.2f, .3f, .3f, .3f}},
    {"silhouette luma uses one minus luma", PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA, {1, 0, 1, 0}, {1, .3f, .3f, .3f}, 255, false, {.41f, .3f, .3f, .3f}},
    {"stencil at opacity 0 changes nothing", PF_Xfer_MULTIPLY_ALPHA, {0, 0, 0, 0}, {.8f, .3f, .3f, .3f}, 0, false, {.8f, .3f, .3f, .3f}},
    {"stencil ignores rgb_only: it acts on alpha alone", PF_Xfer_MULTIPLY_ALPHA, {0, 0, 0, 0}, {.8f, .3f, .3f, .3f}, 255, true, {0, .3f, .3f, .3f}},
    {"silhouette luma with rgb_only still cuts", PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA, {1, 1, 1, 1}, {1, .3f, .3f, .3f}, 255, true, {0, .3f, .3f, .3f}},
    {"hard light of a dark source multiplies", PF_Xfer_HARD_LIGHT, {1, .3f, .3f, .3f}, {1, .6f, .6f, .6f}, 255, false, {1, .36f, .36f, .36f}},
    {"hard light of a light source screens", PF_Xfer_HARD_LIGHT, {1, .8f, .8f, .8f}, {1, .6f, .6f, .6f}, 255, false, {1, .84f, .84f, .84f}},
    {"darken takes the lower channel", PF_Xfer_DARKEN, {1, .3f, .8f, .5f}, {1, .6f, .2f, .5f}, 255, false, {1, .3f, .2f, .5f}},
    {"linear burn", PF_Xfer_LINEAR_BURN, {1, .8f, .3f, .8f}, {1, .6f, .6f, .6f}, 255, false, {1, .4f, 0, .4f}},
    {"the newer color burn", PF_Xfer_COLOR_BURN2, {1, .8f, .8f, .8f}, {1, .6f, .6f, .6f}, 255, false, {1, .5f, .5f, .5f}},
    {"darker color keeps a darker source whole", PF_Xfer_DARKER_COLOR, {1, 1, 0, 0}, {1, 0, 1, 0}, 255, false, {1, 1, 0, 0}},
    {"darker color keeps a darker backdrop whole", PF_Xfer_DARKER_COLOR, {1, 0, 1, 0}, {1, 1, 0, 0}, 255, false, {1, 1, 0, 0}},
};

}  // namespace

// Whatever item the texture or shadow "Blend Mode" popup holds, the host can composite it.
TEST(TransferRectModes, EveryModeOfBothBlendTablesIsComposited) {
    // Items 0 to 16 inclusive go through both tables. Nothing is drawn here: the test only asks
    // whether the mode is supported, and the cases below check the pixels.
    for (A_long item = 0; item <= 16; ++item) {
        EXPECT_TRUE(TransferRect::Supports(TextureTransferMode(item))) << "texture item " << item;
        EXPECT_TRUE(TransferRect::Supports(ShadowBlendTransferMode(item))) << "shadow item " << item;
    }
}

// Runs the whole table at each depth, so a mode that goes wrong in one pixel format alone is named
// together with that depth.
TEST_F(TransferFixture, ModesOpacityAndRgbOnlyAtEveryDepth) {
    for (int depth : {8, 16, 32}) {
        for (const ModeCase &c : kModeCases) {
            // New images for every case, because the transfer writes its result over the
            // destination.
            HostImage src(3, 2, depth), dst(3, 2, depth);
            src.Fill(c.src);
            dst.Fill(c.dst);
            // A refused mode ends the test at once, since the destination would hold no result
            // worth comparing. A wrong pixel below lets the remaining cases run.
            ASSERT_EQ(Transfer(src, dst, PF_CompositeMode{c.mode, 0, c.opacity, c.rgbOnly, 0}), PF_Err_NONE) << c.why;
            // 8-bit inputs are themselves rounded, so allow two steps there.
            const float tol = depth == 8 ? 2 * kTol8 : 1e-3f;
            // (2, 1) is the last pixel of the 3 x 2 image. The fills are uniform, so any pixel
            // would give the colour, but this one also shows that the transfer reached the far
            // corner.
            ExpectPixel(dst.Get(2, 1), c.want, tol, std::string(c.why) + " at " + std::to_string(depth));
        }
    }
}

// At 32 bits the two ends of source-over are exact: an opaque source over an opaque backdrop
// is the blended colour itself, bit for bit (as rgb_only gives it, and as the plain formula
// gives it for the modes simple enough to write here), and an opaque source over a backdrop
// of any coverage in Normal is the source.
TEST_F(TransferFixture, OpaqueEndsAreExactAtFloatDepth) {
    using Blend = float (*)(float cb, float cs);
    struct Case {
        const char *why;
        PF_TransferMode mode;
        Blend plain;  // B(cb, cs) as floats, or null where rgb_only is the only reference
        // Also picks the reference: at 1 the result is compared with the rgb_only transfer, at any
        // other value with the source itself. A value below 1 therefore suits Normal only, where
        // an opaque source hides the backdrop.
        float backdropAlpha;
    };
    const Case cases[] = {
        {"normal over an opaque backdrop", PF_Xfer_IN_FRONT, [](float, float cs) { return cs; }, 1},
        {"normal over a partly covered backdrop", PF_Xfer_IN_FRONT, [](float, float cs) { return cs; }, 0.37f},
        {"multiply over an opaque backdrop", PF_Xfer_MULTIPLY, [](float cb, float cs) { return cb * cs; }, 1},
        {"screen over an opaque backdrop", PF_Xfer_SCREEN, [](float cb, float cs) { return cb + cs - cb * cs; }, 1},
        {"darken over an opaque backdrop", PF_Xfer_DARKEN, [](float cb, float cs) { return cb < cs ? cb : cs; }, 1},
        {"overlay over an opaque backdrop", PF_Xfer_OVERLAY, nullptr, 1},
        {"soft light over an opaque backdrop", PF_Xfer_SOFT_LIGHT, nullptr, 1},
        {"hard light over an opaque backdrop", PF_Xfer_HARD_LIGHT, nullptr, 1},
        {"color burn over an opaque backdrop", PF_Xfer_COLOR_BURN, nullptr, 1},
        {"linear burn over an opaque backdrop", PF_Xfer_LINEAR_BURN, nullptr, 1},
    };
    // Every pair of 101 channel values, steps that floats cannot hold exactly among them.
    constexpr int kSteps = 101;
    // Shared by all cases. Each case sets every pixel again before its transfers, so no result
    // carries over to the next.
    HostImage src(kSteps, kSteps, 32), dst(kSteps, kSteps, 32);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        HostImage tinted(kSteps, kSteps, 32);
        for (int y = 0; y < kSteps; ++y)
            for (int x = 0; x < kSteps; ++x) {
                // x runs through the source values and y through the backdrop values, both from 0
                // to 1 inclusive. At x = 30, y = 60 the source is about (.3, .7, .09) and the
                // backdrop about (.6, .42, .4), so the three channels test different pairs.
                const float cs = float(x) / (kSteps - 1), cb = float(y) / (kSteps - 1);
                src.Set(x, y, {1, cs, 1 - cs, cs * 0.3f});
                dst.Set(x, y, {c.backdropAlpha, cb, cb * 0.7f, 1 - cb});
                // Copied from what dst stores, so both transfers start from the same bits.
                tinted.Set(x, y, dst.Get(x, y));
            }
        ASSERT_EQ(Transfer(src, dst, PF_CompositeMode{c.mode, 0, 255, false, 0}), PF_Err_NONE);
        // The same source and mode with rgb_only set, which gives the blended colour without the
        // source-over step on alpha.
        ASSERT_EQ(Transfer(src, tinted, PF_CompositeMode{c.mode, 0, 255, true, 0}), PF_Err_NONE);
        // Counted instead of expected pixel by pixel: 101 x 101 = 10201 pixels could otherwise
        // flood the log.
        int inexact = 0;
        for (int y = 0; y < kSteps; ++y)
            for (int x = 0; x < kSteps; ++x) {
                const PF_PixelFloat got = dst.Get(x, y), s = src.Get(x, y);
                const PF_PixelFloat b = c.backdropAlpha == 1 ? tinted.Get(x, y) : s;
                PF_PixelFloat d{};
                // dst now holds the result, so the backdrop is worked out again. These expressions
                // must stay the same as those of the fill above, as the comparison with the plain
                // formula allows no rounding difference.
                d.red = float(y) / (kSteps - 1), d.green = d.red * 0.7f, d.blue = 1 - d.red;
                // Adds one for a pixel that differs from the reference. The plain formula can add
                // one more for the same pixel, so the total counts failed checks, not pixels.
                inexact += got.alpha != 1 || got.red != b.red || got.green != b.green || got.blue != b.blue;
                if (c.plain)
                    inexact += got.red != c.plain(d.red, s.red) || got.green != c.plain(d.green, s.green) ||
                               got.blue != c.plain(d.blue, s.blue);
            }
        EXPECT_EQ(inexact, 0);
    }
}

TEST_F(TransferFixture, ClipsToBothImagesAndLeavesTheRestUntouched) {
    // Channels of 0 and 1 only, which 8 bits hold exactly, so the checks below can use a tolerance
    // of 0.
    const PF_PixelFloat red{1, 1, 0, 0}, blue{1, 0, 0, 1};
    HostImage src(4, 4, 8), dst(6, 5, 8);
    src.Fill(red);
    dst.Fill(blue);
    // A source rectangle reaching beyond the source, placed partly off the destination.
    const PF_Rect rect{-2, 1, 10, 3};
    // Clipping rect.left by 2 must move the landing column by 2 as well. Without that shift source
    // column 0 would land at x = 4 and paint red into the top row.
    ASSERT_EQ(Transfer(src, dst, PF_CompositeMode{PF_Xfer_IN_FRONT, 0, 255, false, 0}, 4, -1, &rect), PF_Err_NONE);
    // Source columns 0..3 (rect.left clipped from -2 to 0) land at x 6..9: off the image.
    // Rows 1..2 land at y 0..1 for columns at x = 4 + (0 - (-2)) = 6: nothing visible.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) ExpectPixel(dst.Get(x, y), blue, 0, "untouched");

    // This rectangle lies inside the source, so only the destination clips it. The one pixel left
    // shows that a transfer partly off the image is cut, not dropped. dst is still all blue from
    // the first call.
    const PF_Rect rect2{1, 1, 3, 3};
    ASSERT_EQ(Transfer(src, dst, PF_CompositeMode{PF_Xfer_IN_FRONT, 0, 255, false, 0}, 5, -1, &rect2), PF_Err_NONE);
    // Source (1..2, 1..2) lands at x 5..6, y -1..0: only (5, 0) is inside.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            ExpectPixel(dst.Get(x, y), x == 5 && y == 0 ? red : blue, 0, std::to_string(x) + "," + std::to_string(y));
}

TEST_F(TransferFixture, RefusesWhatItCannotDoAndFailsOnRequest) {
    HostImage src(2, 2, 8), dst(2, 2, 8), deep(2, 2, 32);
    src.Fill({1, 1, 1, 1});
    // Half covered and grey, so a transfer of opaque white that went ahead in spite of an error
    // would change every channel.
    const PF_PixelFloat before{.5f, .2f, .2f, .2f};
    dst.Fill(before);
    const PF_CompositeMode front{PF_Xfer_IN_FRONT, 0, 255, false, 0};
    EXPECT_EQ(Transfer(src, deep, front), PF_Err_BAD_CALLBACK_PARAM);  // depths differ
    EXPECT_EQ(Transfer(src, dst, PF_CompositeMode{PF_Xfer_DISSOLVE, 0, 255, false, 0}), PF_Err_BAD_CALLBACK_PARAM);
    // Armed after the two refusals above, so that the next call, otherwise a valid one, is the one
    // to fail.
    host.Fault().Fail("transfer_rect", PF_Err_OUT_OF_MEMORY, 1, 1);
    EXPECT_EQ(Transfer(src, dst, front), PF_Err_OUT_OF_MEMORY);
    // Needs a tolerance because .5 falls between two 8-bit steps (127.5 of 255). The opaque white
    // checked at the end is held exactly.
    ExpectPixel(dst.Get(1, 1), before, kTol8, "after the fault");
    EXPECT_EQ(Transfer(src, dst, front), PF_Err_NONE);  // the fault was for one call
    ExpectPixel(dst.Get(1, 1), {1, 1, 1, 1}, 0, "after the transfer");
}
