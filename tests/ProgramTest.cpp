// Programs and shader sources, compiled and drawn on llvmpipe.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "DebugLog.h"
#include "GLTestFixture.h"
#include "Program.h"
#include "ThreadGLResources.h"
#include "framebuffer/Framebuffer.h"

namespace {

constexpr float kTolerance = 2.f / 65535.f + 1e-5f;  // the 16-bit targets' step, and float noise
const GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

using Uniforms = std::function<void(GLuint program)>;

// Both helpers write to the program in use, whatever `program` says, so that program must be
// current. GL ignores a name the linker dropped or never saw, because its location is -1; a
// misspelt uniform shows up only as a wrong pixel.
void SetFloat(GLuint program, const char *name, float v) { glUniform1f(glGetUniformLocation(program, name), v); }
void SetInt(GLuint program, const char *name, int v) { glUniform1i(glGetUniformLocation(program, name), v); }

// Draws `vao` with `program` from `source` (on unit 0) into a new cleared width x height
// target and reads it back.
std::vector<float> Draw(Program &program, GLuint source, int width, int height, GLuint vao,
                        const Uniforms &uniforms = {}) {
    // The target is local, so the pixels have to be read back before the function returns. Pixels
    // the quad does not cover keep the cleared value, which the scaled quad's test relies on.
    Framebuffer target;
    EXPECT_TRUE(target.Init(width, height, 1, 32));
    target.BindFBO(0, true);
    // No sampler uniform is set in these tests; a sampler nobody assigns reads unit 0.
    glBindTexture(GL_TEXTURE_2D, source);
    program.Use();
    // A mat4 uniform starts out as zeros, which would collapse the quad to nothing. The identity
    // equals its own transpose, so the GL_TRUE has no effect on it.
    glUniformMatrix4fv(glGetUniformLocation(program.Get(), "xform"), 1, GL_TRUE, kIdentity);
    // Runs after Use(), since glUniform calls act on the current program.
    if (uniforms) uniforms(program.Get());
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);
    return gltest::ReadRed(width, height);
}

// The Gaussian the blurs compute, on the CPU, with samples outside the image reading 0.
float ReferenceBlur(const std::vector<float> &row, int x, int steps, float opacity) {
    float sum = 0.f, weights = 0.f;
    for (int i = -steps; i <= steps; ++i) {
        // Needs steps of at least 1, as 0 would divide zero by zero. The offset is scaled to
        // -1..1, so the outermost weight is exp(-0.5 / 0.06), about 0.00024, for any number of
        // steps.
        const float t = float(i) / float(steps);
        const float w = std::exp(-0.5f * t * t / 0.06f);
        const int xi = x + i;
        // A sample outside adds nothing to the sum, yet its weight still counts below, so the
        // result darkens towards the border. In a row of ones with steps = 3, x = 0 gets 1.421 /
        // 1.842, about 0.77.
        sum += w * ((xi >= 0 && xi < int(row.size())) ? row[size_t(xi)] : 0.f);
        weights += w;
    }
    return sum / weights * opacity;
}

class ProgramTest : public ::testing::Test {
protected:
    // Drops messages left by an earlier test, because the tests here compare positions and counts
    // of logged lines.
    void SetUp() override { tbwin32::TakeDebuggerOutput(); }
};

}  // namespace

