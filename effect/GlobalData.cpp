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

// Makes the block's context current, destroys it and frees it; no context is current after.
void ReleaseGlobalContext(GlobalData &global) {
    GLContext *context = global.glContext;
    if (!context) return;
    MakeGLContextCurrent(context);
    DestroyGLContext(context);
    MakeGLContextCurrent(nullptr);
    delete context;
    global.glContext = nullptr;
}

// What set-up holds until it hands the handle to the host. Should set-up end early (an
// allocation failing, say), the handle is disposed of with the context stored in it, and the
// host's own context, once captured, is made current again.
class PendingGlobalData {
public:
    PendingGlobalData(const PF_HandleSuite2 *handles, PF_Handle handle) : handles(handles), handle(handle) {}
    ~PendingGlobalData() {
        if (!handle) return;
        try {
            if (global) ReleaseGlobalContext(*global);
            if (hostContext) MakeGLContextCurrent(hostContext.get());
        } catch (...) {
            // Only a context failure's line can throw here; the handle goes all the same.
        }
        handles->host_dispose_handle(handle);
    }
    PendingGlobalData(const PendingGlobalData &) = delete;
    PendingGlobalData &operator=(const PendingGlobalData &) = delete;

    // The host's own context current again, its record freed (it is never destroyed).
    void RestoreHostContext() {
        MakeGLContextCurrent(hostContext.get());
        hostContext.reset();
    }
    PF_Handle HandOver() {
        PF_Handle given = handle;
        handle = nullptr;
        return given;
    }

    const PF_HandleSuite2 *const handles;
    PF_Handle handle;
    GlobalData *global = nullptr;
    std::unique_ptr<GLContext> hostContext;
};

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
    PendingGlobalData pending(handles, handles->host_new_handle(kGlobalDataSize));
    DebugLogScope logScope;
    if (!pending.handle) return PF_Err_INTERNAL_STRUCT_DAMAGED;

    void *block = handles->host_lock_handle(pending.handle);
    if (!block) {
        std::snprintf(out_data->return_msg, sizeof out_data->return_msg, "%s", kNoGlobalDataMessage);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;  // the handle is disposed of on the way out
    }
    std::memset(block, 0, kGlobalDataSize);
    GlobalData *global = pending.global = static_cast<GlobalData *>(block);

    // The host's own context (if any) is put back once ours is made; it is the host's, so
    // it is only made current again, never destroyed.
    pending.hostContext = CaptureCurrentGLContext();
    std::unique_ptr<GLContext> own = CreateGLContext();
    if (HasGLContext(own.get())) {
        global->glContext = own.release();
        MakeGLContextCurrent(global->glContext);
    }
    pending.RestoreHostContext();

    out_data->global_data = pending.HandOver();
    handles->host_unlock_handle(out_data->global_data);
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData *in_data) {
    HostSuiteSet suites(in_data);
    PF_Handle handle = in_data->global_data;
    if (!handle) return PF_Err_NONE;
    const PF_HandleSuite2 *handles = suites.Get<PF_HandleSuite2>();
    GlobalData *global = static_cast<GlobalData *>(handles->host_lock_handle(handle));
    if (!global) return PF_Err_NONE;

    ReleaseGlobalContext(*global);
    handles->host_dispose_handle(handle);
    return PF_Err_NONE;
}
