// The pass sequence of the Normal shadow: the layer's alpha blurred sample by sample on the
// GPU, screen-blended into one coverage target, read back as the alpha of the shadow colour.
#pragma once

#include <GL/glew.h>

#include "RenderState.h"

class HostSuiteSet;

// Needs the calling thread's GL resources with its context current. 4 when the upload or a
// render target fails; otherwise the read-back's result.
PF_Err RenderNormalShadow(RenderState &state, HostSuiteSet &suites, PF_InData *inData, PF_OutData *outData);

// Per-sample uniforms of the horizontal blur (BlurWProgram in use); leaves the sample's blur,
// steps and stride in state for the vertical blur.
void SetBlurUniforms(RenderState &state, A_long sample, A_long level, GLuint program);
// Uniforms of the vertical blur (BlurHProgram in use) from what SetBlurUniforms left.
void SetVerticalBlurUniforms(RenderState &state, A_long level, GLuint program);
// The accumulation draw's transform: the level's padded image placed on the output at the
// sample's offset (AccumulateProgram in use).
void SetAccumulateTransform(RenderState &state, A_long sample, A_long level);
