// The one list of host suites the effect uses: suite record, name and version.
#pragma once

#include "hostapi/HostAPI.h"

// One list drives everything that must agree about a suite. Each use passes in a macro X that is
// applied to every row: here the rows become the HostSuiteId enumerators and the HostSuiteTraits
// specialisations, and in HostSuiteSet.cpp the table of names and versions. A new suite needs just
// one new row, and all three follow in the same order.
#define TB2_HOST_SUITES(X)                                                         \
    X(PF_HandleSuite2, kPFHandleSuite, kPFHandleSuiteVersion2)                     \
    X(PF_ANSICallbacksSuite1, kPFANSISuite, kPFANSISuiteVersion1)                  \
    X(PF_WorldSuite2, kPFWorldSuite, kPFWorldSuiteVersion2)                        \
    X(PF_WorldTransformSuite1, kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1) \
    X(PF_Iterate8Suite1, kPFIterate8Suite, kPFIterate8SuiteVersion1)               \
    X(PF_iterateFloatSuite1, kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1)   \
    X(PF_ColorParamSuite1, kPFColorParamSuite, kPFColorParamSuiteVersion1)         \
    X(PF_ParamUtilsSuite3, kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3)         \
    X(AEGP_PFInterfaceSuite1, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1) \
    X(AEGP_LayerSuite13, kAEGPLayerSuite, kAEGPLayerSuiteVersion13)                \
    X(AEGP_EffectSuite2, kAEGPEffectSuite, kAEGPEffectSuiteVersion2)               \
    X(AEGP_StreamSuite7, kAEGPStreamSuite, kAEGPStreamSuiteVersion7)               \
    X(AEGP_DynamicStreamSuite2, kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2)

// Ids count from 0 in row order, so PF_HandleSuite2 is 0 and PF_ANSICallbacksSuite1 is 1. Count
// comes last and equals the number of rows, which sizes the cache in HostSuiteSet.
enum class HostSuiteId {
#define TB2_SUITE_ID(Type, name, version) Type,
    TB2_HOST_SUITES(TB2_SUITE_ID)
#undef TB2_SUITE_ID
        Count
};

// Left without a definition, so asking for a suite that is not in the list fails to compile.
template <class Suite>
struct HostSuiteTraits;

#define TB2_SUITE_TRAITS(Type, suiteName, suiteVersion)                \
    template <>                                                        \
    struct HostSuiteTraits<Type> {                                     \
        static constexpr HostSuiteId id = HostSuiteId::Type;           \
        static constexpr const char *name = suiteName;                 \
        static constexpr int32_t version = suiteVersion;               \
    };
TB2_HOST_SUITES(TB2_SUITE_TRAITS)
#undef TB2_SUITE_TRAITS
