// The effect's parameter list as data: one row per position 1 to 47, in the order they are
// added. ParamsSetup turns each row into a definition; nothing else repeats these values.
#pragma once

#include <array>

#include "ParamPositions.h"
#include "hostapi/HostAPI.h"

struct ParamRow {
    int position;
    A_long diskId;
    PF_ParamType type;
    const char *name;  // "" for a group end; a group end closes the most recent open group
    PF_ParamFlags flags;
    // Float sliders.
    float validMin;
    float validMax;
    float sliderMin;
    float sliderMax;
    float dflt;  // float sliders; popups: the default item number
    A_short precision;
    A_short displayFlags;
    // Popups: items separated by "|", "(-" a separator that still takes a number.
    A_short numChoices;
    const char *items;
};

constexpr int kAddedParamCount = kParamCount - 1;  // the host supplies the input layer

const std::array<ParamRow, kAddedParamCount> &ParamTable();

// Fixed defaults of the types that have one default for every row.
constexpr PF_Fixed kAngleDefault = 135 * 65536;       // 135 degrees, 16.16
constexpr PF_Pixel kColorDefault = {255, 0, 0, 0};    // opaque black
constexpr PF_FpShort kCurveTolerance = 0.05f;