TEST_F(ProgramTest, BadFragmentSourceLogsBothBlocksAndKeepsItsProgramObject) {
    // The body is a lambda, so a failing ASSERT leaves the lambda and not the test function around
    // it.
    gltest::OnRenderThread([] {
        DebugLogScope log;
        Program program;
        // The undeclared name `nope` breaks the fragment shader alone; the vertex shader still
        // compiles.
        EXPECT_FALSE(program.LoadSource(QuadVertexShader, "#version 150\nout float FragColour;\nvoid main() { nope; }\n"));
        EXPECT_FALSE(program.initialised);
        EXPECT_NE(program.id, 0u);
        EXPECT_TRUE(glIsProgram(program.id));

        const std::vector<std::string> lines = tbwin32::TakeDebuggerOutput();
        // Finds the first line that is exactly this text and its newline, or -1. Positions rather
        // than mere presence let the checks below prove the order of the messages.
        auto at = [&](const std::string &text) {
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i] == text + "\n") return int(i);
            return -1;
        };
        const int fragment = at("ERROR::SHADER::FRAGMENT::COMPILATION_FAILED");
        const int link = at("ERROR::SHADER::PROGRAM::LINKING_FAILED");
        const int generated = at("SHADER::PROGRAM::GENERATED");
        EXPECT_EQ(at("ERROR::SHADER::VERTEX::COMPILATION_FAILED"), -1);
        // Stops here if the line is absent: with -1 the comparison that follows would be far too
        // easy to meet.
        ASSERT_GE(fragment, 0);
        // Each error block carries the driver's log after its line.
        EXPECT_GT(link, fragment + 1);
        EXPECT_GT(generated, link + 1);
        // The GENERATED line comes last even though the program failed, so it marks the end of an
        // attempt and not a success.
        EXPECT_EQ(generated, int(lines.size()) - 1);

        // Uninitialised: Use leaves the current program in use, Get answers 0; both warn.
        Program good;
        ASSERT_TRUE(good.LoadSource(QuadVertexShader, AccumulateFragmentShader));
        // Makes another program current first, so that a Use() that wrongly switched programs
        // would be noticed.
        good.Use();
        // Clears what loading `good` logged, as the comparison below expects the two warnings and
        // nothing else.
        tbwin32::TakeDebuggerOutput();
        program.Use();
        EXPECT_EQ(gltest::Integer(GL_CURRENT_PROGRAM), GLint(good.id));
        EXPECT_EQ(program.Get(), 0u);
        EXPECT_EQ(tbwin32::TakeDebuggerOutput(),
                  (std::vector<std::string>{"Warning: called Use() on uninitialised Program\n",
                                            "Warning: called Get() on uninitialised Program\n"}));
        // GL merely marks a program for deletion while it is current, and glIsProgram goes on
        // answering true for it until then.
        glUseProgram(0);

        // Saved because Release() sets the field to 0, and the old name is needed to ask GL
        // whether the object is gone.
        const GLuint id = program.id;
        program.Release();
        EXPECT_EQ(program.id, 0u);
        EXPECT_FALSE(glIsProgram(id));
        program.Release();  // a second release does nothing
        Program never;
        never.Release();
        EXPECT_EQ(never.id, 0u);
    });
}

TEST_F(ProgramTest, QuadInputsAndOutputKeepTheirLocationsWhateverTheDeclarationOrder) {
    gltest::OnRenderThread([] {
        DebugLogScope log;
        // Left to itself the linker may number the inputs in another order than the quad's.
        const char *reversed = "#version 150\nin vec2 geoUVs;\nin vec3 geoPos;\nuniform mat4 xform;\n"
                               "out vec2 out_uvs;\nvoid main() { gl_Position = vec4(geoPos, 1.0) * xform; "
                               "out_uvs = geoUVs; }\n";
        Program program;
        ASSERT_TRUE(program.LoadSource(reversed, AccumulateFragmentShader));
        // The quad's vertex data reaches the shader by attribute number, so geoPos has to be 0 and
        // geoUVs 1 although geoUVs is declared first. Swapped numbers would feed texture
        // coordinates in as positions.
        EXPECT_EQ(glGetAttribLocation(program.id, "geoPos"), 0);
        EXPECT_EQ(glGetAttribLocation(program.id, "geoUVs"), 1);
        EXPECT_EQ(glGetFragDataLocation(program.id, "FragColour"), 0);
    });
}

