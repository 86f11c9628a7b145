// The values both frame planners derive the same way from the parameter snapshot.
#pragma once

#include "ParamSnapshot.h"
#include "RenderState.h"

// The render's downsample factor: a 32-bit quotient, widened (pre-render's is 64-bit).
double PlanDownsample(const PF_InData &inData);

// Opacity ramp ends, resolution scale, easing mode and weights, and source opacity.
void SetSharedPlanValues(RenderState &renderState, const ParamSnapshot &params);
