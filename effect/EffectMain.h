// The module's two exports and the guard that turns exceptions into host error codes.
#pragma once

#include <new>

#include "hostapi/HostAPI.h"

#define TB2_EXPORT extern "C" __attribute__((visibility("default")))

TB2_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                             PF_ParamDef *params[], PF_LayerDef *output, void *extra);

TB2_EXPORT PF_Err PluginDataEntryFunction(void *inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                          SPBasicSuite *inSPBasicSuitePtr, const char *inHostName,
                                          const char *inHostVersion);

// Runs a command handler: an integer raised below it becomes the result, anything else 512.
template <class Handler>
PF_Err CommandGuard(Handler &&handler) noexcept {
    try {
        return handler();
    } catch (PF_Err err) {
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}
