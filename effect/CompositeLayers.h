// The end of a Normal or Radial frame: the texture layer blended onto the shadow's colour
// and the source layer laid in front, both through the host's transfer function.
#pragma once

#include "RenderState.h"

class HostSuiteSet;

// The host transfer mode of a texture "Blend Mode" popup value; 0 (PF_Xfer_COPY) for a
// separator or a value outside the list.
PF_TransferMode TextureTransferMode(A_long popupValue);

// Texture transfer (when there is a texture), then source transfer (when "Source Opacity"
// gives at least 1 and the texture transfer succeeded). Returns the first error. A refused
// "PF World Transform Suite" raises 516 through the suite set.
PF_Err CompositeLayers(PF_InData *inData, RenderState &renderState, HostSuiteSet &suites);
