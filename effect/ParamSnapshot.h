// The parameter copy that smart pre-render and smart render each take at their start.
#pragma once

#include <array>

#include "ParamPositions.h"
#include "hostapi/HostAPI.h"

// Definitions indexed by position, each with its value at the current time. Entries 0 and 27
// (the two layers) stay all zero.
using ParamSnapshot = std::array<PF_ParamDef, kParamCount>;

PF_Err TakeParamSnapshot(PF_InData *in_data, ParamSnapshot &snapshot);

// A 16.16 fixed-point value (angles in degrees, points in pixels) as a 64-bit float.
constexpr double FixedToDouble(PF_Fixed value) { return static_cast<double>(value) * (1.0 / 65536.0); }
