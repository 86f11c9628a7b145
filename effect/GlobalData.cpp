#include "Commands.h"

// Not built yet: answer 0.
PF_Err GlobalSetup(PF_InData *, PF_OutData *, PF_ParamDef *[], PF_LayerDef *) { return PF_Err_NONE; }
PF_Err GlobalSetdown(PF_InData *) { return PF_Err_NONE; }
