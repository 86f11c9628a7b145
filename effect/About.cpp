#include "Commands.h"

// Not built yet: answers 0.
PF_Err About(PF_InData *, PF_OutData *, PF_ParamDef *[], PF_LayerDef *) { return PF_Err_NONE; }
