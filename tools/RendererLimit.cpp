/*
 * Queries OpenGL inside a scoped context, because glGetIntegerv needs a current one.
 */
#include "RendererLimit.h"

#include <GL/gl.h>

#include "host/HostGLContext.h"

int RendererTextureLimit() {
    const HostGLContext context;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return int(size);
}
