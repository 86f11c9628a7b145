// The command records and callbacks of the host's effect API.
#pragma once

#include "PF_Param.h"
#include "SP_Basic.h"

struct PF_InteractCallbacks {
    // A parameter checked out here must be handed back through checkin_param, with the same
    // record, once the effect has finished with it.
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                             A_long time_step, A_u_long time_scale, PF_ParamDef *param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef *param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
};

// Mirrors functions of the C library under their usual names. The order is fixed by the binary
// layout and not by topic, which is why asin and acos must stay after the string functions.
struct PF_ANSICallbacks {
    double (*atan)(double);
    double (*atan2)(double y, double x);
    double (*ceil)(double);
    double (*cos)(double);
    double (*exp)(double);
    double (*fabs)(double);
    double (*floor)(double);
    double (*fmod)(double x, double y);
    double (*hypot)(double x, double y);
    double (*log)(double);
    double (*log10)(double);
    double (*pow)(double x, double y);
    double (*sin)(double);
    double (*sqrt)(double);
    double (*tan)(double);
    // Neither this nor strcpy takes a buffer size, so the caller must provide room for the whole
    // text and its terminating zero.
    int (*sprintf)(A_char *, const A_char *, ...);
    A_char *(*strcpy)(A_char *, const A_char *);
    double (*asin)(double);
    double (*acos)(double);
};

struct PF_UtilCallbacks {
    PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld *src, PF_EffectWorld *dst,
                   PF_Rect *src_r, PF_Rect *dst_r);
    PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel *color, const PF_Rect *dst_rect,
                   PF_EffectWorld *world);
    // Held by value, so the maths table is part of this record and any change to its size changes
    // this one's.
    PF_ANSICallbacks ansi;
};

struct PF_SpecVersion {
    A_short major;
    A_short minor;
};

// The parameter callbacks are embedded while the utility callbacks sit behind a pointer. Effect
// and host must agree on the order and type of all fields.
struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks *utils;
    PF_ProgPtr effect_ref;
    PF_Quality quality;
    PF_SpecVersion version;
    A_long serial_num;
    A_long appl_id;
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    // Times are whole numbers in units of 1 / time_scale second: a current_time of 48 at a
    // time_scale of 24 is 2 seconds.
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Field field;
    PF_Fixed shutter_angle;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_InFlags in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL;
    A_long dur_sampL;
    A_long total_sampL;
    // The way to all the other suites, which are acquired from it by name and version.
    SPBasicSuite *pica_basicP;
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
};

struct PF_OutData {
    A_u_long my_version;
    // Room for 31 characters and the terminating zero.
    A_char name[32];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    PF_OutFlags out_flags;
    // The extra element holds the terminating zero of a message of full length.
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long start_sampL;
    A_long dur_sampL;
    PF_OutFlags2 out_flags2;
};

// One entry point serves every command; cmd decides what extra points to, so it must be cast only
// after cmd is known.
typedef PF_Err (*PF_CmdEntryFunc)(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                                  PF_ParamDef *params[], PF_LayerDef *output, void *extra);

// Registration: the host's callback that the module's data entry calls once.
typedef PF_Err (*PF_PluginDataCB)(void *inPtr, const A_u_char *inNodeName,
                                  const A_u_char *inMatchName, const A_u_char *inCategoryName,
                                  const A_char *inEntryPointName, A_long inPluginType,
                                  A_long inAPIMajorVersion, A_long inAPIMinorVersion,
                                  A_long inReservedInfo);
// inPtr belongs to the host, and the module passes it back unchanged as the callback's first
// argument.
typedef PF_Err (*PF_PluginDataEntryFunc)(void *inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                         SPBasicSuite *inSPBasicSuitePtr,
                                         const char *inHostName, const char *inHostVersion);