TEST_F(ProgramTest, OneBadSourceFailsTheBuildAndTheOtherFourDraw) {
    gltest::OnRenderThread([] {
        DebugLogScope log;
        // A copy, so that the shared table keeps its good source for the other tests.
        ProgramSourceTable sources = kProgramFragmentSources;
        sources[BlurHProgram] = "#version 150\nthis is not glsl\n";
        ProgramSet programs;
        EXPECT_FALSE(BuildShaderPrograms(programs, sources));
        // Five lines for five slots, the broken one included: the build goes on after a failure
        // instead of stopping at it.
        EXPECT_EQ(gltest::LinesWith(tbwin32::TakeDebuggerOutput(), "SHADER::PROGRAM::GENERATED").size(), 5u);
        EXPECT_FALSE(programs[BlurHProgram].initialised);

        GLuint vao = 0, vbo = 0;
        CreateQuad(vao, vbo);
        const int w = 6, h = 4;
        const GLuint source = gltest::MakeRedTexture(w, h, std::vector<float>(size_t(w * h), 0.25f));
        struct Case {
            ProgramSlot slot;
            Uniforms uniforms;
            float expected;  // away from the border
        };
        // Expected values for a texture of 0.25 throughout: the mask gives (1 - 0.25) * 0.8 = 0.6,
        // the blur of a flat area 0.25 * 0.8 = 0.2, and the two accumulating programs pass 0.25
        // through.
        const Case cases[] = {
            {MaskProgram, [](GLuint p) { SetFloat(p, "opacityF", 0.8f); SetFloat(p, "scaleW", 1); SetFloat(p, "scaleH", 1); }, 0.6f},
            {BlurWProgram, [w](GLuint p) {
                 // The stride is in texture coordinates: 1 / w moves by one texel.
                 SetInt(p, "steps", 1); SetFloat(p, "stride", 1.f / w); SetFloat(p, "opacityF", 0.8f);
                 SetFloat(p, "scaleW", 1); SetFloat(p, "scaleH", 1); }, 0.2f},
            {AccumulateProgram, {}, 0.25f},
            {RadialAccumulateProgram, {}, 0.25f},
        };
        for (const Case &c : cases) {
            ASSERT_TRUE(programs[c.slot].initialised) << c.slot;
            const std::vector<float> out = Draw(programs[c.slot], source, w, h, vao, c.uniforms);
            // Pixel (2, 2) of the 6 x 4 target has a neighbour on every side, so the blur with
            // steps = 1 does not reach the zeros outside the image.
            EXPECT_NEAR(out[size_t(2 + 2 * w)], c.expected, kTolerance) << "slot " << c.slot;
        }
        glDeleteTextures(1, &source);
        DeleteQuad(vao, vbo);
        for (Program &p : programs) p.Release();
    });
}

TEST_F(ProgramTest, BlursFollowTheGaussianOfTheirSteps) {
    gltest::OnRenderThread([] {
        DebugLogScope log;
        ProgramSet programs;
        ASSERT_TRUE(BuildShaderPrograms(programs));
        GLuint vao = 0, vbo = 0;
        CreateQuad(vao, vbo);
        // Alternating columns make the outer weights visible: 0.06 and 0.09 differ here.
        const int w = 12, h = 3;
        // Even columns hold 0, 0.1 and 0.2 in rows 0 to 2, so a result taken from the wrong row
        // differs as well.
        std::vector<float> values(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) values[size_t(x + y * w)] = (x % 2) ? 1.f : 0.1f * float(y);
        const GLuint source = gltest::MakeRedTexture(w, h, values);

        // A blur takes 2 * steps + 1 samples, so this covers three and seven.
        for (int steps : {1, 3}) {
            const float opacity = 0.7f;
            const std::vector<float> out = Draw(programs[BlurWProgram], source, w, h, vao, [&](GLuint p) {
                SetInt(p, "steps", steps);
                SetFloat(p, "stride", 1.f / w);
                SetFloat(p, "opacityF", opacity);
                SetFloat(p, "scaleW", 1);
                SetFloat(p, "scaleH", 1);
            });
            for (int y = 0; y < h; ++y) {
                const std::vector<float> row(values.begin() + y * w, values.begin() + (y + 1) * w);
                // Border columns are compared too. With steps = 3 the first and last three reach
                // past the edge, which agrees with the reference only while the texture reads 0
                // there.
                for (int x = 0; x < w; ++x)
                    EXPECT_NEAR(out[size_t(x + y * w)], ReferenceBlur(row, x, steps, opacity), kTolerance)
                        << "steps " << steps << " at " << x << "," << y;
            }
            // Checks the result without ReferenceBlur, so a mistake shared by shader and reference
            // would still show. Each neighbour weighs about 0.00024, which shifts a pixel by some
            // 0.0003 at most, within the 1e-3 allowed.
            if (steps == 1) {
                // Three taps: nearly a copy, times opacityF.
                for (int x = 0; x < w; ++x) EXPECT_NEAR(out[size_t(x + w)], values[size_t(x + w)] * opacity, 1e-3f);
            }
        }

        // The vertical blur: the same weights down a column, no opacity.
        std::vector<float> column(size_t(3 * 10));
        // Rows alternate and the three columns are alike, so a blur that ran along x by mistake
        // would leave the middle column unmixed.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 3; ++x) column[size_t(x + y * 3)] = (y % 2) ? 1.f : 0.f;
        const GLuint tall = gltest::MakeRedTexture(3, 10, column);
        // The stride is now a fraction of the height, 1 / 10 for one texel down.
        const std::vector<float> out = Draw(programs[BlurHProgram], tall, 3, 10, vao, [](GLuint p) {
            SetInt(p, "steps", 2);
            SetFloat(p, "stride", 1.f / 10);
        });
        std::vector<float> down(10);
        // The middle column is the one compared, with an opacity of 1 because this program is
        // given none.
        for (int y = 0; y < 10; ++y) down[size_t(y)] = column[size_t(1 + y * 3)];
        for (int y = 0; y < 10; ++y) EXPECT_NEAR(out[size_t(1 + y * 3)], ReferenceBlur(down, y, 2, 1.f), kTolerance) << y;

        glDeleteTextures(1, &source);
        glDeleteTextures(1, &tall);
        DeleteQuad(vao, vbo);
        for (Program &p : programs) p.Release();
    });
}

