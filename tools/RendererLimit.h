// The largest texture the renderer makes (GL_MAX_TEXTURE_SIZE), asked of a context of the
// host's own: no layer or output wider or higher than this can be drawn.
#pragma once

// Throws std::runtime_error when there is no OpenGL context to ask.
int RendererTextureLimit();
