// Buffers, textures and render targets on the calling thread's current context, with their
// failures written to the debug log. Nothing here keeps state or returns an error code.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "AttributeBinding.h"
#include "GLRenderTarget.h"
#include "GLTexture.h"

// Writes "OpenGL error %08x, at FILE:LINE - for WHAT" when an error is pending.
void ReportGLError(const char *what, const char *file, int line);

// A buffer holding size bytes of data, left bound to target. A GL error is logged and the
// name returned all the same.
GLuint CreateBuffer(const void *data, std::uint32_t size, GLenum target, GLenum usage);
void DeleteBuffer(GLuint buffer);
// Deletes every binding's buffer and empties the map.
void DeleteAttributeBuffers(AttributeMap &attributes);

// An unfilled 2D texture; filtering and the pixel transfer format follow internalFormat.
GLTexture CreateTexture(int width, int height, GLenum internalFormat);
// A texture and a framebuffer around it; framebuffer 0 when it could not be completed, the
// texture being kept (delete it with DeleteTexture).
GLRenderTarget CreateRenderTarget(int width, int height, GLenum internalFormat);
// Both delete what they name and zero the names; a second call does nothing.
void DeleteTexture(GLTexture &texture);
void DeleteRenderTarget(GLRenderTarget *target);
// Clears to transparent black, leaving the colour mask on and the clear colour 0.
void ClearRenderTarget(const GLRenderTarget &target);

// Reads width x height from the framebuffer's readBuffer into client memory, rows rowLength
// pixels apart (0: tightly packed), GL's bottom row first.
void ReadFramebufferPixels(GLuint framebuffer, GLenum readBuffer, void *pixels, int width, int height,
                           int rowLength, GLenum format, GLenum type);
// RGBA floats (bitDepth 32) or bytes (any other depth), rows rowBytes apart (0: tightly
// packed). Rows shorter than width pixels are refused with a logged line: they would overrun.
void ReadRenderTargetRGBA(const GLRenderTarget &target, void *pixels, int width, int height, int rowBytes,
                          int bitDepth, GLenum readBuffer);
// Writes RGBA bytes (bitDepth 8) or floats (32), rows rowBytes apart (0: tightly packed),
// into the texture; other depths, and rows shorter than width pixels, are refused with a
// logged line.
void UploadTextureRGBA(GLuint texture, const void *pixels, std::size_t rowBytes, int bitDepth, int width,
                       int height);

// The GL name of a framebuffer incompleteness status; empty for any other value.
std::string FramebufferStatusName(GLenum status);
