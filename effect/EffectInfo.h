// The effect's identity, version and capability flags, shared by the resource, the
// registration and global set-up so that they cannot disagree.
#pragma once

#include "hostapi/PF_Types.h"

namespace EffectInfo {

// Names, version numbers and flags are compile-time constants, and the packed words built from
// them are checked against literal values. A change to a version part or a flag therefore stops
// the build until the matching assertion is changed too.
constexpr const char *kName = "Tenebrel 2";
constexpr const char *kMatchName = "VHTB2";
constexpr const char *kCategory = "Vornhald";
constexpr const char *kEntryPoint = "EffectMain";

constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 2;
constexpr int kBugVersion = 5;
constexpr int kStageVersion = 0;  // develop
constexpr int kBuildVersion = 1;
constexpr uint32_t kVersion =
    PF_VERSION(kMajorVersion, kMinorVersion, kBugVersion, kStageVersion, kBuildVersion);
// The parts are shifted into one word: 1 << 19, 2 << 15, 5 << 11 and build 1 add up to 0x80000 +
// 0x10000 + 0x2800 + 1 = 0x92801; stage 0 adds nothing.
static_assert(kVersion == 0x00092801, "version word");

constexpr uint32_t kOutFlags = PF_OutFlag_SEND_UPDATE_PARAMS_UI;
constexpr uint32_t kOutFlags2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG |
                                PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                                PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
static_assert(kOutFlags == 0x04000000, "out flags");
static_assert(kOutFlags2 == 0x08001408, "out flags 2");

constexpr int32_t kKind = PF_PLUGIN_KIND_EFFECT;
constexpr int32_t kApiMajor = 13;
constexpr int32_t kApiMinor = 25;
constexpr int32_t kRegistrationReservedInfo = 8;
constexpr int32_t kPiplReservedInfo = 0;

}  // namespace EffectInfo
