// Basic types, error codes, commands and flags of the host's effect API.
#pragma once

#include <cstddef>
#include <cstdint>

// Exactly 32 bits on every platform, unlike the built-in long, which has 64 on 64-bit Linux. The
// record layouts shared with the host depend on this.
typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef uint8_t A_u_char;
typedef char A_char;
typedef uint8_t A_Boolean;
typedef int32_t A_Err;
typedef int64_t A_longlong;
typedef uint64_t A_u_longlong;

typedef int32_t PF_Err;
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef int32_t PF_Fixed;
// One byte, not a C++ bool, so a conversion keeps the low eight bits: 256 becomes 0, which reads
// as false. Store the result of a comparison, not a masked flag word.
typedef uint8_t PF_Boolean;
typedef int32_t PF_Cmd;
typedef int32_t PF_ParamIndex;
// Like its neighbours, a plain integer alias. The enums that supply the values are unnamed, so the
// compiler accepts a constant from the wrong group without complaint.
typedef int32_t PF_ParamType;
typedef int32_t PF_ParamFlags;
typedef int32_t PF_ParamUIFlags;
typedef int32_t PF_Quality;
typedef int32_t PF_ModeFlags;
typedef int32_t PF_Field;
typedef int32_t PF_TransferMode;
typedef uint32_t PF_OutFlags;
typedef uint32_t PF_OutFlags2;
typedef uint32_t PF_InFlags;
typedef int32_t PF_PixelFormat;
typedef int32_t PF_RenderOutputFlags;
typedef int32_t PF_ChannelMask;
typedef int32_t PF_WorldFlags;
// A pointer to a pointer. The handle stays the same while the block behind it may be moved, which
// is why the address is obtained by locking.
typedef void **PF_Handle;

// The host's opaque reference to one effect instance.
struct PF_ProgressInfo;
// The struct is declared but not defined here, so an effect can't look inside; it can just pass
// the pointer back to the host's callbacks.
typedef PF_ProgressInfo *PF_ProgPtr;

// Success is zero, so a result can be tested directly as a condition.
enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
};

// Selectors run from 0 to 24 without gaps. Several come as set-up and set-down pairs, and the two
// smart commands form a sequence: pre-render produces the data that smart render receives.
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
};

// The underlying type is fixed to match PF_OutFlags, so combined bits stay unsigned: 0x02000000 |
// 0x04000000 = 0x06000000.
enum : uint32_t {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_DEEP_COLOR_AWARE = 0x02000000,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 0x04000000,
};

// These bits belong to a second flag word, PF_OutFlags2. Placed in the first word they would mean
// something else or nothing.
enum : uint32_t {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 0x8,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 0x08000000,
};

// Transfer modes of the host's transfer function.
enum {
    // Values run from 0 to 38 without gaps, so they are choices and not bits, and can't be
    // combined. Names that differ by a trailing 2, such as DIFFERENCE and DIFFERENCE2, are
    // separate modes.
    PF_Xfer_COPY = 0,
    PF_Xfer_BEHIND = 1,
    PF_Xfer_IN_FRONT = 2,
    PF_Xfer_DISSOLVE = 3,
    PF_Xfer_ADD = 4,
    PF_Xfer_MULTIPLY = 5,
    PF_Xfer_SCREEN = 6,
    PF_Xfer_OVERLAY = 7,
    PF_Xfer_SOFT_LIGHT = 8,
    PF_Xfer_HARD_LIGHT = 9,
    PF_Xfer_DARKEN = 10,
    PF_Xfer_LIGHTEN = 11,
    PF_Xfer_DIFFERENCE = 12,
    PF_Xfer_HUE = 13,
    PF_Xfer_SATURATION = 14,
    PF_Xfer_COLOR = 15,
    PF_Xfer_LUMINOSITY = 16,
    PF_Xfer_MULTIPLY_ALPHA = 17,
    PF_Xfer_MULTIPLY_ALPHA_LUMA = 18,
    PF_Xfer_MULTIPLY_NOT_ALPHA = 19,
    PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA = 20,
    PF_Xfer_ADDITIVE_PREMUL = 21,
    PF_Xfer_ALPHA_ADD = 22,
    PF_Xfer_COLOR_DODGE = 23,
    PF_Xfer_COLOR_BURN = 24,
    PF_Xfer_EXCLUSION = 25,
    PF_Xfer_DIFFERENCE2 = 26,
    PF_Xfer_COLOR_DODGE2 = 27,
    PF_Xfer_COLOR_BURN2 = 28,
    PF_Xfer_LINEAR_DODGE = 29,
    PF_Xfer_LINEAR_BURN = 30,
    PF_Xfer_LINEAR_LIGHT = 31,
    PF_Xfer_VIVID_LIGHT = 32,
    PF_Xfer_PIN_LIGHT = 33,
    PF_Xfer_HARD_MIX = 34,
    PF_Xfer_LIGHTER_COLOR = 35,
    PF_Xfer_DARKER_COLOR = 36,
    PF_Xfer_SUBTRACT = 37,
    PF_Xfer_DIVIDE = 38,
};

enum {
    PF_MF_Alpha_PREMUL = 0,
    PF_MF_Alpha_STRAIGHT = 1,
};

enum {
    PF_Quality_LO = 0,
    PF_Quality_HI = 1,
};

enum {
    PF_Field_FRAME = 0,
    PF_Field_UPPER = 1,
    PF_Field_LOWER = 2,
};

// The number in each name counts bits per pixel over four channels: 4 x 8 = 32, 4 x 16 = 64, 4 x
// 32 = 128. The values themselves are plain ordinals.
enum {
    PF_PixelFormat_INVALID = 0,
    PF_PixelFormat_ARGB32 = 1,   // 8 bits per channel
    PF_PixelFormat_ARGB64 = 2,   // 16 bits per channel
    PF_PixelFormat_ARGB128 = 3,  // 32-bit float per channel
};

// Bits, unlike the pixel formats above: 3 is ARGB128 as a format, but 0x3 here is DEEP together
// with WRITEABLE. Test them with a mask, not with equality.
enum {
    PF_WorldFlag_DEEP = 0x1,       // 16 bits per channel
    PF_WorldFlag_WRITEABLE = 0x2,
    PF_WorldFlag_FLOAT = 0x4,      // 32-bit float per channel (this host's marker)
};

enum {
    PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 0x1,
    PF_RenderOutputFlag_GPU_RENDER_POSSIBLE = 0x2,
};

enum {
    PF_ChannelMask_ALPHA = 0x1,
    PF_ChannelMask_RED = 0x2,
    PF_ChannelMask_GREEN = 0x4,
    PF_ChannelMask_BLUE = 0x8,
    // The four channel bits together: 1 + 2 + 4 + 8 = 15.
    PF_ChannelMask_ARGB = 0xF,
};

// The packed version word: version, subversion, revision, stage, build.
#define PF_VERSION(vers, subvers, bugvers, stage, build)                                     \
    (((uint32_t)(vers) << 19) | ((uint32_t)(subvers) << 15) | ((uint32_t)(bugvers) << 11) | \
     ((uint32_t)(stage) << 9) | (uint32_t)(build))

// The lengths leave out the closing zero, so a buffer for a full message needs 256 bytes, and one
// for a 31-character name needs 32.
#define PF_MAX_EFFECT_MSG_LEN 255
#define PF_PLUGIN_KIND_EFFECT 0x65464B54 /* 'eFKT' */
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
#define PF_MAX_EFFECT_NAME_LEN 31
