// The PF suites, acquired through the basic suite by name and version.
#pragma once

#include "PF_Effect.h"

// Name and version together select a table. The acquired pointer arrives as const void *, so the
// caller must cast it to the struct that belongs to exactly this pair.
#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2
// Host and effect find each function by its position in the table, so reordering or removing a
// member would make calls land on the wrong function.
struct PF_HandleSuite2 {
    PF_Handle (*host_new_handle)(A_u_longlong size);
    // A handle is not the data address itself. Lock it to get the address, and unlock it once the
    // address is no longer in use.
    void *(*host_lock_handle)(PF_Handle pf_handle);
    void (*host_unlock_handle)(PF_Handle pf_handle);
    void (*host_dispose_handle)(PF_Handle pf_handle);
    A_u_longlong (*host_get_handle_size)(PF_Handle pf_handle);
};

#define kPFANSISuite "PF ANSI Suite"
#define kPFANSISuiteVersion1 1
// The suite is the PF_ANSICallbacks table under a second name, so a change to that struct changes
// this suite as well.
typedef PF_ANSICallbacks PF_ANSICallbacksSuite1;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
struct PF_WorldSuite2 {
    // Fills in the caller's PF_EffectWorld record, with pixel_format setting the channel depth.
    // The pixels are the host's, so a successful call is to be matched by PF_DisposeWorld on the
    // same record.
    PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long widthL, A_long heightL,
                          PF_Boolean clear_pixB, PF_PixelFormat pixel_format,
                          PF_EffectWorld *worldP);
    PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld *worldP);
    // PF_EffectWorld::data is typed as 8-bit pixels whatever the depth, so ask for the format
    // before casting it.
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld *worldP, PF_PixelFormat *pixel_formatP);
};

#define kPFWorldTransformSuite "PF World Transform Suite"
#define kPFWorldTransformSuiteVersion1 1
struct PF_WorldTransformSuite1 {
    PF_Err (*transfer_rect)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags,
                            PF_Field field, const PF_Rect *src_rec,
                            const PF_EffectWorld *src_world, const PF_CompositeMode *comp_mode,
                            const PF_MaskWorld *mask_world0, A_long dest_x, A_long dest_y,
                            PF_EffectWorld *dst_world);
};

// refconP is the refcon given to iterate. It is the way for the function to reach its settings,
// since it gets no in_data.
typedef PF_Err (*PF_IteratePixel8Func)(void *refconP, A_long xL, A_long yL, PF_Pixel *inP,
                                       PF_Pixel *outP);
typedef PF_Err (*PF_IteratePixelFloatFunc)(void *refconP, A_long xL, A_long yL,
                                           PF_PixelFloat *inP, PF_PixelFloat *outP);

#define kPFIterate8Suite "PF Iterate8 Suite"
#define kPFIterate8SuiteVersion1 1
struct PF_Iterate8Suite1 {
    PF_Err (*iterate)(PF_InData *in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                      PF_IteratePixel8Func pix_fn, PF_EffectWorld *dst);
};

#define kPFIterateFloatSuite "PF iterateFloat Suite"
#define kPFIterateFloatSuiteVersion1 1
// The argument list matches the 8-bit suite except for the pixel function. Both take plain
// PF_EffectWorld pointers, so the compiler can't catch an 8-bit world passed here, whose four-byte
// pixels would be read as sixteen-byte ones.
struct PF_iterateFloatSuite1 {
    PF_Err (*iterate)(PF_InData *in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                      PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld *dst);
};

#define kPFColorParamSuite "PF ColorParamSuite"
#define kPFColorParamSuiteVersion1 1
struct PF_ColorParamSuite1 {
    // PF_ColorDef stores its colour with 8 bits per channel. This call takes the whole parameter
    // definition and answers in float channels.
    PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref,
                                                   const PF_ParamDef *color_param,
                                                   PF_PixelFloat *floatColor);
};

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3
struct PF_ParamUtilsSuite3 {
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                               const PF_ParamDef *defP);
};
