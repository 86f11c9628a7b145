// The three operations that carry the parameter-UI rules.
#pragma once

#include "HostSuiteSet.h"
#include "hostapi/HostAPI.h"

// Hides (hide true) or shows one control through its stream's hidden flag; the stream is
// disposed on every way out.
PF_Err SetParamVisible(HostSuiteSet &suites, int position, AEGP_EffectRefH effect, bool hide);
// Greys a control out or back in; also collapses its twirly.
PF_Err SetParamEnabled(PF_InData *in_data, HostSuiteSet &suites, PF_ParamDef *params[],
                       PF_ParamType paramType, int position, bool disabled);
// Collapses or opens a control's twirly.
PF_Err SetParamCollapsed(PF_InData *in_data, HostSuiteSet &suites, PF_ParamDef *params[],
                         PF_ParamType paramType, int position, bool collapsed);
