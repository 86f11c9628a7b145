// The Inner shadow: the area outside the layer's shape, blurred and offset, cast onto the
// inside of the layer and composited into the output through the host.
#pragma once

#include "hostapi/HostAPI.h"

class HostSuiteSet;
struct RenderState;

// The host transfer mode of each item of the shadow "Blend Mode" popup (1-based, separators
// counted); separators and values outside the popup composite as "Normal".
PF_TransferMode ShadowBlendTransferMode(A_long blendMode);

// Draws the planned Inner shadow and composites it with the layer into the output. Runs on a
// render thread whose GL resources exist and whose context is current. Returns 4 when the
// layer's alpha or a render target cannot be made (the output is left as it was), else the
// first host error of the read-back and the compositing. outData is not read.
PF_Err RenderInnerShadow(RenderState &renderState, HostSuiteSet &suites, PF_InData *inData,
                         PF_OutData *outData);

// Iterate callbacks: the output pixel's alpha becomes opaque, its colour stays.
PF_Err SetAlphaOpaque8(void *refcon, A_long x, A_long y, PF_Pixel *in, PF_Pixel *out);
PF_Err SetAlphaOpaqueFloat(void *refcon, A_long x, A_long y, PF_PixelFloat *in, PF_PixelFloat *out);
