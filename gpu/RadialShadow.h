// The Radial shadow: blurred copies of the layer's alpha zoomed away from the "Origin",
// screen-blended into the output's coverage under the shadow colour.
#pragma once

#include "hostapi/HostAPI.h"

class HostSuiteSet;
struct RenderState;

// Draws the planned Radial shadow into the output (alpha = coverage, colour = the shadow
// colour). Runs on a render thread whose GL resources exist and whose context is current.
// Returns 4 when the layer's alpha or a render target cannot be made (the output is left as
// it was), else the read-back's result. outData is not read.
PF_Err RenderRadialShadow(RenderState &renderState, HostSuiteSet &suites, PF_InData *inData,
                          PF_OutData *outData);
