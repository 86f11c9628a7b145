#include "NormalShadow.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "DrawBox.h"
#include "framebuffer/Framebuffer.h"
#include "ThreadGLResources.h"

namespace {

const GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Program &ProgramOf(ProgramSlot slot) { return tlsGLResources->programs[slot]; }

// Where a sample's copy of its level lands on the output, in clip space: scale (sx, sy) and
// translation (tx, ty) of the screen quad.
struct AccumulatePlacement {
    float tx, ty, sx, sy;
};

AccumulatePlacement PlaceAccumulation(const RenderState &state, A_long sample, A_long level) {
    const SamplePlan &plan = state.samplePlans[size_t(sample)];
    const LevelPlan &lp = state.levelPlans[size_t(level)];
    const PF_EffectWorld &out = *state.outputWorld;
    const double toClipX = 2.0 / out.width, toClipY = 2.0 / out.height;
    return AccumulatePlacement{
        static_cast<float>((plan.offsetX + state.shadowOffsetX + state.preRender.shiftX) * toClipX),
        static_cast<float>((plan.offsetY + state.shadowOffsetY + state.preRender.shiftY) * toClipY),
        float(lp.width) / float(out.width), float(lp.height) / float(out.height)};
}

}  // namespace

void SetBlurUniforms(RenderState &state, A_long sample, A_long level, GLuint program) {
    const SamplePlan &plan = state.samplePlans[size_t(sample)];
    const LevelPlan &lp = state.levelPlans[size_t(level)];
    const PF_FpLong s = plan.softness;
    // At least one pixel of blur; a NaN softness counts as none.
    state.sampleBlur = static_cast<PF_FpShort>(s > 1.0 ? s : 1.0);
    const double b = state.sampleBlur;
    state.blurSteps = static_cast<A_long>(std::max(std::ceil(b * state.resolutionScale), 1.0));
    state.blurStride = static_cast<PF_FpShort>(b / state.blurSteps);
    state.blurStride = static_cast<PF_FpShort>((1.0 / state.inputWorld->width) * double(state.blurStride));

    glUniform1f(glGetUniformLocation(program, "opacityF"), static_cast<GLfloat>(plan.opacity));
    glUniformMatrix4fv(glGetUniformLocation(program, "xform"), 1, GL_TRUE, kIdentity);
    glUniform1i(glGetUniformLocation(program, "steps"), state.blurSteps);
    glUniform1f(glGetUniformLocation(program, "stride"), state.blurStride);
    glUniform1f(glGetUniformLocation(program, "scaleW"), float(lp.width) / float(state.inputWorld->width));
    glUniform1f(glGetUniformLocation(program, "scaleH"), float(lp.height) / float(state.inputWorld->height));
}

void SetVerticalBlurUniforms(RenderState &state, A_long level, GLuint program) {
    const LevelPlan &lp = state.levelPlans[size_t(level)];
    state.blurStride = static_cast<PF_FpShort>(double(state.sampleBlur) / state.blurSteps);
    state.blurStride = static_cast<PF_FpShort>((1.0 / lp.height) * double(state.blurStride));
    glUniform1i(glGetUniformLocation(program, "steps"), state.blurSteps);
    glUniform1f(glGetUniformLocation(program, "stride"), state.blurStride);
    glUniformMatrix4fv(glGetUniformLocation(program, "xform"), 1, GL_TRUE, kIdentity);
}

void SetAccumulateTransform(RenderState &state, A_long sample, A_long level) {
    const AccumulatePlacement p = PlaceAccumulation(state, sample, level);
    const glm::mat4 t = glm::translate(glm::mat4(1.0f), glm::vec3(p.tx, p.ty, 0.0f));
    const glm::mat4 m = glm::scale(t, glm::vec3(p.sx, p.sy, 1.0f));  // T x S
    // GLM is column-major: the translation sits in floats 12 and 13, as the transposed
    // upload and the vertex shader's row-vector product expect.
    const GLuint program = ProgramOf(AccumulateProgram).Get();
    glUniformMatrix4fv(glGetUniformLocation(program, "xform"), 1, GL_TRUE, glm::value_ptr(m));
}

