/*
 * Creates, fills, clears, reads and deletes the GL buffers, textures and render targets used for
 * drawing, all on the current context. A render target is a texture from CreateTexture plus a
 * framebuffer made from it, and the two are deleted together. The texture and framebuffer
 * functions here bind what they work on and then bind 0, whereas CreateBuffer leaves its buffer
 * bound. Pixel row lengths are global GL state, so the transfer functions set them back to 0 after
 * use.
 */
#include "GLResources.h"

#include <cstdio>
#include <iterator>

#include "DebugLog.h"

// Reads, and so clears, one pending error. A message longer than 511 characters is cut by
// snprintf.
void ReportGLError(const char *what, const char *file, int line) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    char text[512];
    std::snprintf(text, sizeof(text), "OpenGL error %08x, at %s:%i - for %s\n", error, file ? file : "", line,
                  what ? what : "");
    DebugLog() << text << std::endl;
}

// Null data reserves size bytes with undefined contents. An error is only logged; the name is
// returned all the same.
GLuint CreateBuffer(const void *data, std::uint32_t size, GLenum target, GLenum usage) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
    if (const GLenum error = glGetError()) DebugLog() << " Create Buffer Error: " << error << std::endl;
    return name;
}

void DeleteBuffer(GLuint buffer) {
    if (buffer == 0) return;
    glDeleteBuffers(1, &buffer);
    if (const GLenum error = glGetError()) DebugLog() << " Delete Buffer Error: " << error << std::endl;
}

// The quad of a DrawCall is such a case: its "tex" and "texCoordIn" entries name one buffer, which
// is deleted at the first and ignored at the second.
void DeleteAttributeBuffers(AttributeMap &attributes) {
    // Two names may share a buffer; deleting a name that no longer exists is ignored by GL.
    for (const auto &entry : attributes) DeleteBuffer(entry.second.buffer);
    attributes.clear();
}

namespace {

struct TextureFormat {
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum componentType;
    // Used for both shrinking and enlarging. Integer textures must use GL_NEAREST, as GL treats
    // them as incomplete under linear filtering.
    GLint filter;
};

// glTexImage2D checks that the pixel format suits the internal format even when no pixels are
// passed: depth formats need a depth format, and integer formats an _INTEGER one.
constexpr TextureFormat kTextureFormats[] = {
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, GL_NEAREST},
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_COMPONENT, GL_FLOAT, GL_NEAREST},
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, GL_NEAREST},
};
// Serves each format not in the table. Its 0 is never given to GL, because CreateTexture passes on
// the format it was asked for.
constexpr TextureFormat kDefaultTextureFormat = {0, GL_RGBA, GL_FLOAT, GL_LINEAR};

const TextureFormat &FormatFor(GLenum internalFormat) {
    for (const TextureFormat &format : kTextureFormats)
        if (format.internalFormat == internalFormat) return format;
    return kDefaultTextureFormat;
}

}  // namespace

GLTexture CreateTexture(int width, int height, GLenum internalFormat) {
    const TextureFormat &format = FormatFor(internalFormat);
    if (internalFormat == GL_RGBA32I) DebugLog() << "Image Type is INT" << std::endl;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, format.filter);
    // Must be set, because GL's default minifying filter expects mipmaps and only level 0 is made
    // here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, format.filter);
    // With null pixels the storage is reserved but its contents are undefined until something is
    // drawn, cleared or uploaded.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format.pixelFormat,
                 format.componentType, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    GLTexture texture;
    texture.width = width;
    texture.height = height;
    texture.internalFormat = internalFormat;
    texture.id = name;
    texture.target = GL_TEXTURE_2D;
    texture.isTexture = true;
    return texture;
}

GLRenderTarget CreateRenderTarget(int width, int height, GLenum internalFormat) {
    GLRenderTarget target;
    target.colour = CreateTexture(width, height, internalFormat);
    target.framebuffer = target.colour.CreateFramebuffer();
    return target;
}

// isTexture tells whether the id names a texture or a buffer. Zeroing the id makes a second call
// return at once.
void DeleteTexture(GLTexture &texture) {
    if (texture.id == 0) return;
    if (texture.isTexture)
        glDeleteTextures(1, &texture.id);
    else
        glDeleteBuffers(1, &texture.id);
    texture.id = 0;
}

