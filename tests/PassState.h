// The part of a RenderState that smart render fills before planning, for tests that drive a
// pass sequence directly.
#pragma once

#include "HostSuiteSet.h"
#include "RenderState.h"
#include "host/HostImage.h"

namespace pass_state {

inline void FillHostFields(RenderState &rs, HostImage &layer, HostImage &output, PF_InData &in,
                           HostSuiteSet &suites, A_long shadowType) {
    rs.inputWorld = &layer.World();
    rs.outputWorld = &output.World();
    rs.inData = &in;
    rs.suites = &suites;
    rs.bitDepth = A_u_short(layer.BitDepth());
    rs.shadowType = shadowType;
}

}  // namespace pass_state