PF_Err RenderNormalShadow(RenderState &state, HostSuiteSet &suites, PF_InData *inData, PF_OutData *) {
    PF_Err result = PF_Err_NONE;
    {
        // Declared in the reverse of their destruction order: the levels go first, the
        // source last.
        Framebuffer source;
        Framebuffer accumulation;
        std::vector<Framebuffer> levels;

        const PF_Err upload = source.InitWorld(state.inputWorld, state);
        // Every level is made even after a failed upload.
        levels.resize(size_t(std::max<A_long>(state.levels, 0)));
        for (size_t j = 0; j < levels.size(); ++j) {
            const LevelPlan &lp = state.levelPlans.at(j);  // a broken plan is internal damage
            if (!levels[j].Init(lp.scaledWidth, lp.scaledHeight, 2, state.bitDepth)) state.levelInitFailed = 1;
        }
        if (upload != PF_Err_NONE || !source.initialised || state.levelInitFailed) return PF_Err_OUT_OF_MEMORY;

        if (!accumulation.Init(state.outputWorld->width, state.outputWorld->height, 1, state.bitDepth))
            return PF_Err_OUT_OF_MEMORY;

        glBindVertexArray(tlsGLResources->quadVAO);
        glEnable(GL_BLEND);
        // Screen into the accumulation: src + dst - src * dst. The blur targets are cleared
        // before each draw, so there it writes the blurred value as it is.
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);

        // Each draw is bounded by what its texture holds: the layer's alpha, then the blurs.
        const DrawBox content =
            DrawBox::FullDrawsRequested() ? DrawBox::Whole() : DrawBox::Content(source.contentBounds);
        const PF_EffectWorld &in = *state.inputWorld, &out = *state.outputWorld;

        Program &blurW = ProgramOf(BlurWProgram);
        Program &blurH = ProgramOf(BlurHProgram);
        Program &accumulate = ProgramOf(AccumulateProgram);
        for (A_long i = 0; i < state.samples; ++i) {
            const A_long l = state.samplePlans.at(size_t(i)).level;
            if (l < 0 || size_t(l) >= levels.size()) return PF_Err_INTERNAL_STRUCT_DAMAGED;  // a broken plan
            Framebuffer &pair = levels[size_t(l)];

            const LevelPlan &lp = state.levelPlans[size_t(l)];
            const A_long w = lp.scaledWidth, h = lp.scaledHeight;

            pair.BindFBO(0, true);
            source.bindTAO(0);
            blurW.Use();
            SetBlurUniforms(state, i, l, blurW.Get());
            const DrawBox across = content.Through(
                DrawBox::FullTarget(w, float(lp.width) / float(in.width), in.width, state.blurSteps,
                                    state.blurStride, false),
                DrawBox::FullTarget(h, float(lp.height) / float(in.height), in.height, 0, 0.0, false), w, h);
            across.Draw();

            pair.BindFBO(1, true);
            pair.bindTAO(0);
            blurH.Use();
            SetVerticalBlurUniforms(state, l, blurH.Get());
            const DrawBox down = across.Through(DrawBox::FullTarget(w, 1.0, w, 0, 0.0, true),
                                                DrawBox::FullTarget(h, 1.0, h, state.blurSteps, state.blurStride, true),
                                                w, h);
            down.Draw();

            accumulate.Use();
            SetAccumulateTransform(state, i, l);
            accumulation.BindFBO(0, i == 0);
            pair.bindTAO(1);
            const AccumulatePlacement p = PlaceAccumulation(state, i, l);
            down.Through(DrawBox::PlacedQuad(p.tx - p.sx, p.tx + p.sx, out.width, w, true),
                         DrawBox::PlacedQuad(p.ty - p.sy, p.ty + p.sy, out.height, h, true), out.width, out.height)
                .Draw();
        }

        glFinish();
        result = accumulation.Download(inData, &suites, &state.colourFloat, &state.colour8, state.outputWorld);
    }
    return result;
}
