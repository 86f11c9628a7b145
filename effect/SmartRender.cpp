#include "Commands.h"

// Not built yet: answers 0.
PF_Err SmartRender(PF_InData *, PF_OutData *, PF_SmartRenderExtra *) { return PF_Err_NONE; }
