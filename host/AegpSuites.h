// The AEGP suites an effect uses to govern its controls, and the parameter-UI update:
// "AEGP PF Interface Suite" 1, "AEGP Effect Suite" 2, "AEGP Stream Suite" 7,
// "AEGP Dynamic Stream Suite" 2 and "PF Param Utils Suite" 3. Keeps each control's UI state
// (hidden, disabled, twirly collapsed) as the effect sets it, and accounts for effect and
// stream handles.
//
// Faults: "AEGP_GetNewEffectForEffect", "AEGP_GetEffectLayer", "AEGP_DisposeEffect",
// "AEGP_GetNewEffectStreamByIndex", "AEGP_SetDynamicStreamFlag", "AEGP_DisposeStream",
// "PF_UpdateParamUI"; the stream calls and PF_UpdateParamUI also at one position, e.g.
// "AEGP_SetDynamicStreamFlag@43" (the stream of position 43) or "PF_UpdateParamUI@38".
// A failed disposal keeps its handle, so it is still reported as held.
// PF_UpdateParamUI takes a whole copy of the definition the host handed in its parameter
// array, changed in nothing but its type, the twirly bit of `flags` and the disabled bit of
// `ui_flags`; any other difference is refused with PF_Err_BAD_CALLBACK_PARAM.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Host.h"

class AegpSuites : public HostComponent {
public:
    explicit AegpSuites(Host &host);
    void ReportLeaks(std::vector<std::string> &leaks) const override;

    struct ControlState {
        bool hidden = false;
        bool disabled = false;
        bool collapsed = false;  // a group's start-collapsed flag counts until the effect changes it
    };
    ControlState State(int position) const;

    // Every UI change the effect asked for, in order.
    struct UiCall {
        enum Kind { SetHidden, UpdateParamUI } kind;
        int position;
        bool hide;        // SetHidden: the flag's new value
        bool undoable;    // SetHidden
        PF_ParamDef def;  // UpdateParamUI: the definition sent
    };
    std::vector<UiCall> Calls() const;
    void ClearCalls();
    AEGP_PluginID LastPluginId() const { return lastPluginId; }

    // The layer the effect is applied to, as AEGP_GetEffectLayer hands it.
    static AEGP_LayerH EffectLayer();

private:
    static A_Err GetEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH *layerPH);
    static A_Err GetNewEffectForEffect(AEGP_PluginID id, PF_ProgPtr effect_ref, AEGP_EffectRefH *effectPH);
    static A_Err DisposeEffect(AEGP_EffectRefH effectH);
    static A_Err GetNewEffectStreamByIndex(AEGP_PluginID id, AEGP_EffectRefH effectH,
                                           PF_ParamIndex index, AEGP_StreamRefH *streamPH);
    static A_Err DisposeStream(AEGP_StreamRefH streamH);
    static A_Err SetDynamicStreamFlag(AEGP_StreamRefH streamH, AEGP_DynStreamFlags flag,
                                      A_Boolean undoable, A_Boolean set);
    static PF_Err UpdateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef *def);
    static AegpSuites &Self();
    PF_Err CheckFault(const std::string &call, int position);
    int StreamPosition(AEGP_StreamRefH streamH) const;  // -1 when not live; caller holds the lock

    Host &host;
    AEGP_PFInterfaceSuite1 pfInterface;
    AEGP_EffectSuite2 effectSuite;
    AEGP_StreamSuite7 streamSuite;
    AEGP_DynamicStreamSuite2 dynamicStreamSuite;
    PF_ParamUtilsSuite3 paramUtils;

    mutable std::mutex mutex;
    uintptr_t nextHandle = 0x1000;
    std::set<AEGP_EffectRefH> effects;
    std::map<AEGP_StreamRefH, int> streams;
    std::map<int, bool> hidden;
    std::vector<UiCall> calls;
    AEGP_PluginID lastPluginId = -1;
};
