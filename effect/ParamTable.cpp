/*
 * Describes the effect's parameters as one compile-time table, with a row for each control and for
 * each start and end of a group. Small constexpr helpers build the rows and set the fields that a
 * kind of parameter does not use to zero or null. The order of the rows is tied to the
 * ParamPosition values by a static assertion, and ParamTable hands the finished table out by
 * reference. A new parameter therefore needs its position and its row put in at the same place.
 */
#include "ParamTable.h"

namespace {

// Used for "Shadow Type" and "Prioritise": neither can be keyframed, so one value holds for the
// whole timeline.
constexpr PF_ParamFlags kNoTime = PF_ParamFlag_CANNOT_TIME_VARY;
// The host honours this only because the effect also sets
// PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG in its global flags.
constexpr PF_ParamFlags kCollapsed = PF_ParamFlag_START_COLLAPSED;
constexpr A_short kPlain = PF_ValueDisplayFlag_NONE;
constexpr A_short kPercent = PF_ValueDisplayFlag_PERCENT;

// Opens a group that runs until its End row; groups may nest, as "Advanced" does inside "Easing".
// The id is separate from the position: "Style" stands at position 1 with id 46.
constexpr ParamRow Group(int pos, A_long id, const char *name, PF_ParamFlags flags = 0) {
    return {pos, id, PF_Param_GROUP_START, name, flags, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
}
// Closes the innermost open group, so an inner group's End must come before the outer one's.
constexpr ParamRow End(int pos, A_long id) {
    return {pos, id, PF_Param_GROUP_END, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
}
// For angle, point, colour and layer parameters. The row carries no range or default of its own,
// just zeros.
constexpr ParamRow Plain(int pos, A_long id, PF_ParamType type, const char *name) {
    return {pos, id, type, name, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};
}
// The valid range limits the value itself, the slider range just what the bar spans. "Softness"
// accepts 0 to 500 on a bar of 0 to 200, so its default of 250 is valid but lies beyond the bar.
// Percent sliders hold 0 to 100, not a fraction. Flags are 0, so sliders can be animated.
constexpr ParamRow Slider(int pos, A_long id, const char *name, float validMin, float validMax,
                          float sliderMin, float sliderMax, float dflt, A_short precision,
                          A_short display) {
    return {pos,       id,        PF_Param_FLOAT_SLIDER, name,      0,       validMin, validMax,
            sliderMin, sliderMax, dflt,                  precision, display, 0,        nullptr};
}
// Items are parted by "|", and a separator "(-" counts as an item. numChoices must equal that
// count, and values start at 1: in "Normal|(-|Add" the value of "Add" is 3. The default counts the
// same way, so 3 in "Resolution" means "Moderate".
constexpr ParamRow Popup(int pos, A_long id, const char *name, PF_ParamFlags flags, A_short numChoices,
                         A_short dflt, const char *items) {
    // The default shares the float field that sliders use; a short fits in a float exactly.
    return {pos, id, PF_Param_POPUP, name, flags, 0, 0, 0, 0, float(dflt), 0, 0, numChoices, items};
}

// Ranges and defaults are sent as they stand, even where the slider range does not nest in
// the valid range: projects saved with these values must keep opening the same way.
constexpr std::array<ParamRow, kAddedParamCount> kRows = {{
    Group(kStyleStart, 46, "Style"),
    Popup(kShadowType, 11, "Shadow Type", kNoTime, 3, 1, "Normal|Inner|Radial"),
    Plain(kAngle, 2, PF_Param_ANGLE, "Angle"),
    Plain(kOrigin, 3, PF_Param_POINT, "Origin"),
    Slider(kDistance, 4, "Distance", 0, 2000, 0, 200, 250, 2, kPlain),
    Slider(kSoftness, 5, "Softness", 0, 500, 0, 200, 250, 2, kPlain),
    Plain(kColor, 6, PF_Param_COLOR, "Color"),
    Popup(kShadowBlendMode, 7, "Blend Mode", 0, 15, 1,
          "Normal|(-|Add|Screen|(-|Overlay|Soft Light|Hard Light|(-|Darken|Multiply|Color Burn|"
          "Classic Color Burn|Linear Burn|Darker Color"),
    End(kStyleEnd, 47),
    Group(kOpacityGroupStart, 48, "Opacity"),
    Slider(kOpacityStart, 8, "Opacity Start", 0, 100, 0, 100, 20, 2, kPercent),
    Slider(kOpacityEnd, 9, "Opacity End", 0, 100, 0, 100, 50, 2, kPercent),
    Slider(kOpacityMaster, 44, "Opacity Master", 0, 100, 0, 100, 100, 2, kPercent),
    End(kOpacityGroupEnd, 49),
    Group(kEasingStart, 10, "Easing", kCollapsed),
    Popup(kEasingMode, 11, "Mode", 0, 2, 1, "Ease In|Ease In & Out"),
    Slider(kEase, 12, "Ease", 0, 100, 0, 100, 100, 2, kPercent),
    Group(kAdvancedStart, 13, "Advanced", kCollapsed),
    Group(kEasingPerAttributeStart, 14, "Easing Per Attribute"),
    End(kEasingPerAttributeEnd, 15),
    Slider(kDistanceWeight, 16, "Distance", 0, 100, 0, 500, 80, 2, kPercent),
    Slider(kSoftnessWeight, 17, "Softness", 0, 100, 0, 500, 100, 2, kPercent),
    Slider(kOpacityWeight, 18, "Opacity", 0, 100, 0, 500, 100, 2, kPercent),
    End(kAdvancedEnd, 19),
    End(kEasingEnd, 20),
    Group(kTextureStart, 39, "Texture", kCollapsed),
    Plain(kTextureLayer, 40, PF_Param_LAYER, "Layer"),
    Popup(kTextureBlendMode, 41, "Blend Mode", 0, 15, 15,
          "Normal|(-|Multiply|Color Burn|(-|Add|Screen|(-|Overlay|Soft Light|(-|Stencil Alpha|"
          "Stencil Luma|Silhouette Alpha|Silhouette Luma"),
    Slider(kTextureStrength, 42, "Strength", 0, 100, 0, 100, 100, 2, kPercent),
    End(kTextureEnd, 43),
    Group(kQualityStart, 21, "Quality", kCollapsed),
    Slider(kSamples, 22, "Samples", 1, 256, 0, 64, 36, 0, kPlain),
    Popup(kResolution, 23, "Resolution", 0, 5, 3, "Draft|Low|Moderate|High|Extreme"),
    Popup(kPrioritise, 24, "Prioritise", kNoTime, 2, 1, "Speed|Memory Usage"),
    End(kQualityEnd, 25),
    Group(kCompositingStart, 26, "Compositing", kCollapsed),
    Slider(kSourceOpacity, 27, "Source Opacity", 0, 100, 0, 100, 100, 2, kPercent),
    Slider(kOffsetShadow, 28, "Offset Shadow", 0, 100, 0, 500, 1, 2, kPlain),
    Slider(kBufferExpansion, 50, "Buffer Expansion", 0, 1000, 0, 100, 0, 0, kPlain),
    End(kCompositingEnd, 29),
    Group(kDebugStart, 51, "Debug"),
    Slider(kDebugLeft, 30, "Left", -5000, 5000, -500, 500, 0, 2, kPlain),
    Slider(kDebugTop, 31, "Top", -5000, 5000, -500, 500, 0, 2, kPlain),
    Slider(kDebugRight, 32, "Right", -5000, 5000, -500, 500, 0, 2, kPlain),
    Slider(kDebugBottom, 33, "Bottom", -5000, 5000, -500, 500, 0, 2, kPlain),
    Slider(kBufferOpacity, 52, "Buffer Opacity", 0, 100, 0, 100, 0, 2, kPercent),
    End(kDebugEnd, 53),
}};

// The rows must stand in position order: the readers index the host's array by ParamPosition.
constexpr bool InPositionOrder() {
    // Row i belongs to position i + 1, because position 0 is the effect's own input layer. "Layer"
    // in the texture group, for example, is row 26 and position 27.
    for (size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].position != int(i) + 1) return false;
    }
    return true;
}
// Swapping two rows, or dropping one from the middle, stops the build here instead of making
// readers pick up the wrong parameter.
static_assert(InPositionOrder(), "parameter rows out of position order");

}  // namespace

// Returns the constant table itself, not a copy, so the reference stays valid for as long as the
// module is loaded and can be read from several threads without a lock.
const std::array<ParamRow, kAddedParamCount> &ParamTable() { return kRows; }
