#include "InnerShadow.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "HostSuiteSet.h"
#include "NormalShadow.h"
#include "PassDraw.h"
#include "RenderState.h"
#include "ThreadGLResources.h"
#include "VH_EffectWorld.h"
#include "framebuffer/Framebuffer.h"

namespace {

// Shadow "Blend Mode" items in popup order; the separators ("(-") composite as "Normal".
constexpr PF_TransferMode kShadowBlendModes[] = {
    PF_Xfer_IN_FRONT,      // 1 "Normal"
    PF_Xfer_IN_FRONT,      // 2 separator
    PF_Xfer_ADD,           // 3 "Add"
    PF_Xfer_SCREEN,        // 4 "Screen"
    PF_Xfer_IN_FRONT,      // 5 separator
    PF_Xfer_OVERLAY,       // 6 "Overlay"
    PF_Xfer_SOFT_LIGHT,    // 7 "Soft Light"
    PF_Xfer_HARD_LIGHT,    // 8 "Hard Light"
    PF_Xfer_IN_FRONT,      // 9 separator
    PF_Xfer_DARKEN,        // 10 "Darken"
    PF_Xfer_MULTIPLY,      // 11 "Multiply"
    PF_Xfer_COLOR_BURN2,   // 12 "Color Burn"
    PF_Xfer_COLOR_BURN,    // 13 "Classic Color Burn"
    PF_Xfer_LINEAR_BURN,   // 14 "Linear Burn"
    PF_Xfer_DARKER_COLOR,  // 15 "Darker Color"
};

using PassDraw::DrawQuad;
using PassDraw::SetUniform;

// The padded image's world is only meaningful while the pass runs.
struct PaddedWorldScope {
    RenderState &state;
    ~PaddedWorldScope() { state.paddedWorld = nullptr; }
};

PF_Err Transfer(HostSuiteSet &suites, PF_InData *inData, const PF_Rect &srcRect,
                const PF_EffectWorld *src, const PF_CompositeMode &mode, A_long destX, A_long destY,
                PF_EffectWorld *dst) {
    return suites.Get<PF_WorldTransformSuite1>()->transfer_rect(
        inData->effect_ref, inData->quality, PF_MF_Alpha_PREMUL, inData->field, &srcRect, src,
        &mode, nullptr, destX, destY, dst);
}

}  // namespace

PF_TransferMode ShadowBlendTransferMode(A_long blendMode) {
    if (blendMode < 1 || blendMode > A_long(std::size(kShadowBlendModes))) return PF_Xfer_IN_FRONT;
    return kShadowBlendModes[blendMode - 1];
}

PF_Err SetAlphaOpaque8(void *, A_long, A_long, PF_Pixel *, PF_Pixel *out) {
    out->alpha = 255;
    return PF_Err_NONE;
}

PF_Err SetAlphaOpaqueFloat(void *, A_long, A_long, PF_PixelFloat *, PF_PixelFloat *out) {
    out->alpha = 1.0f;
    return PF_Err_NONE;
}

