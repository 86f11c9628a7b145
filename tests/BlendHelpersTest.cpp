// CPU blend formulas: results to the last bit, where 32-bit and 64-bit steps differ.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "BlendHelpers.h"

namespace {

struct FloatCase {
    // Also becomes the test's name, so it must stay unique after punctuation and spaces turn into
    // underscores.
    const char *why;
    int mode;
    // At o = 1 a row shows the mode's own formula, and at o = 0 it shows the destination. Modes
    // without a formula count as 0, so 0.8 at o = 0.5 gives 0.4.
    float s, d, o;
    float expected;   // compared bit for bit
    // Differs from d only in the colour burn rows that start at 0, where the floor of 0.001 is
    // written back.
    float dAfter;     // the caller's destination after the call
};

// Inputs of the precision rows were picked so that computing the step in the other precision
// changes the last bit of the result.
const FloatCase kFloatCases[] = {
    {"normal at full opacity gives s", 1, 0.25f, 0.75f, 1.0f, 0.25f, 0.75f},
    {"zero opacity gives d", 3, 0.25f, 0.75f, 0.0f, 0.75f, 0.75f},
    {"zero opacity in colour burn gives the floored d", 4, 0.5f, 0.0f, 0.0f, 0.001f, 0.001f},
    {"colour burn divides by the floor", 4, 0.5f, 0.0f, 1.0f, -0x1.f2fffep+8f, 0.001f},
    {"screen is a sum clamped at 1", 7, 0.6f, 0.7f, 1.0f, 1.0f, 0.7f},
    {"screen below 1 is the plain sum", 7, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f},
    {"add is not clamped", 6, 0.6f, 0.7f, 1.0f, 0.6f + 0.7f, 0.7f},
    {"mode 0 blends to 0", 0, 0.5f, 0.8f, 0.5f, 0.4f, 0.8f},
    {"separator 2 blends to 0", 2, 0.5f, 0.8f, 0.5f, 0.4f, 0.8f},
    {"separator 5 blends to 0", 5, 0.5f, 0.8f, 0.5f, 0.4f, 0.8f},
    {"separator 8 blends to 0", 8, 0.5f, 0.8f, 0.5f, 0.4f, 0.8f},
    {"item 11 blends to 0", 11, 0.5f, 0.8f, 0.5f, 0.4f, 0.8f},
    {"negative mode blends to 0", -3, 0.5f, 0.8f, 0.5f, 0.4f, 0.8f},
    {"mix is 64-bit apart from o*r", 1, 0.186f, 0.388f, 0.345f, 0x1.45f31p-2f, 0.388f},
    {"o*r of the mix is 32-bit", 1, 0.751f, 0.601f, 0.255f, 0x1.474bc8p-1f, 0.601f},
    {"multiply is 32-bit", 3, 0.724f, 0.456f, 0.978f, 0x1.54e718p-2f, 0.456f},
    {"colour burn is 64-bit then rounded", 4, 0.67f, 0.397f, 1.0f, 0x1.59a1e4p-3f, 0.397f},
    {"overlay is 64-bit then rounded", 9, 0.533f, 0.197f, 1.0f, 0x1.fffef2p-3f, 0.197f},
    {"overlay below 0.5 is 2sd", 9, 0.25f, 0.5f, 1.0f, 0.25f, 0.5f},
    {"soft light is 32-bit", 10, 0.076f, 0.227f, 1.0f, 0x1.347deap-5f, 0.227f},
};

// GoogleTest finds this by argument-dependent lookup, so it has to share FloatCase's namespace.
// Without it a failure would print the row's raw bytes.
void PrintTo(const FloatCase &c, std::ostream *os) { *os << c.why; }

class BlendChannelFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(BlendChannelFloatTest, GivesTheExactResult) {
    const FloatCase &c = GetParam();
    // The call takes the destination by address and may change it, so it gets a copy of the row's
    // value.
    float d = c.d;
    EXPECT_EQ(BlendChannelFloat(&c.s, &d, &c.o, c.mode), c.expected) << c.why;
    EXPECT_EQ(d, c.dAfter) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Modes, BlendChannelFloatTest, ::testing::ValuesIn(kFloatCases),
                         [](const ::testing::TestParamInfo<FloatCase> &param) {
                             // GoogleTest allows only letters, digits and underscores here: "add
                             // is not clamped" becomes "add_is_not_clamped".
                             std::string name = param.param.why;
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(BlendChannelFloat, ZeroOpacityLeavesDestinationInEveryMode) {
    const float s = 0.9f, o = 0.0f;
    for (int mode = 0; mode <= 11; ++mode) {
        // Set afresh for each mode, and above the 0.001 floor so that colour burn has no reason to
        // change it.
        float d = 0.3f;
        EXPECT_EQ(BlendChannelFloat(&s, &d, &o, mode), 0.3f) << "mode " << mode;
    }
}

TEST(BlendChannel8, NormalAtFullOpacityGivesEverySourceValueBack) {
    const float o = 1.0f;
    const std::uint8_t d = 77;
    // All 256 values are tried because the result is truncated: a round trip through float that
    // lands just below v would give v - 1.
    for (int v = 0; v <= 255; ++v) {
        const std::uint8_t s = static_cast<std::uint8_t>(v);
        EXPECT_EQ(BlendChannel8(&s, &d, &o, 1), v);
    }
}

TEST(BlendChannel8, ClampsAtBothEndsAndKeepsTheCallersDestination) {
    const float one = 1.0f;
    const std::uint8_t s6 = 153, d7 = 179;   // 0.6 and 0.7
    // 153/255 + 179/255 is about 1.30, which must saturate at 255 and not wrap around.
    EXPECT_EQ(BlendChannel8(&s6, &d7, &one, 6), 255) << "add overshoots 1";
    EXPECT_EQ(BlendChannel8(&s6, &d7, &one, 7), 255) << "screen clamps to 1";

    const std::uint8_t half = 128, zero = 0;
    // With the destination floored at 0.001 the result is 1 - (1 - 128/255) / 0.001, about -497,
    // which clamps to 0.
    EXPECT_EQ(BlendChannel8(&half, &zero, &one, 4), 0) << "colour burn of a black destination";
    EXPECT_EQ(zero, 0) << "the floor is taken on a copy";
}

TEST(BlendChannel8, MixesAndTruncates) {
    const float half = 0.5f;
    const std::uint8_t s = 255, d = 0;
    // 0.5 * 255 * (1/255 as a float) lies just above 127.5: truncation gives 127.
    EXPECT_EQ(BlendChannel8(&s, &d, &half, 1), 127);
    const float zero = 0.0f;
    EXPECT_EQ(BlendChannel8(&s, &d, &zero, 3), 0);
    const std::uint8_t d200 = 200;
    EXPECT_EQ(BlendChannel8(&s, &d200, &zero, 9), 200);
}

TEST(BlendChannel8, NanOpacityGivesAValueInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::uint8_t s = 10, d = 20;
    // NaN fails every ordered comparison, so it can slip through a clamp, and converting it to an
    // integer is undefined. Only the range is checked, not a particular value.
    const int r = BlendChannel8(&s, &d, &nan, 1);
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 255);
}

TEST(BlendFormulas, StandAloneFormulasMatchTheirModes) {
    float s = 0.5f, d = 0.0f;
    // 1 - (1 - 0.5) / 0.001 is -499. The expected value is slightly above that because 0.001f is a
    // little more than 0.001.
    EXPECT_EQ(ColorBurnFloat(&s, &d), -0x1.f2fffep+8f);
    EXPECT_EQ(d, 0.001f) << "the floor is written back";

    s = 0.533f;
    d = 0.197f;
    // Here s is above 0.5, so the other half of overlay applies: 1 - 2 * (1 - 0.533) * (1 -
    // 0.197), about 0.25.
    EXPECT_EQ(OverlayFloat(&s, &d), 0x1.fffef2p-3f);
    s = 0.076f;
    d = 0.227f;
    EXPECT_EQ(SoftLightFloat(&s, &d), 0x1.347deap-5f);

    const float ls = 0.186f, ld = 0.388f, lo = 0.345f;
    // The third value weights the first argument: 0.345 * 0.186 + 0.655 * 0.388 is about 0.3183.
    EXPECT_EQ(LerpChannelFloat(&ls, &ld, &lo), 0x1.45f31p-2f);

    // LerpDouble weights the other way round, towards its second argument: 2 + (6 - 2) * 0.25 = 3.
    // The two end points must be exact.
    EXPECT_DOUBLE_EQ(LerpDouble(2.0, 6.0, 0.25), 3.0);
    EXPECT_EQ(LerpDouble(1.0, 3.0, 0.0), 1.0);
    EXPECT_EQ(LerpDouble(1.0, 3.0, 1.0), 3.0);
}

TEST(PixelAddress, StepsByRowBytesAndPixelSize) {
    alignas(16) unsigned char storage[4096] = {};
    PF_EffectWorld world{};
    world.data = reinterpret_cast<PF_PixelPtr>(storage);
    world.rowbytes = 200;   // padded rows
    // The arguments are column, then row. Column 3 of row 2 is 448 bytes in with 16-byte float
    // pixels, and 412 with 4-byte ones.
    EXPECT_EQ(reinterpret_cast<unsigned char *>(PixelAddressFloat(&world, 3, 2)), storage + 2 * 200 + 3 * 16);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(PixelAddress8(&world, 3, 2)), storage + 2 * 200 + 3 * 4);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(PixelAddress8(&world, 0, 0)), storage);
}

TEST(PixelAddress, RowOffsetDoesNotWrapOnLargeImages) {
    // 40000 rows of 64000 bytes lie past 2^31: a 32-bit product would wrap to a wrong row.
    PF_EffectWorld world{};
    // Only the arithmetic is tested. Nothing is read through this made-up address, so no image of
    // 2.56 billion bytes has to be allocated.
    const std::uintptr_t base = 0x10000;
    world.data = reinterpret_cast<PF_PixelPtr>(base);
    world.rowbytes = 64000;
    const auto address = reinterpret_cast<std::uintptr_t>(PixelAddress8(&world, 5, 40000));
    EXPECT_EQ(address, base + std::uintptr_t{40000} * 64000 + 5 * 4);
}

}  // namespace
