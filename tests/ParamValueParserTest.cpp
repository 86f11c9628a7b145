// --set NAME=VALUE in user units, against the definitions the effect gave the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EffectMain.h"
#include "host/Host.h"
#include "host/ParamStore.h"
#include "host/ParamValueParser.h"

namespace {

// Runs NAME=VALUE strings through the parser against a host set up with the effect's own controls,
// and checks the position and value that come back or the exact text of the refusal. SetUp fills
// the store first, because names, items and ranges are looked up in it. GoogleTest builds a new
// fixture for each test, so values stored by one test do not reach another. Parse gives the result
// for a single string, Refusal turns a ParamValueError into text to compare, and the last test
// goes through ApplyAssignments to see what the store holds afterwards.
class ParamValueParserTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before SetupParams, so the definitions under test come from the EffectMain linked
        // into this program.
        host.entryOverride = &EffectMain;
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on to parse
        // against a store whose setup failed.
        ASSERT_EQ(Store().SetupParams(), PF_Err_NONE);
    }
    // Looks the store up at each call; the tests depend on getting the same one that SetUp filled.
    ParamStore &Store() { return host.Get<ParamStore>(); }
    // A new parser is made for each string, so nothing a parser might keep can pass from one
    // assertion to the next.
    ParamValueParser::Assignment Parse(const std::string &s) { return ParamValueParser(Store()).Parse(s); }
    // Gives the message of a ParamValueError. Another type of exception is not caught here and
    // fails the test through GoogleTest.
    std::string Refusal(const std::string &s) {
        try {
            Parse(s);
        } catch (const ParamValueError &e) {
            return e.what();
        }
        // Differs from every expected message, so an input that was wrongly accepted shows up as a
        // readable mismatch.
        return "(accepted)";
    }
    Host host;
};

}  // namespace

// Expected values are exact, with no tolerance: fractions such as 40.5 and 0.5 have exact binary
// forms, and the angle, point and colour fields are integers.
TEST_F(ParamValueParserTest, ValuesInUserUnitsBecomeTheHostsRepresentation) {
    auto a = Parse("Shadow Type=Radial");
    EXPECT_EQ(a.position, 2);
    // Popup values count from 1: the items are Normal, Inner, Radial, so Radial is 3.
    EXPECT_EQ(a.value.pd.value, 3);
    // A popup also takes the item's number in place of its name, on the same count from 1, so 2
    // here is Inner.
    EXPECT_EQ(Parse("Shadow Type=2").value.pd.value, 2);
    EXPECT_EQ(Parse("Texture/Blend Mode=Stencil Luma").value.pd.value, 13) << "separators counted";
    EXPECT_EQ(Parse("Style/Blend Mode=Darker Color").value.pd.value, 15);
    EXPECT_EQ(Parse("Mode=Ease In & Out").value.pd.value, 2);
    // Names, groups and items in any case, where only one control or item is meant.
    EXPECT_EQ(Parse("shadow type=inner").value.pd.value, 2);
    EXPECT_EQ(Parse("texture/blend mode=STENCIL LUMA").value.pd.value, 13);
    EXPECT_EQ(Parse("angle=90").position, 3);
    EXPECT_EQ(Parse("advanced/distance=50").position, 21);

    a = Parse("Style/Distance=40.5");
    EXPECT_EQ(a.position, 5);
    EXPECT_EQ(a.value.fs_d.value, 40.5);
    EXPECT_EQ(a.value.fs_d.valid_max, 2000.0f) << "the definition's own fields are kept";
    a = Parse("Advanced/Distance=50");
    EXPECT_EQ(a.position, 21);
    EXPECT_EQ(a.value.fs_d.value, 50.0) << "percent sliders hold 0 to 100";
    // A percent slider takes a trailing percent sign, which does not scale the number: 75% is
    // stored as 75, not 0.75.
    EXPECT_EQ(Parse("Opacity Start=75%").value.fs_d.value, 75.0);
    EXPECT_EQ(Parse("Samples=256").value.fs_d.value, 256.0);
    EXPECT_EQ(Parse("Style/Distance=1.5e2").value.fs_d.value, 150.0);
    // A leading plus sign and a missing digit before the point are both accepted.
    EXPECT_EQ(Parse("Style/Distance=+.5").value.fs_d.value, 0.5);
    EXPECT_EQ(Parse("Offset Shadow=100").value.fs_d.value, 100.0);
    // Too small to hold is simply that value, 0.
    EXPECT_EQ(Parse("Style/Distance=1e-400").value.fs_d.value, 0.0);
    EXPECT_EQ(Parse("Angle=1e-400").value.ad.value, 0);
    EXPECT_EQ(Parse("Origin=-1e-400,2").value.td.x_value, 0);

    // Angles are held in fixed point, 65536 to the degree. Whole turns are kept: 495 is 360 + 135
    // and must not come back as 135.
    EXPECT_EQ(Parse("Angle=495").value.ad.value, 495 * 65536);
    EXPECT_EQ(Parse("Angle=-45").value.ad.value, -45 * 65536);
    a = Parse("Origin=12.5,-3");
    // Points use the same fixed point for pixels, and the fraction survives: 12.5 is 12 * 65536
    // plus half of 65536, which is 819200.
    EXPECT_EQ(a.value.td.x_value, 12 * 65536 + 32768);
    EXPECT_EQ(a.value.td.y_value, -3 * 65536);
    a = Parse("Color=#FF8000");
    // The text has no alpha digits, so alpha comes out as 255. The pairs FF, 80 and 00 are red,
    // green and blue: 255, 128 and 0.
    EXPECT_EQ(a.value.cd.value.alpha, 255);
    EXPECT_EQ(a.value.cd.value.red, 255);
    EXPECT_EQ(a.value.cd.value.green, 128);
    EXPECT_EQ(a.value.cd.value.blue, 0);
}

