/*
 * Builds a shadow from zoomed, blurred copies of the layer's alpha. The source is drawn once into
 * a shrunken copy; each sample then blurs that copy across into blurPair's first texture and down
 * into its second, and draws the result, zoomed and moved, into the accumulation. Read-back
 * follows after the last sample. A DrawBox handed from draw to draw limits each one to the area
 * its input can fill, so a change to a transform or blur must also be made in its box.
 */
#include "RadialShadow.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "HostSuiteSet.h"
#include "DrawBox.h"
#include "PassDraw.h"
#include "RenderState.h"
#include "ThreadGLResources.h"
#include "framebuffer/Framebuffer.h"

namespace {

using PassDraw::SetUniform;

// The frame's scaled quad, deleted on every way out of the pass.
struct ScaledQuad {
    GLuint vao = 0;
    GLuint vbo = 0;
    ScaledQuad(float a, float b) { CreateScaledQuad(vao, vbo, a, b); }
    ~ScaledQuad() { Delete(); }
    ScaledQuad(const ScaledQuad &) = delete;
    ScaledQuad &operator=(const ScaledQuad &) = delete;
    // Clearing the names keeps the destructor from handing over names that an explicit Delete has
    // already dealt with.
    void Delete() {
        DeleteQuad(vao, vbo);
        vao = vbo = 0;
    }
};

}  // namespace

