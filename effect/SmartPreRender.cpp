#include "Commands.h"

// Not built yet: answers 0.
PF_Err SmartPreRender(PF_InData *, PF_OutData *, PF_PreRenderExtra *) { return PF_Err_NONE; }