// Whole messages are compared, so a change to the wording, to a control's name or to the order of
// suggestions has to be made here too.
TEST_F(ParamValueParserTest, RefusalsAreOneClearLine) {
    struct Case {
        // A std::string because the row with 5000 nines builds its text at run time.
        std::string input;
        std::string message;
    };
    // Messages quote a control with its group where the short name is shared, as in
    // "Style/Distance", and without it where the name is enough, as in "Samples". Where a group
    // and a slider share a name, as with Opacity, the bare name means the group. The upper limit
    // for angles is a whole 32767 degrees: 32767.5 is refused although 32767.5 * 65536 =
    // 2147450880 would still fit in 32 signed bits.
    const Case cases[] = {
        {"Glow=3", "unknown control \"Glow\" (tbhost params lists them)"},
        // A group that does not hold the name: the full names that have it, and those in a group
        // around the one typed first.
        {"Quality/Distance=3", "unknown control \"Quality/Distance\"; did you mean \"Style/Distance\" or "
                               "\"Advanced/Distance\"? (tbhost params lists them)"},
        {"Easing Per Attribute/Distance=3", "unknown control \"Easing Per Attribute/Distance\"; did you mean "
                                            "\"Advanced/Distance\"? (tbhost params lists them)"},
        // A slip of the keys offers the nearest names, in any case, by their full names.
        {"Angel=90", "unknown control \"Angel\"; did you mean \"Angle\"? (tbhost params lists them)"},
        {"softnes=3", "unknown control \"softnes\"; did you mean \"Style/Softness\" or \"Advanced/Softness\"? "
                      "(tbhost params lists them)"},
        {"Style/Distnce=3", "unknown control \"Style/Distnce\"; did you mean \"Style/Distance\"? (tbhost params lists them)"},
        // A name stopped short: the names it begins (up to three), before any merely near ("Top").
        {"Sof=3", "unknown control \"Sof\"; did you mean \"Style/Softness\" or \"Advanced/Softness\"? "
                  "(tbhost params lists them)"},
        {"so=3", "unknown control \"so\"; did you mean \"Style/Softness\" or \"Advanced/Softness\" or "
                 "\"Source Opacity\"? (tbhost params lists them)"},
        {"Op=3", "unknown control \"Op\"; did you mean \"Opacity Start\" or \"Opacity End\" or \"Opacity Master\"? "
                 "(tbhost params lists them)"},
        {"Advanced/Soft=3", "unknown control \"Advanced/Soft\"; did you mean \"Advanced/Softness\"? "
                            "(tbhost params lists them)"},
        {"Distance=3", "control \"Distance\" is ambiguous: use \"Style/Distance\" or \"Advanced/Distance\""},
        {"distance=3", "control \"distance\" is ambiguous: use \"Style/Distance\" or \"Advanced/Distance\""},
        {"Blend Mode=Add", "control \"Blend Mode\" is ambiguous: use \"Style/Blend Mode\" or \"Texture/Blend Mode\""},
        {"Opacity=50", "\"Opacity\" is a group (Opacity Start, Opacity End, Opacity Master); the slider called "
                       "\"Opacity\" is \"Advanced/Opacity\""},
        {"opacity=50", "\"Opacity\" is a group (Opacity Start, Opacity End, Opacity Master); the slider called "
                       "\"Opacity\" is \"Advanced/Opacity\""},
        {"Style/Blend Mode=2", "item 2 of \"Style/Blend Mode\" is a separator"},
        {"Style/Blend Mode=(-", "item 2 of \"Style/Blend Mode\" is a separator"},
        {"Resolution=6", "item 6 of \"Resolution\" is outside 1 to 5"},
        {"Resolution=Ultra", "\"Ultra\" is not an item of \"Resolution\" (Draft, Low, Moderate, High, Extreme)"},
        {"Advanced/Distance=300", "value 300 for \"Advanced/Distance\" is outside 0 % to 100 %"},
        {"Samples=0", "value 0 for \"Samples\" is outside 1 to 256"},
        {"Style/Distance=-1", "value -1 for \"Style/Distance\" is outside 0 to 2000"},
        // Echoed as typed, not as printf would round it.
        {"Style/Distance=2000.0001", "value 2000.0001 for \"Style/Distance\" is outside 0 to 2000"},
        {"Opacity Start=100.000001%", "value 100.000001% for \"Opacity Start\" is outside 0 % to 100 %"},
        {"Angle=32767.5", "angle 32767.5 for \"Angle\" is outside -32768 to 32767 degrees"},
        // Too large to hold is outside the range too, as typed.
        {"Angle=1e400", "angle 1e400 for \"Angle\" is outside -32768 to 32767 degrees"},
        {"Samples=" + std::string(5000, '9'), "value " + std::string(5000, '9') + " for \"Samples\" is outside 1 to 256"},
        {"Style/Distance=-1e400", "value -1e400 for \"Style/Distance\" is outside 0 to 2000"},
        {"Opacity Start=1e999%", "value 1e999% for \"Opacity Start\" is outside 0 % to 100 %"},
        {"Origin=1,1e400", "point 1,1e400 for \"Origin\" is outside -32768 to 32767 pixels"},
        {"Resolution=1e400", "item 1e400 of \"Resolution\" is outside 1 to 5"},
        {"Resolution=6.0", "item 6.0 of \"Resolution\" is outside 1 to 5"},
        {"Style/Softness=abc", "\"Style/Softness\" needs a number, got \"abc\""},
        {"Style/Softness=nan", "\"Style/Softness\" needs a number, got \"nan\""},
        // Decimal only: strtod's hexadecimal and infinities are not numbers a user means.
        {"Style/Distance=0x10", "\"Style/Distance\" needs a number, got \"0x10\""},
        {"Style/Distance=0X1p4", "\"Style/Distance\" needs a number, got \"0X1p4\""},
        {"Style/Distance=infinity", "\"Style/Distance\" needs a number, got \"infinity\""},
        {"Angle=0x5", "\"Angle\" needs an angle in degrees, got \"0x5\""},
        {"Origin=0x10,4", "\"Origin\" needs a point as x,y in pixels, got \"0x10,4\""},
        {"Shadow Type=0x2", "\"0x2\" is not an item of \"Shadow Type\" (Normal, Inner, Radial)"},
        {"Angle=40000", "angle 40000 for \"Angle\" is outside -32768 to 32767 degrees"},
        {"Origin=3", "\"Origin\" needs a point as x,y in pixels, got \"3\""},
        {"Color=red", "\"Color\" needs a colour as #RRGGBB, got \"red\""},
        {"Color=#12345G", "\"Color\" needs a colour as #RRGGBB, got \"#12345G\""},
        // A group says what it holds; the layer where it is given.
        {"Style=1", "\"Style\" is a group (Shadow Type, Angle, Origin, Style/Distance, Style/Softness, Color, "
                    "Style/Blend Mode)"},
        {"Advanced=1", "\"Advanced\" is a group (Advanced/Distance, Advanced/Softness, Advanced/Opacity)"},
        {"quality=1", "\"Quality\" is a group (Samples, Resolution, Prioritise)"},
        {"Easing Per Attribute=1", "\"Easing Per Attribute\" is a group that holds no controls"},
        {"Layer=1", "\"Layer\" is a layer: give it with --texture FILE.png"},
        {"texture/layer=foo", "\"Texture/Layer\" is a layer: give it with --texture FILE.png"},
        {"Samples", "--set needs NAME=VALUE, got \"Samples\""},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing row, each with
    // its input.
    for (const Case &c : cases) EXPECT_EQ(Refusal(c.input), c.message) << c.input;
}

TEST_F(ParamValueParserTest, ABadAssignmentChangesNothing) {
    // The good assignment has to come first. With Samples=10 already accepted when Resolution=9 is
    // refused, the next check can tell whether values are stored before the whole list has been
    // parsed.
    EXPECT_THROW(ApplyAssignments(Store(), {"Samples=10", "Resolution=9"}), ParamValueError);
    // Position 32 is Samples, still at its 36; storing as it went would have left 10.
    EXPECT_EQ(Store().Definition(32).u.fs_d.value, 36.0);
    std::vector<int> positions;
    EXPECT_EQ(ApplyAssignments(Store(), {"Samples=10", "Resolution=Draft", "Shadow Type=Inner"}, &positions), PF_Err_NONE);
    // The order is that of the strings passed in, not ascending: Shadow Type, at position 2, comes
    // last.
    EXPECT_EQ(positions, (std::vector<int>{32, 33, 2})) << "the positions set, in order";
    const PF_ParamDef samples = Store().ValueAt(32, 0, 30);
    EXPECT_EQ(samples.u.fs_d.value, 10.0);
    // Draft is the first of the five Resolution items, hence 1.
    EXPECT_EQ(Store().ValueAt(33, 0, 30).u.pd.value, 1);
}
