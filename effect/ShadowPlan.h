// The frame plan of the Normal and Inner shadows: samples, blur levels and colour.
#pragma once

#include "ParamSnapshot.h"
#include "RenderState.h"

class HostSuiteSet;

// Fills the shadow fields of renderState (inputWorld, outputWorld, inData and shadowType
// already set) and appends its sample and level plans. Returns the host's colour conversion
// code; the rest of the plan is complete whatever it is. A refused colour suite raises 516.
PF_Err BuildShadowPlan(RenderState &renderState, HostSuiteSet &suites, const ParamSnapshot &params);
