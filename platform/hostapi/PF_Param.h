// Parameter definitions.
#pragma once

#include "PF_World.h"

// PF_ParamDef::param_type stores one of these numbers. They cross the boundary between host and
// effect as plain integers, so an existing value must keep its number.
enum {
    PF_Param_RESERVED = -1,
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
};

enum {
    PF_ParamFlag_RESERVED1 = 0x1,
    PF_ParamFlag_CANNOT_TIME_VARY = 0x2,
    PF_ParamFlag_CANNOT_INTERP = 0x4,
    PF_ParamFlag_COLLAPSE_TWIRLY = 0x20,
    PF_ParamFlag_START_COLLAPSED = 0x20,  // the same bit, read at set-up
    PF_ParamFlag_SUPERVISE = 0x40,
};

// Each nonzero value is a single bit, so they combine in one ui_flags word: CONTROL with DISABLED
// is 0x2 | 0x20 = 0x22.
enum {
    PF_PUI_NONE = 0,
    PF_PUI_TOPIC = 0x1,
    PF_PUI_CONTROL = 0x2,
    PF_PUI_STD_CONTROL_ONLY = 0x4,
    PF_PUI_NO_ECW_UI = 0x8,
    PF_PUI_ECW_SEPARATOR = 0x10,
    PF_PUI_DISABLED = 0x20,
};

enum {
    PF_ValueDisplayFlag_NONE = 0,
    PF_ValueDisplayFlag_PERCENT = 1,
    PF_ValueDisplayFlag_PIXEL = 2,
};

struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpLong phase;
    A_char value_desc[32];
    // The limits and the default are single precision while value is double. A limit of 0.1 is
    // stored as about 0.1000000015, so a double value of 0.1 compares below it.
    PF_FpShort valid_min;
    PF_FpShort valid_max;
    PF_FpShort slider_min;
    PF_FpShort slider_max;
    PF_FpShort dephault;
    A_short precision;
    A_short display_flags;
    A_u_long fs_flags;
    PF_FpShort curve_tolerance;
    PF_Boolean useExponent;
    PF_FpShort exponent;
};

struct PF_PopupDef {
    A_long value;
    A_short num_choices;
    A_short dephault;
    // The record holds a pointer, not the text, so copying the record shares the same string.
    const A_char *namesptr;
};

struct PF_AngleDef {
    PF_Fixed value;
    PF_Fixed dephault;
    PF_Fixed valid_min;
    PF_Fixed valid_max;
};

struct PF_PointDef {
    PF_Fixed x_value;
    PF_Fixed y_value;
    // These three bytes and the flag after them fill offsets 8 to 11, which puts x_dephault at
    // offset 12 with no hidden padding.
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault;
    PF_Fixed y_dephault;
};

struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
};

struct PF_SliderDef {
    A_long value;
    A_long valid_min;
    A_long valid_max;
    A_long slider_min;
    A_long slider_max;
    A_long dephault;
};

struct PF_CheckBoxDef {
    A_long value;
    PF_Boolean dephault;
    A_char reserved[3];
    const A_char *nameptr;
};

// The members share storage and the union has no tag of its own. The param_type beside it in
// PF_ParamDef has to be read first to know which member is valid.
union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
};

struct PF_ParamDef {
    // Both names are the same four bytes, so writing change_flags overwrites id.
    union {
        A_long id;
        A_long change_flags;
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    // Room for PF_MAX_EFFECT_PARAM_NAME_LEN (31) characters and the closing zero.
    A_char name[32];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
};
typedef PF_ParamDef *PF_ParamDefPtr;
// An array of pointers to definitions, not of definitions: list[i] is itself a pointer, reached
// with list[i]->u.
typedef PF_ParamDef **PF_ParamList;
