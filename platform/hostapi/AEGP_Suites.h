// The AEGP suites that an effect reaches through the basic suite.
#pragma once

#include "PF_Effect.h"

typedef A_long AEGP_PluginID;
// The handle structs are declared but not defined here, so an effect can only pass their pointers
// around. Separate tags let the compiler reject a layer handle where a stream handle is due.
struct _AEGP_EffectRefH;
typedef _AEGP_EffectRefH *AEGP_EffectRefH;
struct _AEGP_StreamRefH;
typedef _AEGP_StreamRefH *AEGP_StreamRefH;
struct _AEGP_LayerH;
typedef _AEGP_LayerH *AEGP_LayerH;
typedef A_long AEGP_LayerFlags;
typedef A_long AEGP_DynStreamFlags;

// Each flag is a single bit, so they combine with a bitwise or: video active and locked is 0x1 |
// 0x20 = 0x21.
enum {
    AEGP_LayerFlag_NONE = 0x0,
    AEGP_LayerFlag_VIDEO_ACTIVE = 0x1,
    AEGP_LayerFlag_AUDIO_ACTIVE = 0x2,
    AEGP_LayerFlag_EFFECTS_ACTIVE = 0x4,
    AEGP_LayerFlag_MOTION_BLUR = 0x8,
    AEGP_LayerFlag_FRAME_BLENDING = 0x10,
    AEGP_LayerFlag_LOCKED = 0x20,
    AEGP_LayerFlag_SHY = 0x40,
    AEGP_LayerFlag_COLLAPSE = 0x80,
};

// The values are not consecutive: 0x4 and 0x8 have no name here.
enum {
    AEGP_DynStreamFlag_ACTIVE_EYEBALL = 0x1,
    AEGP_DynStreamFlag_HIDDEN = 0x2,
    AEGP_DynStreamFlag_DISABLED = 0x10,
    AEGP_DynStreamFlag_ELIDED = 0x20,
};

#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPPFInterfaceSuiteVersion1 1
// Callers reach functions by their position in the struct, so the member order is part of the
// binary contract.
struct AEGP_PFInterfaceSuite1 {
    A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH *layerPH);
    // The reference obtained here is the caller's to give back through AEGP_DisposeEffect.
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID aegp_plugin_id, PF_ProgPtr effect_ref,
                                        AEGP_EffectRefH *effectPH);
};

#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPLayerSuiteVersion13 13
struct AEGP_LayerSuite13 {
    A_Err (*AEGP_GetLayerFlags)(AEGP_LayerH layerH, AEGP_LayerFlags *layer_flagsP);
};

#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPEffectSuiteVersion2 2
struct AEGP_EffectSuite2 {
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
};

#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPStreamSuiteVersion7 7
struct AEGP_StreamSuite7 {
    // Takes the effect reference from AEGP_GetNewEffectForEffect. Each stream obtained must be
    // released with AEGP_DisposeStream.
    A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID aegp_plugin_id,
                                            AEGP_EffectRefH effect_refH,
                                            PF_ParamIndex param_index,
                                            AEGP_StreamRefH *streamPH);
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
};

#define kAEGPDynamicStreamSuite "AEGP Dynamic Stream Suite"
#define kAEGPDynamicStreamSuiteVersion2 2
struct AEGP_DynamicStreamSuite2 {
    // Changes one flag per call; setB says whether it is switched on or off.
    A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                                       A_Boolean undoableB, A_Boolean setB);
};