PF_Err RenderRadialShadow(RenderState &rs, HostSuiteSet &suites, PF_InData *inData, PF_OutData *) {
    PF_EffectWorld *in = rs.inputWorld;
    PF_EffectWorld *out = rs.outputWorld;
    const A_long d = rs.radialPadDouble;
    ProgramSet &programs = tlsGLResources->programs;

    // Declared in the reverse of their destruction order.
    Framebuffer source;
    Framebuffer shrink;
    Framebuffer accumulation;
    Framebuffer blurPair;

    const PF_Err uploaded = source.InitWorld(in, rs);
    // Failures gather in levelInitFailed and are tested together with the upload. Nothing here
    // resets the flag, so one set before the call also ends the pass.
    if (!shrink.Init(in->width, in->height, 1, rs.bitDepth)) rs.levelInitFailed = 1;
    if (!blurPair.Init(in->width + d, in->height + d, 2, rs.bitDepth)) rs.levelInitFailed = 1;
    if (uploaded != PF_Err_NONE || !source.initialised || rs.levelInitFailed) return PF_Err_OUT_OF_MEMORY;
    if (!accumulation.Init(out->width, out->height, 1, rs.bitDepth)) return PF_Err_OUT_OF_MEMORY;

    glEnable(GL_BLEND);
    // Screen blending, src + dst - src * dst: two copies of coverage 0.5 give 0.75, and the sum
    // never passes 1. On a cleared target dst is 0, so the shrink and blur draws write their
    // values unchanged.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    const GLuint standardQuad = tlsGLResources->quadVAO;
    glBindVertexArray(standardQuad);
    const glm::mat4 identity(1.0f);

    // Each draw is bounded by what its texture holds: the layer's alpha, then the copies.
    const DrawBox content = DrawBox::FullDrawsRequested() ? DrawBox::Whole() : DrawBox::Content(source.contentBounds);
    const A_long padW = in->width + d, padH = in->height + d;

    // Shrink the layer about the centre so that, stretched over the blur pair, it lands at
    // its own size inside an empty margin of d / 2 on every side.
    Program &radial = programs[RadialAccumulateProgram];
    source.bindTAO(0);
    shrink.BindFBO(0, true);
    radial.Use();
    SetUniform(radial, "scaleX", 1.0f);
    SetUniform(radial, "scaleY", 1.0f);
    // With a layer 100 wide and d = 20 this is 100 / 120, so the image fills about 83.3 of
    // shrink's 100 pixels. Stretched over the 120 pixel blur target it is 100 wide again, with 10
    // empty pixels on each side for the blur to spread into.
    const float shrinkX = float(in->width) / float(padW), shrinkY = float(in->height) / float(padH);
    SetUniform(radial, "xform", glm::scale(identity, glm::vec3(shrinkX, shrinkY, 1.0f)));
    const DrawBox shrunk = content.Through(DrawBox::PlacedQuad(-shrinkX, shrinkX, in->width, in->width, false),
                                           DrawBox::PlacedQuad(-shrinkY, shrinkY, in->height, in->height, false),
                                           in->width, in->height);
    shrunk.Draw();
    // Every sample reads shrink, so the source is not needed past this draw.
    source.Release();

    // The padded copy at one output pixel per pixel.
    const float quadW = float(padW) / float(out->width), quadH = float(padH) / float(out->height);
    // For a padded width of 120 on an output 200 wide the factor is 0.6: the quad runs from clip
    // -1 to 0.2, which is 120 output pixels.
    ScaledQuad scaledQuad(quadW, quadH);

    Program &blurW = programs[BlurWProgram];
    Program &blurH = programs[BlurHProgram];
    for (A_long i = 0; i < rs.samples; ++i) {
        const SamplePlan &s = rs.samplePlans.at(size_t(i));
        // The previous sample left the scaled quad bound, and the blurs must cover their whole
        // target.
        glBindVertexArray(standardQuad);

        const double h = s.softness;
        // Softness 7.5 at scale 0.5 gives ceil(3.75) = 4 steps. The minimum of 1 keeps the
        // divisions by steps valid, here and in the shader; softness 0 then has stride 0 and the
        // image passes unblurred.
        const GLint steps = GLint(std::max(std::ceil(h * rs.resolutionScale), 1.0));

        // Strides are in texture coordinates. Softness 7.5 in 4 steps is 1.875 padded pixels per
        // tap, so the outermost tap lies 7.5 pixels away. The padded size also fits reads from
        // shrink, whose texture stands for the whole padded area.
        const float strideW = float((1.0 / padW) * (h / steps));
        const float strideH = float((1.0 / padH) * (h / steps));

        blurPair.BindFBO(0, true);
        shrink.bindTAO(0);
        blurW.Use();
        SetUniform(blurW, "steps", steps);
        SetUniform(blurW, "stride", strideW);
        SetUniform(blurW, "scaleW", 1.0f);
        SetUniform(blurW, "scaleH", 1.0f);
        // Opacity is applied in this pass only; the vertical blur has no such uniform, so it
        // counts once per sample.
        SetUniform(blurW, "opacityF", float(s.opacity));
        SetUniform(blurW, "xform", identity);
        const DrawBox across = shrunk.Through(DrawBox::FullTarget(padW, 1.0, in->width, steps, strideW, true),
                                              DrawBox::FullTarget(padH, 1.0, in->height, 0, 0.0, true), padW, padH);
        across.Draw();

        blurH.Use();
        blurPair.BindFBO(1, true);
        blurPair.bindTAO(0);
        SetUniform(blurH, "steps", steps);
        SetUniform(blurH, "stride", strideH);
        SetUniform(blurH, "xform", identity);
        const DrawBox down = across.Through(DrawBox::FullTarget(padW, 1.0, padW, 0, 0.0, true),
                                            DrawBox::FullTarget(padH, 1.0, padH, steps, strideH, true), padW, padH);
        down.Draw();

        // Zoom by z about the copy's origin corner (-1, -1), then move by the translation.
        const float tx = float(s.translateX * (2.0 / out->width));
        const float ty = float(s.translateY * (2.0 / out->height));
        const float z = float(s.zoom);
        // The rightmost matrix acts first, so x becomes z * (x + 1) - 1 + tx. With z = 1.5 and tx
        // = 0, the corner -1 stays put and 0.2 moves to 0.8.
        const glm::mat4 xform = glm::translate(identity, glm::vec3(tx, ty, 0.0f)) *
                                glm::translate(identity, glm::vec3(-1.0f, -1.0f, 0.0f)) *
                                glm::scale(identity, glm::vec3(z, z, 1.0f)) *
                                glm::translate(identity, glm::vec3(1.0f, 1.0f, 0.0f));
        radial.Use();
        glBindVertexArray(scaledQuad.vao);
        // Cleared for the first sample only; later samples blend onto what is there.
        accumulation.BindFBO(0, i == 0);
        blurPair.bindTAO(1);
        SetUniform(radial, "xform", xform);
        // The scaled quad runs from clip -1 to 2 a - 1, zoomed about -1 and moved by t.
        down.Through(DrawBox::PlacedQuad(tx - 1.0, z * 2.0 * quadW - 1.0 + tx, out->width, padW, true),
                     DrawBox::PlacedQuad(ty - 1.0, z * 2.0 * quadH - 1.0 + ty, out->height, padH, true),
                     out->width, out->height)
            .Draw();
    }

    scaledQuad.Delete();
    blurPair.Release();
    shrink.Release();
    glFinish();
    return accumulation.Download(inData, &suites, &rs.colourFloat, &rs.colour8, out);
}
