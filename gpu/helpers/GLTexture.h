// A texture (or buffer) name with the size and format it was made with. A plain value:
// copying it copies the name, not the GL object; its holder deletes it with DeleteTexture.
#pragma once

#include <GL/glew.h>

struct GLTexture {
    // A framebuffer with this texture at colour attachment 0, left bound; 0 (and a logged
    // line) when it is not complete.
    GLuint CreateFramebuffer() const;

    int width = 0;
    int height = 0;
    GLenum internalFormat = 0;
    GLuint id = 0;
    GLenum target = GL_TEXTURE_2D;
    bool isTexture = true;  // false: id names a buffer object
};
