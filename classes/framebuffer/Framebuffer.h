// Single-channel images on the GPU: one or two framebuffer/texture pairs of one size (render
// targets, 16-bit normalised), or one source texture holding a host image's alpha. Moves
// coverage between host images and the GPU as one value per pixel.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "hostapi/HostAPI.h"

class HostSuiteSet;
struct RenderState;

class Framebuffer {
public:
    Framebuffer() = default;
    ~Framebuffer();
    Framebuffer(const Framebuffer &) = delete;
    Framebuffer &operator=(const Framebuffer &) = delete;
    // Moves let a list of per-level objects be sized by resizing; the source ends up empty.
    Framebuffer(Framebuffer &&other) noexcept;
    Framebuffer &operator=(Framebuffer &&other) noexcept;

    // bufferCount render targets of width x height; bitDepth is the depth Download produces.
    bool Init(A_long width, A_long height, A_long bufferCount, A_u_short bitDepth);
    // Validates the stored fields before anything is made; logs each problem.
    bool CheckInit();
    // The source texture: the alpha of world at state.bitDepth (8 or 32).
    PF_Err InitWorld(PF_EffectWorld *world, RenderState &state);
    // Binds pair index as the render target with a viewport over all of it.
    void BindFBO(A_long index, bool clear);
    // Binds texture index to GL_TEXTURE_2D of the active unit.
    void bindTAO(A_long index);
    // Reads pair 0 into outWorld: alpha the coverage, colour the constant given.
    PF_Err Download(PF_InData *inData, HostSuiteSet *suites, const PF_PixelFloat *colourFloat,
                    const PF_Pixel *colour8, PF_EffectWorld *outWorld);
    PF_Err Download8(PF_InData *inData, HostSuiteSet *suites, const PF_Pixel *colour8,
                     PF_EffectWorld *outWorld);
    PF_Err DownloadFloat(PF_InData *inData, HostSuiteSet *suites, const PF_PixelFloat *colourFloat,
                         PF_EffectWorld *outWorld);
    void Release();

    bool initialised = false;
    A_long width = 0;
    A_long height = 0;
    A_long bufferCount = 0;
    A_long bitDepth = 0;
    std::vector<GLuint> framebuffers;
    std::vector<GLuint> textures;
    PF_Handle downloadHandle = nullptr;
    // A source texture's non-zero texels, found while its values are uploaded; empty (all
    // zero) for render targets and for a source with no coverage.
    PF_LRect contentBounds{};

private:
    void DeleteObjects();
};

// What the pixel functions get from the host's iterate: the packed buffer of one value per
// pixel (row length = world's width), the image, and for downloads the constant colour.
struct PixelRefcon {
    void *buffer;
    const PF_EffectWorld *world;
    const void *colour;
};

PF_Err UploadPixel8(void *refcon, A_long x, A_long y, PF_Pixel *in, PF_Pixel *out);
PF_Err UploadPixelFloat(void *refcon, A_long x, A_long y, PF_PixelFloat *in, PF_PixelFloat *out);
PF_Err DownloadPixel8(void *refcon, A_long x, A_long y, PF_Pixel *in, PF_Pixel *out);
PF_Err DownloadPixelFloat(void *refcon, A_long x, A_long y, PF_PixelFloat *in, PF_PixelFloat *out);

// Diagnostic hook after GL calls; OpenGL errors are not polled, so it does nothing.
void CheckGL(const char *file, int line);
