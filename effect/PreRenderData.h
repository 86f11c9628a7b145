// The block smart pre-render hands the host and smart render gets back: where the input
// layer lies inside the enlarged output.
#pragma once

#include "hostapi/HostAPI.h"

struct PreRenderData {
    PF_FpLong shiftX{};  // Normal and Radial: x placement of the input inside the output; 0 for Inner
    PF_FpLong shiftY{};
    A_long padLeft{};  // Inner only: pixels added around the input's rectangle
    A_long padTop{};
    A_long padRight{};
    A_long padBottom{};
};
