// A framebuffer and the texture at its colour attachment 0. A plain value; its holder deletes
// it with DeleteRenderTarget.
#pragma once

#include "GLTexture.h"

struct GLRenderTarget {
    GLuint framebuffer = 0;  // 0: none, or the framebuffer could not be completed
    GLTexture colour;
};