PF_Err RenderInnerShadow(RenderState &rs, HostSuiteSet &suites, PF_InData *inData, PF_OutData *) {
    PF_EffectWorld *in = rs.inputWorld;
    PF_EffectWorld *out = rs.outputWorld;
    PF_EffectWorld *tex = rs.textureWorld;
    ProgramSet &programs = tlsGLResources->programs;

    // Declared in the reverse of their destruction order: the shadow image goes first, the
    // padded image last.
    VH_EffectWorld padded(inData, *out);
    Framebuffer source;
    Framebuffer mask;
    Framebuffer accumulation;
    std::vector<Framebuffer> levelPairs;

    // The layer, copied into a transparent image of the output's size at its padded place.
    padded.width = out->width;
    padded.height = out->height;
    padded.Init();
    PF_Rect placed{rs.preRender.padLeft, rs.preRender.padTop, rs.preRender.padLeft + in->width,
                   rs.preRender.padTop + in->height};
    const PF_Err copied = inData->utils->copy(inData->effect_ref, in, &padded.world, nullptr, &placed);
    // A refused copy would cast the shadow of an empty layer and report success.
    if (padded.initialised && copied != PF_Err_NONE) return copied;
    PaddedWorldScope paddedScope{rs};
    rs.paddedWorld = &padded.world;
    PF_EffectWorld *p = &padded.world;

    const PF_Err uploaded = source.InitWorld(p, rs);
    levelPairs.resize(size_t(std::max<A_long>(rs.levels, 0)));
    for (A_long j = 0; j < rs.levels; ++j) {
        const LevelPlan &level = rs.levelPlans.at(size_t(j));
        if (!levelPairs[size_t(j)].Init(level.scaledWidth, level.scaledHeight, 2, rs.bitDepth))
            rs.levelInitFailed = 1;
    }
    if (uploaded != PF_Err_NONE || !source.initialised || rs.levelInitFailed) return PF_Err_OUT_OF_MEMORY;
    const LevelPlan &level0 = rs.levelPlans.at(0);
    if (!accumulation.Init(out->width, out->height, 1, rs.bitDepth)) return PF_Err_OUT_OF_MEMORY;
    if (!mask.Init(level0.scaledWidth, level0.scaledHeight, 1, rs.bitDepth)) return PF_Err_OUT_OF_MEMORY;

    // Screen blend for every draw; the blur targets are cleared first, so there it copies.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    glBindVertexArray(tlsGLResources->quadVAO);
    const glm::mat4 identity(1.0f);

    // Mask: the inverted alpha of the padded layer, at level 0's resolution.
    Program &maskProgram = programs[MaskProgram];
    source.bindTAO(0);
    mask.BindFBO(0, true);
    maskProgram.Use();
    SetUniform(maskProgram, "xform", identity);
    SetUniform(maskProgram, "opacityF", rs.colourFloat.alpha);
    SetUniform(maskProgram, "scaleW", float(level0.width) / float(p->width));
    SetUniform(maskProgram, "scaleH", float(level0.height) / float(p->height));
    DrawQuad();
    source.Release();

    Program &blurW = programs[BlurWProgram];
    Program &blurH = programs[BlurHProgram];
    Program &accumulate = programs[AccumulateProgram];
    for (A_long i = 0; i < rs.samples; ++i) {
        const SamplePlan &s = rs.samplePlans.at(size_t(i));
        const LevelPlan &level = rs.levelPlans.at(size_t(s.level));
        Framebuffer &pair = levelPairs.at(size_t(s.level));

        // A NaN softness fails the comparison and blurs by one pixel too.
        const double h = s.softness > 1.0 ? s.softness : 1.0;
        const GLint steps = GLint(std::max(std::ceil(h * rs.resolutionScale), 1.0));

        mask.bindTAO(0);
        pair.BindFBO(0, true);
        blurW.Use();
        SetUniform(blurW, "xform", identity);
        SetUniform(blurW, "opacityF", float(s.opacity));
        SetUniform(blurW, "steps", steps);
        SetUniform(blurW, "stride", float((1.0 / p->width) * (h / steps)));
        SetUniform(blurW, "scaleW", float(level.scaledWidth) / float(level0.scaledWidth));
        SetUniform(blurW, "scaleH", float(level.scaledHeight) / float(level0.scaledHeight));
        DrawQuad();

        pair.BindFBO(1, true);
        pair.bindTAO(0);
        blurH.Use();
        SetUniform(blurH, "steps", steps);
        SetUniform(blurH, "stride", float((1.0 / level.height) * (h / steps)));
        SetUniform(blurH, "xform", identity);
        DrawQuad();

        // The same placement as a Normal sample of this level.
        accumulate.Use();
        SetAccumulateTransform(rs, i, s.level);
        accumulation.BindFBO(0, i == 0);
        pair.bindTAO(1);
        DrawQuad();
    }

    for (Framebuffer &pair : levelPairs) pair.Release();
    mask.Release();
    glFinish();

    // The shadow image: the shadow colour with the coverage as alpha.
    VH_EffectWorld shadow(inData, *out);
    shadow.width = out->width;
    shadow.height = out->height;
    PF_Err e = shadow.Init();
    if (e == PF_Err_NONE)
        e = accumulation.Download(inData, &suites, &rs.colourFloat, &rs.colour8, &shadow.world);

    if (e == PF_Err_NONE && tex) {
        const double strength = std::floor(rs.textureStrength * 255.0);
        rs.textureMode.opacity = A_u_char(std::clamp(strength, 0.0, 255.0));
        rs.textureMode.rgb_only = true;
        const PF_Rect texRect{0, 0, std::min(tex->width, p->width), std::min(tex->height, p->height)};
        e = Transfer(suites, inData, texRect, tex, rs.textureMode, tex->origin_x - out->origin_x,
                     tex->origin_y - out->origin_y, &shadow.world);
        rs.textureMode.rgb_only = false;
    }

    PF_CompositeMode mode{PF_Xfer_IN_FRONT, 0, 255, false, 0};
    const A_long inX = in->origin_x - out->origin_x;
    const A_long inY = in->origin_y - out->origin_y;
    if (e == PF_Err_NONE) e = Transfer(suites, inData, out->extent_hint, in, mode, inX, inY, out);
    if (e == PF_Err_NONE) {
        if (rs.bitDepth == 8) {
            e = suites.Get<PF_Iterate8Suite1>()->iterate(inData, 0, out->height, out, nullptr, nullptr,
                                                          &SetAlphaOpaque8, out);
        } else {
            e = suites.Get<PF_iterateFloatSuite1>()->iterate(inData, 0, out->height, out, nullptr,
                                                              nullptr, &SetAlphaOpaqueFloat, out);
        }
    }
    if (e == PF_Err_NONE) {
        mode.xfer = ShadowBlendTransferMode(rs.blendMode);
        e = Transfer(suites, inData, out->extent_hint, &shadow.world, mode, 0, 0, out);
    }
    if (e == PF_Err_NONE) {
        // The layer's alpha over the whole output: the padded image holds the layer at its
        // place and nothing around it, so the border beyond the layer's rectangle, made
        // opaque above, becomes transparent again.
        mode.xfer = PF_Xfer_MULTIPLY_ALPHA;
        e = Transfer(suites, inData, out->extent_hint, p, mode, 0, 0, out);
    }
    return e;
}