TEST_F(ProgramTest, MaskInvertsCoverageAndScalesAboutTheCentre) {
    gltest::OnRenderThread([] {
        DebugLogScope log;
        Program mask;
        ASSERT_TRUE(mask.LoadSource(QuadVertexShader, MaskFragmentShader));
        GLuint vao = 0, vbo = 0;
        CreateQuad(vao, vbo);
        // Opaque in the middle half of the columns, transparent in the outer quarters.
        const int w = 8, h = 2;
        std::vector<float> values(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) values[size_t(x + y * w)] = (x >= 2 && x < 6) ? 1.f : 0.f;
        // Nearest texels, so that each pixel shows which texel its scaled coordinate reads.
        const GLuint source = gltest::MakeRedTexture(w, h, values, GL_NEAREST);
        // Only the horizontal scale varies between the two draws; the vertical one stays at 1.
        auto draw = [&](float scaleW) {
            return Draw(mask, source, w, h, vao, [&](GLuint p) {
                SetFloat(p, "opacityF", 0.75f);
                SetFloat(p, "scaleW", scaleW);
                SetFloat(p, "scaleH", 1.f);
            });
        };
        const std::vector<float> plain = draw(1.f);
        EXPECT_NEAR(plain[0], 0.75f, kTolerance);  // transparent maps to opacityF
        EXPECT_NEAR(plain[3], 0.f, kTolerance);    // opaque maps to 0
        EXPECT_NEAR(plain[7], 0.75f, kTolerance);
        // Half scale about the centre reads only the middle half: opaque everywhere.
        const std::vector<float> halved = draw(0.5f);
        // Pixel 0 has its centre at u = 0.0625, which becomes 0.5 + (0.0625 - 0.5) * 0.5 = 0.28125
        // and falls in texel 2. Pixel 7 ends up in texel 5 likewise, so the eight pixels read
        // texels 2 to 5, the opaque ones.
        for (int x = 0; x < w; ++x) EXPECT_NEAR(halved[size_t(x)], 0.f, kTolerance) << x;
        glDeleteTextures(1, &source);
        DeleteQuad(vao, vbo);
    });
}

