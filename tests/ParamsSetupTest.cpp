// Parameter set-up through the built module: the 47 definitions as the host stores them, and
// the host's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/ParamStore.h"

namespace {

// Loads the built module, has it register its parameters with the host's store, and compares the
// stored definitions with tables written out here. The tables are keyed by position, where 0 is
// the host's own input layer and the effect's rows run from 1 to 47. Set-up has to run before a
// definition is read, and it goes either through SetupParams or, where the later UI update would
// disturb the result, as the bare command. The last tests turn to failure: injected refusals
// during set-up, and malformed definitions passed straight to the host's add_param callback.
class ParamsSetupTest : public testing::Test {
protected:
    void SetUp() override { host.LoadModule(TB2_MODULE_PATH); }
    ParamStore &Store() { return host.Get<ParamStore>(); }
    Host host;
};

// Disk IDs by position 1 to 47, in the order they are added.
constexpr A_long kDiskIds[] = {46, 11, 2,  3,  4,  5,  6,  7,  47, 48, 8,  9,  44, 49, 10, 11,
                               12, 13, 14, 15, 16, 17, 18, 19, 20, 39, 40, 41, 42, 43, 21, 22,
                               23, 24, 25, 26, 27, 28, 50, 29, 51, 30, 31, 32, 33, 52, 53};

// For unions and character buffers, where a stray byte outside the named fields would otherwise go
// unnoticed.
bool AllZero(const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i]) return false;
    }
    return true;
}

}  // namespace

