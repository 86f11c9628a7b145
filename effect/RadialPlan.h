// The frame plan of the Radial shadow: one zoom, blur, opacity and transform per sample.
#pragma once

#include "ParamSnapshot.h"
#include "PreRenderData.h"
#include "RenderState.h"

// Fills the Radial fields of renderState and appends one SamplePlan per sample; no LevelPlan.
// Only origin_x and origin_y of the two images and the shifts of preRenderData are read.
// Returns the host's colour conversion code; the rest of the plan is complete whatever it is.
// A refused colour suite raises 516.
PF_Err BuildRadialPlan(RenderState &renderState, PF_InData *inData, const PF_EffectWorld *inputWorld,
                       const PF_EffectWorld *outputWorld, const ParamSnapshot &params,
                       const PreRenderData *preRenderData);