TEST_F(ProgramTest, ScreenQuadCoversTheTargetAndTheScaledQuadItsPart) {
    gltest::OnRenderThread([] {
        DebugLogScope log;
        Program copy;
        ASSERT_TRUE(copy.LoadSource(QuadVertexShader, AccumulateFragmentShader));
        const int w = 8, h = 6;
        std::vector<float> values(size_t(w * h));
        // Values run from 1/48 to 1 without a repeat. Neighbours differ by about 0.02, far above
        // the tolerance, so a flip, a shift or a transposition cannot go unnoticed.
        for (int i = 0; i < w * h; ++i) values[size_t(i)] = float(i + 1) / float(w * h);
        const GLuint source = gltest::MakeRedTexture(w, h, values);

        // The screen quad with the identity: every pixel, texel (x, y) to pixel (x, y).
        GLuint vao = 0, vbo = 0;
        CreateQuad(vao, vbo);
        const std::vector<float> whole = Draw(copy, source, w, h, vao);
        for (int i = 0; i < w * h; ++i) EXPECT_NEAR(whole[size_t(i)], values[size_t(i)], kTolerance) << i;
        // Has to come before the next quad is created, as the same two variables then receive new
        // names and the old ones would be lost.
        DeleteQuad(vao, vbo);
        // The scaled quad at a = b = 1 carries the texture the same way round: u along x,
        // v along y, not transposed.
        CreateScaledQuad(vao, vbo, 1.f, 1.f);
        const std::vector<float> scaled = Draw(copy, source, w, h, vao);
        for (int i = 0; i < w * h; ++i) EXPECT_NEAR(scaled[size_t(i)], values[size_t(i)], kTolerance) << i;
        DeleteQuad(vao, vbo);

        // One texel of 1, clamped at the edge, reads 1 at any coordinate. A drawn pixel then tells
        // whether the quad covered it and nothing about the texture mapping.
        const GLuint ones = gltest::MakeRedTexture(1, 1, {1.f}, GL_NEAREST, GL_CLAMP_TO_EDGE);
        struct Case {
            float a, b;
            // The pixels covered, counted from pixel (0, 0): a * 8 columns and b * 6 rows, so a =
            // b = 0.5 gives 4 and 3. The quad shrinks towards that corner, not towards the centre.
            int columns, rows;
        };
        for (const Case &c : {Case{0.5f, 1.f, 4, 6}, Case{1.f, 1.f, 8, 6}, Case{0.5f, 0.5f, 4, 3}}) {
            GLuint svao = 0, svbo = 0;
            CreateScaledQuad(svao, svbo, c.a, c.b);
            const std::vector<float> part = Draw(copy, ones, w, h, svao);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_NEAR(part[size_t(x + y * w)], (x < c.columns && y < c.rows) ? 1.f : 0.f, kTolerance)
                        << "a " << c.a << " b " << c.b << " at " << x << "," << y;
            DeleteQuad(svao, svbo);
        }
        DeleteQuad(0, 0);  // nothing to delete
        glDeleteTextures(1, &source);
        glDeleteTextures(1, &ones);
    });
}

// Whatever the outcome, the program keeps no shader: both are detached and deleted once
// linked. A link that fails on its own (both shaders compiled) leaves the program failed.
TEST_F(ProgramTest, ShadersGoAfterLinkingAndALinkFailureAloneFailsTheProgram) {
    // Compiles, but has no main: only the link fails.
    const char *unmatched = "#version 150\nout float FragColour;\nvoid helper() { FragColour = 1.0; }\n";
    struct Case {
        const char *why;
        const char *fragment;
        bool initialised;
        std::vector<std::string> errors;  // the error lines, in order
    };
    // Where the compilation succeeds, a bad link logs its own error alone; a fragment shader that
    // fails to compile logs two, as the first test shows.
    const Case cases[] = {
        {"linked", AccumulateFragmentShader, true, {}},
        {"link fails alone", unmatched, false, {"ERROR::SHADER::PROGRAM::LINKING_FAILED\n"}},
    };
    gltest::OnRenderThread([&] {
        DebugLogScope log;
        for (const Case &c : cases) {
            Program program;
            EXPECT_EQ(program.LoadSource(QuadVertexShader, c.fragment), c.initialised) << c.why;
            EXPECT_EQ(program.initialised, c.initialised) << c.why;
            ASSERT_NE(program.id, 0u) << c.why;
            // Starts at -1 so that a query that writes nothing is not mistaken for zero shaders.
            GLint attached = -1;
            glGetProgramiv(program.id, GL_ATTACHED_SHADERS, &attached);
            EXPECT_EQ(attached, 0) << c.why;
            // Needs both steps: a deleted shader lives on while it is attached, and a detached one
            // until it is deleted.
            EXPECT_EQ(gltest::LiveShaders(), 0) << c.why;
            EXPECT_EQ(gltest::LinesWith(tbwin32::TakeDebuggerOutput(), "ERROR::"), c.errors) << c.why;
        }
    });
}