TEST_F(ParamsSetupTest, AddsFortySevenDefinitionsAndReportsFortyEight) {
    ASSERT_EQ(Store().SetupParams(), PF_Err_NONE);
    EXPECT_EQ(host.Fault().Calls("add_param"), 47);
    // One more than the number of calls, because the input layer at position 0 is counted as well.
    EXPECT_EQ(host.OutData().num_params, 48);
    ASSERT_EQ(Store().Count(), 48);
    for (int p = 1; p < 48; ++p) {
        const PF_ParamDef def = Store().Definition(p);
        // The table starts at position 1, hence the offset of one.
        EXPECT_EQ(def.uu.id, kDiskIds[p - 1]) << p;
        EXPECT_EQ(def.ui_flags, 0) << p;
    }
    // Positions 2 and 16 share ID 11, so an ID alone does not identify a parameter here; the
    // position does.
    EXPECT_EQ(Store().Definition(2).uu.id, 11);
    EXPECT_EQ(Store().Definition(16).uu.id, 11);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(ParamsSetupTest, TypesNamesGroupsAndFlags) {
    // The set-up command alone: the UI update that follows it changes twirly bits.
    host.OutData().num_params = 1;
    // SetupParams is avoided here, so the flags are read as the set-up command left them.
    ASSERT_EQ(host.Send(PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    // The group is the innermost one open at that position, not a full path: "Easing Per
    // Attribute" lists "Advanced", although "Advanced" itself lies within "Easing".
    struct Row {
        int pos;
        PF_ParamType type;
        const char *name;
        const char *group;
        PF_ParamFlags flags;
    };
    // Every row; a group end's group is the one it closes.
    const Row rows[] = {
        {1, PF_Param_GROUP_START, "Style", "", 0},
        {2, PF_Param_POPUP, "Shadow Type", "Style", PF_ParamFlag_CANNOT_TIME_VARY},
        {3, PF_Param_ANGLE, "Angle", "Style", 0},
        {4, PF_Param_POINT, "Origin", "Style", 0},
        {5, PF_Param_FLOAT_SLIDER, "Distance", "Style", 0},
        {6, PF_Param_FLOAT_SLIDER, "Softness", "Style", 0},
        {7, PF_Param_COLOR, "Color", "Style", 0},
        {8, PF_Param_POPUP, "Blend Mode", "Style", 0},
        {9, PF_Param_GROUP_END, "", "Style", 0},
        {10, PF_Param_GROUP_START, "Opacity", "", 0},
        {11, PF_Param_FLOAT_SLIDER, "Opacity Start", "Opacity", 0},
        {12, PF_Param_FLOAT_SLIDER, "Opacity End", "Opacity", 0},
        {13, PF_Param_FLOAT_SLIDER, "Opacity Master", "Opacity", 0},
        {14, PF_Param_GROUP_END, "", "Opacity", 0},
        {15, PF_Param_GROUP_START, "Easing", "", PF_ParamFlag_START_COLLAPSED},
        {16, PF_Param_POPUP, "Mode", "Easing", 0},
        {17, PF_Param_FLOAT_SLIDER, "Ease", "Easing", 0},
        {18, PF_Param_GROUP_START, "Advanced", "Easing", PF_ParamFlag_START_COLLAPSED},
        {19, PF_Param_GROUP_START, "Easing Per Attribute", "Advanced", 0},
        {20, PF_Param_GROUP_END, "", "Easing Per Attribute", 0},
        {21, PF_Param_FLOAT_SLIDER, "Distance", "Advanced", 0},
        {22, PF_Param_FLOAT_SLIDER, "Softness", "Advanced", 0},
        {23, PF_Param_FLOAT_SLIDER, "Opacity", "Advanced", 0},
        {24, PF_Param_GROUP_END, "", "Advanced", 0},
        {25, PF_Param_GROUP_END, "", "Easing", 0},
        {26, PF_Param_GROUP_START, "Texture", "", PF_ParamFlag_START_COLLAPSED},
        {27, PF_Param_LAYER, "Layer", "Texture", 0},
        {28, PF_Param_POPUP, "Blend Mode", "Texture", 0},
        {29, PF_Param_FLOAT_SLIDER, "Strength", "Texture", 0},
        {30, PF_Param_GROUP_END, "", "Texture", 0},
        {31, PF_Param_GROUP_START, "Quality", "", PF_ParamFlag_START_COLLAPSED},
        {32, PF_Param_FLOAT_SLIDER, "Samples", "Quality", 0},
        {33, PF_Param_POPUP, "Resolution", "Quality", 0},
        {34, PF_Param_POPUP, "Prioritise", "Quality", PF_ParamFlag_CANNOT_TIME_VARY},
        {35, PF_Param_GROUP_END, "", "Quality", 0},
        {36, PF_Param_GROUP_START, "Compositing", "", PF_ParamFlag_START_COLLAPSED},
        {37, PF_Param_FLOAT_SLIDER, "Source Opacity", "Compositing", 0},
        {38, PF_Param_FLOAT_SLIDER, "Offset Shadow", "Compositing", 0},
        {39, PF_Param_FLOAT_SLIDER, "Buffer Expansion", "Compositing", 0},
        {40, PF_Param_GROUP_END, "", "Compositing", 0},
        {41, PF_Param_GROUP_START, "Debug", "", 0},
        {42, PF_Param_FLOAT_SLIDER, "Left", "Debug", 0},
        {43, PF_Param_FLOAT_SLIDER, "Top", "Debug", 0},
        {44, PF_Param_FLOAT_SLIDER, "Right", "Debug", 0},
        {45, PF_Param_FLOAT_SLIDER, "Bottom", "Debug", 0},
        {46, PF_Param_FLOAT_SLIDER, "Buffer Opacity", "Debug", 0},
        {47, PF_Param_GROUP_END, "", "Debug", 0},
    };
    // The loop below checks just the rows it is given, so a missing row would pass unnoticed
    // without this count.
    ASSERT_EQ(std::size(rows), 47u);
    for (const Row &r : rows) {
        const PF_ParamDef def = Store().Definition(r.pos);
        EXPECT_EQ(def.param_type, r.type) << r.pos;
        EXPECT_STREQ(def.name, r.name) << r.pos;
        // This also proves the nesting: a group end that is missing or misplaced would shift the
        // group of the rows after it.
        EXPECT_EQ(Store().GroupOf(r.pos), r.group) << r.pos;
        EXPECT_EQ(def.flags, r.flags) << r.pos;
    }
    // Angle 135 degrees, point at the corner, opaque black, no texture layer by default.
    EXPECT_EQ(Store().Definition(3).u.ad.value, 0x00870000);
    // 135 is 0x87, held in the upper 16 bits with the fraction below it. The default is checked
    // apart from the value, as the two are separate fields.
    EXPECT_EQ(Store().Definition(3).u.ad.dephault, 0x00870000);
    const PF_PointDef origin = Store().Definition(4).u.td;
    EXPECT_TRUE(origin.x_value == 0 && origin.y_value == 0 && origin.x_dephault == 0 &&
                origin.y_dephault == 0 && origin.restrict_bounds == 0);
    const PF_ColorDef color = Store().Definition(7).u.cd;
    EXPECT_TRUE(color.value.alpha == 255 && color.value.red == 0 && color.value.green == 0 &&
                color.value.blue == 0);
    EXPECT_TRUE(color.dephault.alpha == 255 && color.dephault.blue == 0);
    const PF_ParamDef layer = Store().Definition(27);
    // The whole union is compared, so the layer definition may not set a default or leave anything
    // else behind.
    EXPECT_TRUE(AllZero(&layer.u, sizeof layer.u));
    const PF_ParamDef group = Store().Definition(1);
    EXPECT_TRUE(AllZero(&group.u, sizeof group.u));
}

TEST_F(ParamsSetupTest, PopupStringsAndDefaults) {
    ASSERT_EQ(Store().SetupParams(), PF_Err_NONE);
    // The count includes the "(-" separators, and the default is a position counted from 1 in that
    // same list. For position 28, 15 is the last item, "Silhouette Luma"; for position 33, 3 is
    // "Moderate".
    struct Row {
        int pos;
        const char *items;
        int count;
        int dflt;
    };
    const Row rows[] = {
        {2, "Normal|Inner|Radial", 3, 1},
        {8,
         "Normal|(-|Add|Screen|(-|Overlay|Soft Light|Hard Light|(-|Darken|Multiply|Color Burn|"
         "Classic Color Burn|Linear Burn|Darker Color",
         15, 1},
        {16, "Ease In|Ease In & Out", 2, 1},
        {28,
         "Normal|(-|Multiply|Color Burn|(-|Add|Screen|(-|Overlay|Soft Light|(-|Stencil Alpha|"
         "Stencil Luma|Silhouette Alpha|Silhouette Luma",
         15, 15},
        {33, "Draft|Low|Moderate|High|Extreme", 5, 3},
        {34, "Speed|Memory Usage", 2, 1},
    };
    for (const Row &r : rows) {
        const PF_PopupDef pd = Store().Definition(r.pos).u.pd;
        EXPECT_STREQ(pd.namesptr, r.items) << r.pos;
        EXPECT_EQ(pd.num_choices, r.count) << r.pos;
        // Value and default have to agree, so a freshly applied effect starts at its defaults.
        EXPECT_EQ(pd.value, r.dflt) << r.pos;
        EXPECT_EQ(pd.dephault, r.dflt) << r.pos;
    }
    // The host splits the string at the bars; the last item shows that the split reaches the end.
    EXPECT_EQ(Store().PopupItems(28).back(), "Silhouette Luma");
}

TEST_F(ParamsSetupTest, SliderRangesAsTheyStandIncludingThoseThatDoNotNest) {
    ASSERT_EQ(Store().SetupParams(), PF_Err_NONE);
    // Three separate limits: the valid range bounds what may be stored, the slider range is the
    // span of the control, and the default has to respect the former only.
    struct Row {
        int pos;
        float validMin, validMax, sliderMin, sliderMax, dflt;
        int precision, display;
    };
    // Position 5 defaults to 250 with a slider that ends at 200, which its valid maximum of 2000
    // allows. Position 21 has a slider up to 500 but accepts no more than 100. Display 1 marks the
    // percent sliders.
    const Row rows[] = {
        {5, 0, 2000, 0, 200, 250, 2, 0},    {6, 0, 500, 0, 200, 250, 2, 0},
        {11, 0, 100, 0, 100, 20, 2, 1},     {12, 0, 100, 0, 100, 50, 2, 1},
        {13, 0, 100, 0, 100, 100, 2, 1},    {17, 0, 100, 0, 100, 100, 2, 1},
        {21, 0, 100, 0, 500, 80, 2, 1},     {22, 0, 100, 0, 500, 100, 2, 1},
        {23, 0, 100, 0, 500, 100, 2, 1},    {29, 0, 100, 0, 100, 100, 2, 1},
        {32, 1, 256, 0, 64, 36, 0, 0},      {37, 0, 100, 0, 100, 100, 2, 1},
        {38, 0, 100, 0, 500, 1, 2, 0},      {39, 0, 1000, 0, 100, 0, 0, 0},
        {42, -5000, 5000, -500, 500, 0, 2, 0}, {43, -5000, 5000, -500, 500, 0, 2, 0},
        {44, -5000, 5000, -500, 500, 0, 2, 0}, {45, -5000, 5000, -500, 500, 0, 2, 0},
        {46, 0, 100, 0, 100, 0, 2, 1},
    };
    for (const Row &r : rows) {
        const PF_FloatSliderDef s = Store().Definition(r.pos).u.fs_d;
        EXPECT_EQ(s.valid_min, r.validMin) << r.pos;
        EXPECT_EQ(s.valid_max, r.validMax) << r.pos;
        EXPECT_EQ(s.slider_min, r.sliderMin) << r.pos;
        EXPECT_EQ(s.slider_max, r.sliderMax) << r.pos;
        EXPECT_EQ(s.value, r.dflt) << r.pos;
        EXPECT_EQ(s.dephault, r.dflt) << r.pos;
        EXPECT_EQ(s.precision, r.precision) << r.pos;
        EXPECT_EQ(s.display_flags, r.display) << r.pos;
        // 0.05 has no exact binary form, so this field gets a tolerance of a few units in the last
        // place; the other numbers are whole and compared exactly.
        EXPECT_FLOAT_EQ(s.curve_tolerance, 0.05f) << r.pos;
        EXPECT_EQ(s.phase, 0.0) << r.pos;
        EXPECT_EQ(s.fs_flags, 0u) << r.pos;
        EXPECT_EQ(s.useExponent, 0) << r.pos;
        EXPECT_EQ(s.exponent, 0.0f) << r.pos;
        EXPECT_TRUE(AllZero(s.value_desc, sizeof s.value_desc)) << r.pos;
    }
}

TEST_F(ParamsSetupTest, RefusedDefinitionEndsSetUpWithTheHostsCode) {
    struct Case {
        int nth;  // the add_param call that fails
        PF_Err code;
    };
    // The first, a middle and the last call, each with a different code, so that a fixed error
    // code or a check missing on some calls would show.
    for (const Case c : {Case{1, PF_Err_OUT_OF_MEMORY}, Case{20, 517}, Case{47, PF_Err_INVALID_INDEX}}) {
        // The failing call is counted from the last reset, so without this the second and third
        // cases would count the earlier attempts too.
        host.Fault().ResetCalls();
        host.Fault().Fail("add_param", c.code, c.nth, 1);
        EXPECT_EQ(Store().SetupParams(), c.code) << c.nth;
        EXPECT_EQ(host.Fault().Calls("add_param"), c.nth) << "no definition after the refused one";
        // With the 20th call refused, the input layer and 19 accepted rows make 20, the same
        // number as the call.
        EXPECT_EQ(Store().Count(), c.nth) << "the input layer and the rows before the refused one";
        EXPECT_EQ(host.OutData().num_params, 1) << "left as the host set it";
    }
    host.Fault().ClearAll();
    // A full set-up after three broken ones has to reach 48 again, so the rows of earlier attempts
    // may not linger.
    EXPECT_EQ(Store().SetupParams(), PF_Err_NONE);
    EXPECT_EQ(Store().Count(), 48);
}

// The host refuses definitions it cannot build a control from, and adds nothing for them.
TEST(ParamStoreAddParam, RefusesMalformedDefinitions) {
    Host host;
    ParamStore &store = host.Get<ParamStore>();
    PF_InData in = host.MakeInData();
    // A valid definition: range 0 to 10, slider 0 to 5, value 2. The slider cases below are made
    // by spoiling a copy of it, so the refusal can be put down to that change.
    auto slider = [] {
        PF_ParamDef d{};
        d.param_type = PF_Param_FLOAT_SLIDER;
        std::strcpy(d.name, "S");
        d.u.fs_d.valid_max = 10;
        d.u.fs_d.slider_max = 5;
        d.u.fs_d.value = 2;
        d.u.fs_d.dephault = 2;
        return d;
    };
    // The item count is passed separately from the item string, so that a case can make the two
    // disagree.
    auto popup = [](const char *items, A_short n, A_short v) {
        PF_ParamDef d{};
        d.param_type = PF_Param_POPUP;
        std::strcpy(d.name, "P");
        d.u.pd.namesptr = items;
        d.u.pd.num_choices = n;
        d.u.pd.value = v;
        d.u.pd.dephault = v;
        return d;
    };
    struct Case {
        const char *why;
        PF_ParamDef def;
        PF_ParamIndex index;
        PF_Err code;
    };
    PF_ParamDef unknown = slider();
    unknown.param_type = 99;
    PF_ParamDef unterminated = slider();
    // Fills the name to its last byte and leaves no room for a terminating zero.
    std::memset(unterminated.name, 'x', sizeof unterminated.name);
    PF_ParamDef inverted = slider();
    // The maximum is 10, so a minimum of 20 turns the range round.
    inverted.u.fs_d.valid_min = 20;
    PF_ParamDef outside = slider();
    outside.u.fs_d.value = 11;
    PF_ParamDef strayEnd{};
    strayEnd.param_type = PF_Param_GROUP_END;
    // Index -1 appends at the end. An explicit index has to equal the next position, which is 1 in
    // this store, so 5 is refused.
    const Case cases[] = {
        {"unknown type", unknown, -1, PF_Err_UNRECOGNIZED_PARAM_TYPE},
        {"name not terminated", unterminated, -1, PF_Err_BAD_CALLBACK_PARAM},
        {"valid range inverted", inverted, -1, PF_Err_BAD_CALLBACK_PARAM},
        {"value outside the valid range", outside, -1, PF_Err_BAD_CALLBACK_PARAM},
        {"index not the next position", slider(), 5, PF_Err_INVALID_INDEX},
        {"popup without items", popup(nullptr, 1, 1), -1, PF_Err_BAD_CALLBACK_PARAM},
        {"popup count disagrees with its items", popup("A|B", 3, 1), -1, PF_Err_BAD_CALLBACK_PARAM},
        {"popup default beyond its items", popup("A|B", 2, 3), -1, PF_Err_BAD_CALLBACK_PARAM},
        {"group end with no group open", strayEnd, -1, PF_Err_BAD_CALLBACK_PARAM},
    };
    for (const Case &c : cases) {
        // The callback takes a pointer to a definition it may write to, so it gets a copy and not
        // the const row.
        PF_ParamDef def = c.def;
        EXPECT_EQ(in.inter.add_param(in.effect_ref, c.index, &def), c.code) << c.why;
        // Just the input layer is there: a refused definition must not take up a position, or
        // later ones would shift.
        EXPECT_EQ(store.Count(), 1) << c.why;
    }
    EXPECT_EQ(in.inter.add_param(in.effect_ref, -1, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    PF_ParamDef good = slider();
    EXPECT_EQ(in.inter.add_param(nullptr, -1, &good), PF_Err_BAD_CALLBACK_PARAM) << "foreign effect_ref";
    // The unspoiled slider is accepted at index 1, which shows that the refusals above came from
    // the changes and not from the base definition.
    EXPECT_EQ(in.inter.add_param(in.effect_ref, 1, &good), PF_Err_NONE);
    EXPECT_EQ(store.Count(), 2);
}

// Every name goes into its definition through the host's own ANSI string copy, in order, and
// a group end (which has no name) asks for none.
TEST_F(ParamsSetupTest, NamesAreCopiedWithTheHostsAnsiStrcpy) {
    ASSERT_EQ(Store().SetupParams(), PF_Err_NONE);
    std::vector<std::string> named;
    for (int p = 1; p < 48; ++p) {
        const PF_ParamDef def = Store().Definition(p);
        // The expected list is built from the stored names in order of position, without the group
        // ends.
        if (def.param_type != PF_Param_GROUP_END) named.emplace_back(def.name);
    }
    // 47 definitions less 9 group ends.
    EXPECT_EQ(named.size(), 38u);
    // Comparing the whole lists catches a name written without the host's copy, an extra copy for
    // a group end and a change of order.
    EXPECT_EQ(host.AnsiCopies(), named);
}
