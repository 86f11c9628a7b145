/*
 * Builds a framebuffer around a texture and tests it for completeness before its name is handed
 * out.
 */
#include "GLTexture.h"

#include "DebugLog.h"
#include "GLResources.h"

GLuint GLTexture::CreateFramebuffer() const {
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    // With id 0 nothing is attached, so the check below finds the framebuffer incomplete.
    if (id != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, id, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return name;
    DebugLog() << "Framebuffer Error - " << FramebufferStatusName(status) << "Code: " << status << std::endl;
    glDeleteFramebuffers(1, &name);
    return 0;
}