void DeleteRenderTarget(GLRenderTarget *target) {
    if (!target || target->framebuffer == 0) return;
    DeleteTexture(target->colour);
    glDeleteFramebuffers(1, &target->framebuffer);
    target->framebuffer = 0;
}

void ClearRenderTarget(const GLRenderTarget &target) {
    if (target.framebuffer == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // glClear obeys the colour mask, so a channel masked off by an earlier draw would keep its old
    // values. The mask stays fully on afterwards.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ReadFramebufferPixels(GLuint framebuffer, GLenum readBuffer, void *pixels, int width, int height,
                           int rowLength, GLenum format, GLenum type) {
    // With a pixel pack buffer bound, GL would take pixels as an offset into that buffer instead
    // of a memory address.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glReadBuffer(readBuffer);
    // Counted in pixels, not bytes; 0 means rows of exactly width pixels. GL writes the bottom row
    // first.
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glReadPixels(0, 0, width, height, format, type, pixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ReadRenderTargetRGBA(const GLRenderTarget &target, void *pixels, int width, int height, int rowBytes,
                          int bitDepth, GLenum readBuffer) {
    // Four float channels take 16 bytes; any depth other than 32 is read as four single bytes.
    const int pixelBytes = bitDepth == 32 ? 16 : 4;
    // With rowBytes = 8192, a row holds 512 pixels at depth 32 and 2048 otherwise. The division
    // drops a remainder, so rowBytes must be a multiple of the pixel size; 0 means tightly packed.
    const int rowLength = rowBytes / pixelBytes;
    // Rows shorter than the image would overlap in memory, so nothing is read.
    if (rowBytes != 0 && rowLength < width) {
        DebugLog() << "ReadRenderTargetRGBA: rows of " << rowBytes << " bytes cannot hold " << width
                   << " pixels" << std::endl;
        return;
    }
    glFinish();
    ReadFramebufferPixels(target.framebuffer, readBuffer, pixels, width, height, rowLength, GL_RGBA,
                          bitDepth == 32 ? GL_FLOAT : GL_UNSIGNED_BYTE);
}

// Replaces pixels from the lower left corner of an existing texture. Its storage must already be
// at least width by height, since glTexSubImage2D allocates none.
void UploadTextureRGBA(GLuint texture, const void *pixels, std::size_t rowBytes, int bitDepth, int width,
                       int height) {
    if (bitDepth != 8 && bitDepth != 32) {
        DebugLog() << "UploadTextureRGBA: unsupported bit depth " << bitDepth << std::endl;
        return;
    }
    const std::size_t pixelBytes = bitDepth == 32 ? 16 : 4;
    const std::size_t rowLength = rowBytes / pixelBytes;
    // width is tested for being positive first, because a negative one would become a huge number
    // in the unsigned comparison.
    if (rowBytes != 0 && width > 0 && rowLength < static_cast<std::size_t>(width)) {
        DebugLog() << "UploadTextureRGBA: rows of " << rowBytes << " bytes cannot hold " << width
                   << " pixels" << std::endl;
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowLength));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, pixelBytes == 16 ? GL_FLOAT : GL_UNSIGNED_BYTE,
                    pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A row length left set would skew later uploads that expect tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

namespace {

struct StatusName {
    GLenum status;
    const char *name;
};

constexpr StatusName kFramebufferStatusNames[] = {
    {GL_FRAMEBUFFER_UNDEFINED, "GL_FRAMEBUFFER_UNDEFINED"},
    {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
    {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"},
    {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER"},
    {GL_FRAMEBUFFER_UNSUPPORTED, "GL_FRAMEBUFFER_UNSUPPORTED"},
    {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"},
    {GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS"},
};

}  // namespace

// Gives an empty string for a status not in the table, GL_FRAMEBUFFER_COMPLETE included.
std::string FramebufferStatusName(GLenum status) {
    for (const StatusName &entry : kFramebufferStatusNames)
        if (entry.status == status) return entry.name;
    return std::string();
}
