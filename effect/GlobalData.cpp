#include "GlobalData.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Commands.h"
#include "DebugLog.h"
#include "EffectInfo.h"
#include "GLContext.h"
#include "HostSuiteSet.h"

std::mutex rendererNameMutex;

namespace {

constexpr const char *kNoGlobalDataMessage = "Tenebrel 2 Error 5: couldn't create global data";

}  // namespace

void CopyRendererName(GlobalData &global, const char *name) {
    const size_t length = strnlen(name, sizeof global.rendererName - 1);
    std::memcpy(global.rendererName, name, length);
    global.rendererName[length] = 0;
    global.rendererKnown = 1;
}

PF_Err GlobalSetup(PF_InData *in_data, PF_OutData *out_data, PF_ParamDef *[], PF_LayerDef *) {
    out_data->my_version = EffectInfo::kVersion;
    out_data->out_flags = EffectInfo::kOutFlags;
    out_data->out_flags2 = EffectInfo::kOutFlags2;

    HostSuiteSet suites(in_data);
    const PF_HandleSuite2 *handles = suites.Get<PF_HandleSuite2>();
    PF_Handle handle = handles->host_new_handle(kGlobalDataSize);
    DebugLogScope logScope;
    if (!handle) return PF_Err_INTERNAL_STRUCT_DAMAGED;

    void *block = handles->host_lock_handle(handle);
    if (!block) {
        std::snprintf(out_data->return_msg, sizeof out_data->return_msg, "%s", kNoGlobalDataMessage);
        handles->host_dispose_handle(handle);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    std::memset(block, 0, kGlobalDataSize);
    GlobalData *global = static_cast<GlobalData *>(block);

    // The host's own context (if any) is put back once ours is made; it is the host's, so
    // it is only made current again, never destroyed.
    std::unique_ptr<GLContext> hostContext = CaptureCurrentGLContext();
    std::unique_ptr<GLContext> own = CreateGLContext();
    if (HasGLContext(own.get())) {
        global->glContext = own.release();
        MakeGLContextCurrent(global->glContext);
    }
    MakeGLContextCurrent(hostContext.get());

    out_data->global_data = handle;
    handles->host_unlock_handle(handle);
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData *in_data) {
    HostSuiteSet suites(in_data);
    PF_Handle handle = in_data->global_data;
    if (!handle) return PF_Err_NONE;
    const PF_HandleSuite2 *handles = suites.Get<PF_HandleSuite2>();
    GlobalData *global = static_cast<GlobalData *>(handles->host_lock_handle(handle));
    if (!global) return PF_Err_NONE;

    if (GLContext *context = global->glContext) {
        MakeGLContextCurrent(context);
        DestroyGLContext(context);
        MakeGLContextCurrent(nullptr);
        delete context;
        global->glContext = nullptr;
    }
    handles->host_dispose_handle(handle);
    return PF_Err_NONE;
}
