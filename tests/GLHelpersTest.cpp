// The GL helper library on real OpenGL: resources (textures, render targets, buffers,
// uploads and read-backs) and draw-call records with named uniforms and attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "DebugLog.h"
#include "GLContext.h"
#include "GLTestFixture.h"
#include "ShaderFiles.h"
#include "helpers/DrawCall.h"
#include "helpers/GLDraw.h"
#include "helpers/GLResources.h"
#include "win32/DebuggerOutput.h"

namespace {

// One step of an 8-bit channel, about 0.0039. The comparisons using it read 32-bit float targets,
// so it leaves room for rounding in interpolation and sampling rather than for 8-bit storage.
constexpr float kTolerance = 1.0f / 255.0f;

// Each test on a context of its own, its debug-log lines captured, its objects deleted.
class GLHelpers : public gltest::ContextTest {
protected:
    // GL deletions need a current context, so the objects of the test go before the base class
    // tears down.
    void TearDown() override {
        for (GLRenderTarget &target : targets) {
            // A target whose framebuffer could not be completed is skipped by DeleteRenderTarget,
            // which leaves its texture alive; the DeleteTexture that follows frees it. For a
            // complete target the first call has already zeroed the texture's name, and the second
            // does nothing.
            DeleteRenderTarget(&target);
            DeleteTexture(target.colour);
        }
        for (GLuint &program : programs) DeleteGLProgram(&program);
        gltest::ContextTest::TearDown();
    }

    // Taking the lines also empties the capture, so each call returns what was written since the
    // one before. Tests rely on this to check one step at a time.
    static std::vector<std::string> Lines() { return tbwin32::TakeDebuggerOutput(); }
    // Compares whole lines, the trailing newline included; a line that merely contains the text
    // does not count.
    static bool HasLine(const std::vector<std::string> &lines, const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The fixture owns the result and deletes it in TearDown. A test that calls CreateRenderTarget
    // itself must do its own deleting. The float format is the default because ReadFloats asks for
    // 32-bit channels.
    GLRenderTarget &Target(int width, int height, GLenum format = GL_RGBA32F) {
        targets.push_back(CreateRenderTarget(width, height, format));
        return targets.back();
    }

    // Hands the builder pairs of stage and source pointer, closed by a 0. The pointers are widened
    // to 64-bit integers so that they fit in one array with the stage names. The version line is
    // passed separately, which is why the sources given to this method carry none.
    GLuint Program(const char *vertex, const char *fragment) {
        const std::uint64_t list[] = {GL_VERTEX_SHADER, reinterpret_cast<std::uint64_t>(vertex), GL_FRAGMENT_SHADER,
                                      reinterpret_cast<std::uint64_t>(fragment), 0};
        programs.push_back(BuildProgramFromList(list, "#version 150\n"));
        return programs.back();
    }

    // Returns rows without padding, four floats a pixel. A row is width * 16 bytes: a target 6
    // pixels wide has rows of 96 bytes, or 24 floats.
    static std::vector<float> ReadFloats(const GLRenderTarget &target) {
        // Filled with -1, a value these tests never draw, so a read that writes nothing cannot
        // pass for a black image.
        std::vector<float> pixels(static_cast<size_t>(target.colour.width * target.colour.height * 4), -1.0f);
        ReadRenderTargetRGBA(target, pixels.data(), target.colour.width, target.colour.height,
                             target.colour.width * 16, 32, GL_COLOR_ATTACHMENT0);
        return pixels;
    }

    // For states of a single integer only: glGetIntegerv writes as many values as the state has,
    // so asking for a viewport here would overrun the variable. The -1 keeps a failed query from
    // looking like "nothing bound".
    static GLint Bound(GLenum what) {
        GLint value = -1;
        glGetIntegerv(what, &value);
        return value;
    }

    // Counts buffers by trying the names 1 to 255, as GL has no query for the total. Only the
    // difference between two counts means anything. A name generated but never bound is not yet a
    // buffer and is not counted.
    static int LiveBuffers() {
        int live = 0;
        for (GLuint name = 1; name < 256; ++name) live += glIsBuffer(name) ? 1 : 0;
        return live;
    }

    DebugLogScope scope;
    std::deque<GLRenderTarget> targets;  // references stay valid as it grows
    std::vector<GLuint> programs;
};

// Positions pass through untransformed, so the vertices must already be in clip space.
const char *const kQuadVertex =
    "in vec4 vertex;\n"
    "in vec2 tex;\n"
    "out vec2 uv;\n"
    "void main() { uv = tex; gl_Position = vertex; }\n";
// Differs from kQuadVertex only in the name of the coordinate input, so that both names can be
// tested with the same fragment shader.
const char *const kTexCoordInVertex =
    "in vec4 vertex;\n"
    "in vec2 texCoordIn;\n"
    "out vec2 uv;\n"
    "void main() { uv = texCoordIn; gl_Position = vertex; }\n";
// Does not read uv, so in a program built with kQuadVertex the linker is free to drop the "tex"
// input.
const char *const kColourFragment =
    "uniform vec4 colour;\n"
    "out vec4 FragColour;\n"
    "void main() { FragColour = colour; }\n";
// Writes the coordinates as red and green, which lets a test read them back as pixel values.
const char *const kUVFragment =
    "in vec2 uv;\n"
    "out vec4 FragColour;\n"
    "void main() { FragColour = vec4(uv, 0.0, 1.0); }\n";

// ---- resources -------------------------------------------------------------------------

struct TargetCase {
    GLenum format;
    GLint filter;
    // Whether creating the target logs the line about an integer image.
    bool intMessage;
};

// GL treats an integer texture with linear filtering as incomplete, so GL_RGBA32I has to get
// GL_NEAREST, while the float and normalised formats get GL_LINEAR.
TEST_F(GLHelpers, RenderTargetsGetTheFilterOfTheirFormat) {
    const TargetCase cases[] = {
        {GL_RGBA32F, GL_LINEAR, false},
        {GL_RGBA32I, GL_NEAREST, true},
        {GL_RGBA8, GL_LINEAR, false},
    };
    for (const TargetCase &c : cases) {
        const GLRenderTarget &target = Target(8, 4, c.format);
        EXPECT_NE(target.framebuffer, 0u) << c.format;
        EXPECT_EQ(target.colour.width, 8);
        EXPECT_EQ(target.colour.height, 4);
        EXPECT_EQ(target.colour.internalFormat, c.format);
        EXPECT_EQ(target.colour.target, static_cast<GLenum>(GL_TEXTURE_2D));
        EXPECT_TRUE(target.colour.isTexture);
        glBindTexture(GL_TEXTURE_2D, target.colour.id);
        GLint min = 0, mag = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(min, c.filter) << c.format;
        EXPECT_EQ(mag, c.filter) << c.format;
        // Lines() is called on every pass, so the message of the integer format is gone before the
        // next format is checked.
        EXPECT_EQ(HasLine(Lines(), "Image Type is INT\n"), c.intMessage) << c.format;
        EXPECT_EQ(Bound(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(target.framebuffer)) << "left bound";
    }
}

TEST_F(GLHelpers, DepthFormatCannotBeAColourAttachment) {
    // Created directly rather than through Target(), because the test deletes the texture itself
    // and watches each step.
    GLRenderTarget target = CreateRenderTarget(4, 4, GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(target.framebuffer, 0u);
    // The rest of the test works on this texture, so it stops here if there is none. A failed
    // target still hands its texture to the caller, who has to delete it.
    ASSERT_NE(target.colour.id, 0u);
    EXPECT_TRUE(glIsTexture(target.colour.id));
    // 36054 is the status 0x8CD6 in decimal. The name and the word "Code" run together in the
    // logged text, and the comparison is exact.
    EXPECT_EQ(Lines(), std::vector<std::string>{"Framebuffer Error - GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENTCode: 36054\n"});

    const GLuint texture = target.colour.id;
    DeleteRenderTarget(&target);
    EXPECT_TRUE(glIsTexture(texture)) << "a target without framebuffer deletes nothing";
    DeleteTexture(target.colour);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(target.colour.id, 0u);
    // The name is already 0 here, so this second deletion must raise no GL error; nor may the null
    // target below.
    DeleteTexture(target.colour);
    DeleteRenderTarget(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLHelpers, DeletingATargetZeroesItsNames) {
    GLRenderTarget target = CreateRenderTarget(4, 4, GL_RGBA32F);
    // The names are copied first because DeleteRenderTarget sets the fields to 0, and the checks
    // below must ask GL about the old ones.
    const GLuint framebuffer = target.framebuffer, texture = target.colour.id;
    DeleteRenderTarget(&target);
    EXPECT_EQ(target.framebuffer, 0u);
    EXPECT_EQ(target.colour.id, 0u);
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
    DeleteRenderTarget(&target);  // a second call does nothing
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Complete and unknown statuses both give an empty string, so a caller cannot tell success from an
// unknown status by the name alone.
TEST_F(GLHelpers, StatusNamesCoverTheIncompletenessStatuses) {
    EXPECT_EQ(FramebufferStatusName(0x8219), "GL_FRAMEBUFFER_UNDEFINED");
    EXPECT_EQ(FramebufferStatusName(0x8CD7), "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT");
    EXPECT_EQ(FramebufferStatusName(0x8DA8), "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS");
    EXPECT_EQ(FramebufferStatusName(GL_FRAMEBUFFER_COMPLETE), "");
    EXPECT_EQ(FramebufferStatusName(12345), "");
}

TEST_F(GLHelpers, ReportGLErrorWritesOnlyAPendingError) {
    ReportGLError("nothing", "file.cpp", 1);
    EXPECT_TRUE(Lines().empty());
    // In the core profile, binding a framebuffer name that glGenFramebuffers never returned is an
    // invalid operation and leaves the binding as it was.
    glBindFramebuffer(GL_FRAMEBUFFER, 987654u);  // invalid operation, 0x502
    ReportGLError("binding", "file.cpp", 42);
    // One error gives two entries: the message, with the code as eight hex digits, and a lone
    // newline.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"OpenGL error 00000502, at file.cpp:42 - for binding\n", "\n"}));
    // Reporting takes the error out of GL, so it cannot be blamed on a later call.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLHelpers, BufferErrorsAreLoggedAndTheNameKept) {
    const float data[4] = {1, 2, 3, 4};
    const GLuint good = CreateBuffer(data, sizeof(data), GL_ARRAY_BUFFER, GL_STATIC_DRAW);
    EXPECT_TRUE(glIsBuffer(good));
    EXPECT_EQ(Bound(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(good)) << "left bound";
    EXPECT_TRUE(Lines().empty());

    // An unknown usage makes glBufferData fail with GL_INVALID_ENUM, 1280 or 0x500. The buffer
    // gets no storage, but its name is still returned and the caller still has to delete it.
    const GLuint bad = CreateBuffer(data, sizeof(data), GL_ARRAY_BUFFER, 0x1234);  // not a usage
    EXPECT_NE(bad, 0u);
    EXPECT_EQ(Lines(), std::vector<std::string>{" Create Buffer Error: 1280\n"});

    // Two entries naming one buffer: the second deletion is ignored by GL, and logs nothing.
    AttributeMap attributes;
    attributes.emplace("tex", AttributeBinding(good, 2, GL_FLOAT));
    attributes.emplace("texCoordIn", AttributeBinding(good, 2, GL_FLOAT));
    attributes.emplace("none", AttributeBinding(0, 2, GL_FLOAT));
    // The stride defaults to 0, which GL takes as tightly packed.
    EXPECT_EQ(attributes.at("tex").stride, 0);
    // Deletes the buffers and empties the map, so no entry is left holding a dead name. The entry
    // with buffer 0 is harmless, as GL ignores that name in a deletion.
    DeleteAttributeBuffers(attributes);
    EXPECT_TRUE(attributes.empty());
    EXPECT_FALSE(glIsBuffer(good));
    DeleteBuffer(bad);
    DeleteBuffer(0);
    EXPECT_TRUE(Lines().empty());
}

// One layout of host memory. The paddings are whole pixels, since GL counts row lengths in pixels:
// 12 bytes are three 8-bit pixels, and 32 bytes are two float pixels.
struct UploadCase {
    int bitDepth;
    int padding;  // extra bytes at the end of each host row
};

TEST_F(GLHelpers, UploadAndReadBackKeepRowsApart) {
    const int width = 5, height = 3;
    for (const UploadCase c : {UploadCase{8, 0}, UploadCase{8, 12}, UploadCase{32, 0}, UploadCase{32, 32}}) {
        const int pixelBytes = c.bitDepth == 32 ? 16 : 4;
        // With width 5, the padded 8-bit case has rows of 5 * 4 + 12 = 32 bytes, and the padded
        // float case 5 * 16 + 32 = 112.
        const int rowBytes = width * pixelBytes + c.padding;
        // The padding keeps the value 0xEE, so an upload that took padding for pixels would shift
        // the rows and show up in the comparison.
        std::vector<std::uint8_t> source(static_cast<size_t>(rowBytes * height), 0xEE);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // Every channel of every pixel gets its own value. The largest is (14 * 4 + 3)
                    // / 64 = 59/64, which stays below 1 and becomes byte 235. Steps of 1/64 are
                    // exact in a float and nearly four byte values apart, so the read-back can be
                    // compared byte for byte.
                    const float v = static_cast<float>((y * width + x) * 4 + ch) / 64.0f;
                    std::uint8_t *at = &source[static_cast<size_t>(y * rowBytes + x * pixelBytes)];
                    if (c.bitDepth == 32)
                        reinterpret_cast<float *>(at)[ch] = v;
                    else
                        at[ch] = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
                }
        const GLRenderTarget &target = Target(width, height, c.bitDepth == 32 ? GL_RGBA32F : GL_RGBA8);
        UploadTextureRGBA(target.colour.id, source.data(), static_cast<size_t>(rowBytes), c.bitDepth, width, height);
        // The row length is global unpack state: left at the padded width, it would skew the next
        // upload that expects tight rows.
        EXPECT_EQ(Bound(GL_UNPACK_ROW_LENGTH), 0);

        // The same filler as in the source, so that the padding check below can tell whether the
        // read wrote beyond the pixels of a row.
        std::vector<std::uint8_t> back(static_cast<size_t>(rowBytes * height), 0xEE);
        ReadRenderTargetRGBA(target, back.data(), width, height, rowBytes, c.bitDepth, GL_COLOR_ATTACHMENT0);
        EXPECT_EQ(Bound(GL_PACK_ROW_LENGTH), 0);
        EXPECT_EQ(Bound(GL_FRAMEBUFFER_BINDING), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width * pixelBytes; ++x) {
                const size_t i = static_cast<size_t>(y * rowBytes + x);
                EXPECT_EQ(back[i], source[i]) << "depth " << c.bitDepth << " row " << y << " byte " << x;
            }
            // Only the pixels of a row may be written; the bytes between rows belong to the
            // caller.
            for (int p = 0; p < c.padding; ++p)
                EXPECT_EQ(back[static_cast<size_t>(y * rowBytes + width * pixelBytes + p)], 0xEE) << "padding written";
        }
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(GLHelpers, SixteenBitReadBackUsesFourBytesAPixel) {
    const GLRenderTarget &target = Target(2, 1, GL_RGBA8);
    const std::uint8_t pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    // Uploaded at depth 8, since UploadTextureRGBA turns down depth 16. Only the read-back accepts
    // it.
    UploadTextureRGBA(target.colour.id, pixels, 8, 8, 2, 1);
    // The two pixels need 8 bytes at four bytes each. The bytes after them are a guard: 16 bits
    // per channel would need 16 bytes and would change back[8].
    std::uint8_t back[12];
    std::fill(std::begin(back), std::end(back), 0xEE);
    ReadRenderTargetRGBA(target, back, 2, 1, 8, 16, GL_COLOR_ATTACHMENT0);
    EXPECT_TRUE(std::equal(pixels, pixels + 8, back));
    EXPECT_EQ(back[8], 0xEE);
}

TEST_F(GLHelpers, UnsafeUploadsAndReadsAreRefused) {
    const GLRenderTarget &target = Target(4, 2, GL_RGBA8);
    // Starts from zeros, while the refused uploads carry 0xFF; the last check can then tell
    // whether either of them reached the texture.
    ClearRenderTarget(target);
    std::vector<std::uint8_t> pixels(64, 0xFF);
    UploadTextureRGBA(target.colour.id, pixels.data(), 16, 16, 4, 2);
    UploadTextureRGBA(target.colour.id, pixels.data(), 8, 8, 4, 2);  // rows of two pixels
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "UploadTextureRGBA: unsupported bit depth 16\n");
    // A search from position 0 that must match there is a prefix test; the rest of the message is
    // left open.
    EXPECT_EQ(lines[1].rfind("UploadTextureRGBA: rows of 8 bytes", 0), 0u) << lines[1];

    std::vector<std::uint8_t> back(32, 0xEE);
    // Four RGBA8 pixels need 16 bytes a row, so a stride of 8 would make rows overlap. The read
    // has to log one line and leave the memory alone.
    ReadRenderTargetRGBA(target, back.data(), 4, 2, 8, 8, GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](std::uint8_t b) { return b == 0xEE; })) << "nothing read";
    // The same read with the right stride succeeds, and its zeros also show that the two uploads
    // changed nothing.
    ReadRenderTargetRGBA(target, back.data(), 4, 2, 16, 8, GL_COLOR_ATTACHMENT0);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](std::uint8_t b) { return b == 0; })) << "texture untouched";
}

TEST_F(GLHelpers, ClearRenderTargetLeavesMaskOnAndClearColourZero) {
    const GLRenderTarget &target = Target(3, 3);
    const GLuint program = Program(kQuadVertex, kColourFragment);
    // Puts non-zero values in every channel, so that the clear has something to remove.
    DrawQuad(target, program, {{"colour", UniformValue(glm::vec4(1, 0.5f, 0.25f, 1))}}, false);
    // Red and blue are masked off and the clear colour is not zero. A clear that kept this state
    // would leave red at 1 and blue at 0.25, and set green and alpha to 0.3.
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glClearColor(0.3f, 0.3f, 0.3f, 0.3f);
    ClearRenderTarget(target);
    for (float v : ReadFloats(target)) EXPECT_EQ(v, 0.0f);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    GLfloat clear[4] = {1, 1, 1, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
    EXPECT_EQ(Bound(GL_FRAMEBUFFER_BINDING), 0);
    ClearRenderTarget(GLRenderTarget{});  // no framebuffer: nothing
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- draw calls ------------------------------------------------------------------------

TEST_F(GLHelpers, DrawQuadCoversTheTargetAndLeavesNothingBehind) {
    // Width and height differ, and so do the four channels drawn below, so swapped sizes or
    // channels cannot go unnoticed.
    const GLRenderTarget &target = Target(6, 4);
    const GLuint program = Program(kQuadVertex, kColourFragment);
    // Counted after the target and program exist, so the difference comes from the draw alone.
    const int buffersBefore = LiveBuffers();
    DrawQuad(target, program, {{"colour", UniformValue(glm::vec4(0.25f, 0.5f, 0.75f, 1.0f))}}, false);
    EXPECT_EQ(Bound(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(Bound(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(Bound(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(LiveBuffers(), buffersBefore) << "the quad's two buffers are deleted";
    const std::vector<float> pixels = ReadFloats(target);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_NEAR(pixels[i], 0.25f, kTolerance);
        EXPECT_NEAR(pixels[i + 1], 0.5f, kTolerance);
        EXPECT_NEAR(pixels[i + 2], 0.75f, kTolerance);
        EXPECT_NEAR(pixels[i + 3], 1.0f, kTolerance);
    }
    EXPECT_TRUE(Lines().empty()) << "every attribute and uniform was set";
    // The viewport is not reset along with the bindings: after the draw it has the target's size.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 6);
    EXPECT_EQ(viewport[3], 4);
}

TEST_F(GLHelpers, EitherTexCoordNameGetsTheQuadsCoordinates) {
    // A fresh target and program for each name, so the second pass cannot succeed on pixels left
    // by the first.
    for (const char *vertex : {kQuadVertex, kTexCoordInVertex}) {
        const GLRenderTarget &target = Target(4, 4);
        const GLuint program = Program(vertex, kUVFragment);
        DrawQuad(target, program, {}, false);
        const std::vector<float> pixels = ReadFloats(target);
        // Row 0 of the read-back is GL's bottom row: (0, 0) lies at its first pixel's corner.
        EXPECT_NEAR(pixels[0], 0.125f, kTolerance);
        EXPECT_NEAR(pixels[1], 0.125f, kTolerance);
        // The top right pixel, at 4 * 4 * 4 - 4 = 60. Coordinates are taken at pixel centres, so
        // on a target 4 wide the first is 0.5 / 4 = 0.125 and the last 3.5 / 4 = 0.875.
        const size_t last = pixels.size() - 4;
        EXPECT_NEAR(pixels[last], 0.875f, kTolerance);
        EXPECT_NEAR(pixels[last + 1], 0.875f, kTolerance);
        // The program has no uniforms; the coordinate name it lacks is not listed.
        EXPECT_EQ(Lines(), std::vector<std::string>{"No Active Uniforms for prog: " + std::to_string(program) + "\n"});
    }
}

TEST_F(GLHelpers, UnsetUniformsAreListedAndUnknownNamesIgnored) {
    const char *fragment =
        "uniform vec4 colour;\n"
        "uniform float gain;\n"
        "out vec4 FragColour;\n"
        "void main() { FragColour = colour * gain; }\n";
    const GLRenderTarget &target = Target(2, 2);
    const GLuint program = Program(kQuadVertex, fragment);
    DrawQuad(target, program, {{"colour", UniformValue(glm::vec4(1))}, {"notInProgram", UniformValue(1.0f)}}, false);
    // The count is logged only along with a list of unset uniforms; a call that sets them all
    // writes nothing. The unknown name "notInProgram" leaves no line.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Num Uniforms: 2\n", "The Following Uniforms are not set:\n", "gain\n"}));

    const GLuint plain = Program(kQuadVertex, "out vec4 FragColour; void main() { FragColour = vec4(1.0); }\n");
    SetUniforms(plain, {{"colour", UniformValue(glm::vec4(1))}});
    EXPECT_EQ(Lines(), std::vector<std::string>{"No Active Uniforms for prog: " + std::to_string(plain) + "\n"});
    // SetUniforms leaves its program in use, and GL puts off deleting a program for as long as it
    // is current.
    glUseProgram(0);
}

TEST_F(GLHelpers, UnlinkedProgramIsReportedAndTheCallGoesOn) {
    // Never linked, so GL refuses to use it and it has no active uniforms.
    const GLuint unlinked = glCreateProgram();
    programs.push_back(unlinked);
    SetUniforms(unlinked, {});
    const std::string name = std::to_string(unlinked);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Program Not Linked : " + name + "\n",
                                                 "No Active Uniforms for prog: " + name + "\n"}));
    // Using an unlinked program raises GL errors. How many are left does not matter here, so they
    // are drained without being checked.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(GLHelpers, EveryUniformKindReachesTheProgram) {
    // Each uniform feeds the output through one component, because the linker may drop an unused
    // one, and it would then have no location to query.
    const char *fragment =
        "uniform uint u; uniform int i; uniform ivec2 i2; uniform ivec3 i3; uniform ivec4 i4;\n"
        "uniform float f; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4; uniform mat4 m;\n"
        "out vec4 FragColour;\n"
        "void main() { FragColour = vec4(float(u) + float(i + i2.x + i3.y + i4.z) + f + f2.y + f3.z + f4.w + m[1][2]); }\n";
    const GLuint program = Program(kQuadVertex, fragment);
    glm::mat4 matrix(0.0f);
    // Each element holds column * 4 + row, so all sixteen differ and a transposed upload cannot
    // look right.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) matrix[c][r] = static_cast<float>(c * 4 + r);
    // The type of the argument picks the kind of uniform, so the literals matter: 7u is set as
    // unsigned, -3 as signed and 0.5f as float.
    const UniformMap uniforms = {
        {"u", UniformValue(7u)},
        {"i", UniformValue(-3)},
        {"i2", UniformValue(glm::ivec2(1, -2))},
        {"i3", UniformValue(glm::ivec3(3, 4, 5))},
        {"i4", UniformValue(glm::ivec4(6, 7, 8, -9))},
        {"f", UniformValue(0.5f)},
        {"f2", UniformValue(glm::vec2(1.5f, 2.5f))},
        {"f3", UniformValue(glm::vec3(3.5f, 4.5f, 5.5f))},
        {"f4", UniformValue(glm::vec4(6.5f, 7.5f, 8.5f, 9.5f))},
        {"m", UniformValue(matrix)},
    };
    SetUniforms(program, uniforms);
    EXPECT_TRUE(Lines().empty());
    auto location = [&](const char *name) { return glGetUniformLocation(program, name); };
    // Read back from the program itself rather than from a drawn sum, in which two wrong values
    // could cancel out.
    GLuint u = 0;
    glGetUniformuiv(program, location("u"), &u);
    EXPECT_EQ(u, 7u);
    GLint ints[4] = {};
    glGetUniformiv(program, location("i"), ints);
    EXPECT_EQ(ints[0], -3);
    glGetUniformiv(program, location("i2"), ints);
    EXPECT_EQ(glm::ivec2(ints[0], ints[1]), glm::ivec2(1, -2));
    glGetUniformiv(program, location("i3"), ints);
    EXPECT_EQ(glm::ivec3(ints[0], ints[1], ints[2]), glm::ivec3(3, 4, 5));
    glGetUniformiv(program, location("i4"), ints);
    EXPECT_EQ(glm::ivec4(ints[0], ints[1], ints[2], ints[3]), glm::ivec4(6, 7, 8, -9));
    GLfloat floats[16] = {};
    glGetUniformfv(program, location("f"), floats);
    EXPECT_EQ(floats[0], 0.5f);
    glGetUniformfv(program, location("f2"), floats);
    EXPECT_EQ(glm::vec2(floats[0], floats[1]), glm::vec2(1.5f, 2.5f));
    glGetUniformfv(program, location("f3"), floats);
    EXPECT_EQ(glm::vec3(floats[0], floats[1], floats[2]), glm::vec3(3.5f, 4.5f, 5.5f));
    glGetUniformfv(program, location("f4"), floats);
    EXPECT_EQ(glm::vec4(floats[0], floats[1], floats[2], floats[3]), glm::vec4(6.5f, 7.5f, 8.5f, 9.5f));
    glGetUniformfv(program, location("m"), floats);
    // Both glm and GL store columns one after another, so floats[1] is column 0, row 1, which is
    // 1. A transposed upload would put 4 there.
    EXPECT_TRUE(std::equal(floats, floats + 16, glm::value_ptr(matrix))) << "stored order, untransposed";
    EXPECT_EQ(Bound(GL_CURRENT_PROGRAM), static_cast<GLint>(program)) << "left in use";
    glUseProgram(0);
}

TEST_F(GLHelpers, TexturesGetUnitsFromZeroOnEveryCall) {
    const char *fragment =
        "uniform sampler2D first; uniform sampler2D second;\n"
        "out vec4 FragColour;\n"
        "void main() { FragColour = texture(first, vec2(0.5)) + texture(second, vec2(0.5)); }\n";
    const GLuint program = Program(kQuadVertex, fragment);
    // Copies of the texture records; the fixture's targets still own the textures and delete them.
    const GLTexture a = Target(1, 1).colour, b = Target(1, 1).colour;
    SetUniforms(program, {{"first", UniformValue::Texture2D(a.id)}, {"second", UniformValue::Texture2D(b.id)}});
    GLint unitFirst = -1, unitSecond = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "first"), &unitFirst);
    glGetUniformiv(program, glGetUniformLocation(program, "second"), &unitSecond);
    EXPECT_NE(unitFirst, unitSecond);
    // Which of the two gets unit 0 is left open. What matters is that the units are 0 and 1 and
    // that they differ.
    EXPECT_TRUE((unitFirst == 0 && unitSecond == 1) || (unitFirst == 1 && unitSecond == 0));
    // The 2D texture binding is kept per unit, so each unit has to be made active before its
    // binding is read.
    for (const auto &[unit, texture] : {std::pair{unitFirst, a.id}, std::pair{unitSecond, b.id}}) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        EXPECT_EQ(Bound(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture)) << "unit " << unit;
    }

    SetUniforms(program, {{"second", UniformValue::Texture2D(a.id)}});
    glGetUniformiv(program, glGetUniformLocation(program, "second"), &unitSecond);
    EXPECT_EQ(unitSecond, 0) << "the next call starts again at unit 0";
    // "first" still has its value from the call before, yet it is listed: the report covers what
    // this call set, not what the program holds.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Num Uniforms: 2\n", "The Following Uniforms are not set:\n", "first\n"}));
    // Back to unit 0, because glBindTexture acts on whichever unit is active.
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
}

TEST_F(GLHelpers, AttributeNamesShortLongAndBuiltIn) {
    const char *vertex =
        "in vec4 vertex;\n"
        "in vec2 ab;\n"
        "in float an_attribute_name_longer_than_31;\n"
        "out vec2 uv;\n"
        "void main() { uv = ab * an_attribute_name_longer_than_31 + float(gl_VertexID); gl_Position = vertex; }\n";
    // kUVFragment reads uv, which keeps "ab" active; otherwise the linker could drop it and there
    // would be nothing to list.
    const GLuint program = Program(vertex, kUVFragment);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    const float data[8] = {};
    const GLuint buffer = CreateBuffer(data, sizeof(data), GL_ARRAY_BUFFER, GL_STATIC_DRAW);
    BindAttributes(vertexArray, program, {{"vertex", AttributeBinding(buffer, 4, GL_FLOAT)}});
    // "ab" is an ordinary name left unset; the long name and gl_VertexID are neither bound nor listed.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"The Following Attributes are not set:\n", "ab\n"}));

    BindAttributes(vertexArray, program,
                   {{"vertex", AttributeBinding(buffer, 4, GL_FLOAT)}, {"ab", AttributeBinding(buffer, 2, GL_FLOAT, 8)}});
    EXPECT_TRUE(Lines().empty());
    // Attribute state belongs to the vertex array, and BindAttributes leaves none bound, so the
    // array is bound again for the queries.
    glBindVertexArray(vertexArray);
    GLint enabled = 0, size = 0, stride = 0, bufferBound = 0;
    const GLuint ab = static_cast<GLuint>(glGetAttribLocation(program, "ab"));
    glGetVertexAttribiv(ab, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(ab, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(ab, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(ab, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bufferBound);
    glBindVertexArray(0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(bufferBound, static_cast<GLint>(buffer));
    // BindAttributes also lets go of the array buffer. The vertex array remembers the buffer of
    // each attribute by itself.
    EXPECT_EQ(Bound(GL_ARRAY_BUFFER_BINDING), 0);
    glDeleteVertexArrays(1, &vertexArray);
    DeleteBuffer(buffer);
}

// Only the first 31 characters of a uniform's name are kept, and the map is searched with that
// shortened name. The full name therefore finds no match, and the uniform is listed as unset.
TEST_F(GLHelpers, LongUniformNameIsListedShortened) {
    const char *fragment =
        "uniform float a_uniform_name_longer_than_31_chars;\n"
        "out vec4 FragColour;\n"
        "void main() { FragColour = vec4(a_uniform_name_longer_than_31_chars); }\n";
    const GLuint program = Program(kQuadVertex, fragment);
    SetUniforms(program, {{"a_uniform_name_longer_than_31_chars", UniformValue(1.0f)}});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Num Uniforms: 1\n", "The Following Uniforms are not set:\n",
                                                 "a_uniform_name_longer_than_31_c\n"}));
    SetUniforms(program, {{"a_uniform_name_longer_than_31_c", UniformValue(1.0f)}});
    EXPECT_TRUE(Lines().empty()) << "the shortened name is the one the map must use";
    glUseProgram(0);
}

TEST_F(GLHelpers, IndexedDrawIgnoresFirst) {
    const GLRenderTarget &target = Target(4, 4);
    const GLuint program = Program(kQuadVertex, kColourFragment);
    DrawCall draw(program, {{"colour", UniformValue(glm::vec4(1))}});
    const GLuint indices[4] = {0, 1, 2, 3};
    draw.indexBuffer = CreateBuffer(indices, sizeof(indices), GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW);
    // Unbound on purpose, so that the draw has to bind draw.indexBuffer itself instead of using a
    // leftover binding.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // For an unindexed draw, starting at vertex 3 would skip most of the quad. All pixels being
    // white below shows that the value plays no part with indices.
    draw.first = 3;
    DrawToTarget(target, Viewport(0, 0, 4, 4), draw);
    for (float v : ReadFloats(target)) EXPECT_NEAR(v, 1.0f, kTolerance);
    DeleteBuffer(draw.indexBuffer);
    // DrawToTarget deletes nothing, unlike DrawQuad, so whoever creates a DrawCall must delete its
    // buffers.
    for (GLuint buffer : draw.buffers) DeleteBuffer(buffer);
}

TEST_F(GLHelpers, CullingAndRestartAreTouchedOnlyWhenAsked) {
    const GLRenderTarget &target = Target(2, 2);
    const GLuint program = Program(kQuadVertex, kColourFragment);
    const UniformMap white = {{"colour", UniformValue(glm::vec4(1))}};

    // Sets both states by hand first, since only states that were on can show that the draw did
    // not switch them off.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_PRIMITIVE_RESTART);
    DrawQuad(target, program, white, false);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "cull face 0 leaves culling alone";
    EXPECT_TRUE(glIsEnabled(GL_PRIMITIVE_RESTART)) << "restart index 0 leaves restart alone";
    // Off again before the second draw, so that the final checks tell whether that draw cleaned up
    // after enabling them.
    glDisable(GL_CULL_FACE);
    glDisable(GL_PRIMITIVE_RESTART);

    // The quad's triangles face the viewer (counter-clockwise): culling front faces draws nothing.
    ClearRenderTarget(target);
    DrawCall draw(program, white);
    draw.cullFace = GL_FRONT;
    draw.restartIndex = 0xFFFFFFFFu;
    DrawToTarget(target, Viewport(0, 0, 2, 2), draw);
    // The earlier quad was white, so these zeros come from the clear and show that the second draw
    // reached no pixel.
    for (float v : ReadFloats(target)) EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_PRIMITIVE_RESTART));
    for (GLuint buffer : draw.buffers) DeleteBuffer(buffer);
}

TEST_F(GLHelpers, TransformFeedbackCapturesAndRasterisesNothing) {
    const char *vertex =
        "#version 150\n"
        "in vec4 vertex;\n"
        "out vec4 captured;\n"
        "void main() { captured = vertex * 2.0; gl_Position = vertex; }\n";
    // Built by hand instead of through Program(), because the captured outputs must be named
    // before linking. For the same reason this source carries its own version line.
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &vertex, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    programs.push_back(program);
    glAttachShader(program, shader);
    const char *varyings[] = {"captured"};
    glTransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(program);
    // The shader is still attached, so GL only marks it; it goes when the program is deleted.
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    const GLRenderTarget &target = Target(2, 2);
    ClearRenderTarget(target);
    DrawCall draw(program, {});
    // As points, each of the four vertices is captured once and in order. A strip would be
    // captured as separate triangles, six vertices in all. The feedback mode has to match the
    // primitives drawn.
    draw.mode = GL_POINTS;
    draw.feedbackMode = GL_POINTS;
    std::vector<float> zeros(16, 0.0f);
    // Four vertices of four floats take 4 * 4 * 4 = 64 bytes. Starting from zeros makes a capture
    // that did not happen visible.
    draw.feedbackBuffer = CreateBuffer(zeros.data(), 64, GL_TRANSFORM_FEEDBACK_BUFFER, GL_STATIC_READ);
    DrawToTarget(target, Viewport(0, 0, 2, 2), draw);
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    EXPECT_EQ(Lines(), std::vector<std::string>{"No Active Uniforms for prog: " + std::to_string(program) + "\n"});

    float captured[16] = {};
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, draw.feedbackBuffer);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof(captured), captured);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    // The shader doubles the positions, so these values must have passed through it and cannot be
    // a plain copy of the input.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(captured[i], QuadPositions[i] * 2.0f) << i;
    for (float v : ReadFloats(target)) EXPECT_EQ(v, 0.0f) << "rasteriser discard was on";
    DeleteBuffer(draw.feedbackBuffer);
    for (GLuint buffer : draw.buffers) DeleteBuffer(buffer);
}

TEST_F(GLHelpers, TextureBarrierLetsADrawReadItsOwnTarget) {
    // Reads the texture it renders into: defined only with a texture barrier between draws.
    const char *fragment =
        "uniform sampler2D self;\n"
        "out vec4 FragColour;\n"
        "void main() { FragColour = texture(self, vec2(0.5)) + vec4(0.25); }\n";
    const GLRenderTarget &target = Target(1, 1);
    ClearRenderTarget(target);
    const GLuint program = Program(kQuadVertex, fragment);
    const UniformMap uniforms = {{"self", UniformValue::Texture2D(target.colour.id)}};
    // Each draw adds 0.25 to what the texture holds: 0 becomes 0.25, then 0.5. The second result
    // is right only if that draw sees what the first one wrote.
    DrawQuad(target, program, uniforms, true);
    DrawQuad(target, program, uniforms, true);
    // The barrier may come from the NV extension or from the glTextureBarrier entry point, whose
    // pointer is null when the context does not offer it; either one will do.
    const bool barrier = (GLEW_NV_texture_barrier && glTextureBarrierNV) || glTextureBarrier;
    const std::vector<std::string> lines = Lines();
    if (!barrier) {
        EXPECT_TRUE(HasLine(lines, "Texture barrier not supported by this context\n"));
        GTEST_SKIP() << "no texture barrier on this context";
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_NEAR(ReadFloats(target)[0], 0.5f, kTolerance);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- reports of GL errors ------------------------------------------------------------------

// Leaves an invalid operation pending, as any earlier faulty call may.
void LeaveAnErrorPending() { glBindFramebuffer(GL_FRAMEBUFFER, 987654u); }

// One way for BindAttributes to meet an error, with the log lines it must write.
struct AttributeErrorCase {
    const char *why;
    bool pending;           // an error left by an earlier call
    bool noAttributes;      // a vertex shader without inputs
    // 0 means that the case uses the valid buffer.
    GLuint bogusBuffer;     // "vertex" names a buffer never generated
    // GL takes 1 to 4 components here, so 7 is an invalid value.
    GLint vertexComponents;
    std::vector<std::string> lines;  // the lines written, {program} standing for its name
};

// Each report names its GL error, and the binding carries on to its end.
TEST_F(GLHelpers, AttributeErrorsAreReportedAndTheBindingGoesOn) {
    const char *noInputs = "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
    // The same kind of error appears in two notations: the first message prints invalid operation
    // in hex as 502, the third in decimal as 1282. Invalid value is 1281.
    const AttributeErrorCase cases[] = {
        {"pending error", true, false, 0, 4, {"Active Attrib Error: 502\n"}},
        {"no active attributes", false, true, 0, 4, {"No Active Attribs shader: {program}\n"}},
        {"bogus buffer", false, false, 987654u, 4, {"Buff:1282\n"}},
        {"bad component count", false, false, 0, 7, {" Vertex Attrib: 1281\n"}},
    };
    const float data[16] = {};
    const GLuint buffer = CreateBuffer(data, sizeof(data), GL_ARRAY_BUFFER, GL_STATIC_DRAW);
    for (const AttributeErrorCase &c : cases) {
        const GLuint program = Program(c.noAttributes ? noInputs : kQuadVertex, kColourFragment);
        AttributeMap attributes;
        const GLuint vertexBuffer = c.bogusBuffer ? c.bogusBuffer : buffer;
        attributes.emplace("vertex", AttributeBinding(vertexBuffer, c.vertexComponents, GL_FLOAT));
        attributes.emplace("tex", AttributeBinding(buffer, 2, GL_FLOAT));
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        // Throws away whatever was logged during the set-up, so that the comparison sees only the
        // lines from BindAttributes.
        Lines();
        // Raised as the last step before the call; any set-up after it could pick up the error
        // first.
        if (c.pending) LeaveAnErrorPending();
        BindAttributes(vertexArray, program, attributes);
        std::vector<std::string> expected;
        for (std::string line : c.lines) {
            // Program names are known only at run time, so the placeholder, nine characters long,
            // is replaced by the actual one.
            const size_t at = line.find("{program}");
            if (at != std::string::npos) line.replace(at, 9, std::to_string(program));
            expected.push_back(line);
        }
        EXPECT_EQ(Lines(), expected) << c.why;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.why;
        EXPECT_EQ(Bound(GL_VERTEX_ARRAY_BINDING), 0) << c.why;
        // The good binding was made despite the error.
        glBindVertexArray(vertexArray);
        GLint enabled = 0;
        const GLint tex = glGetAttribLocation(program, "tex");
        // The location is -1 when the shader has no inputs, or when the linker dropped "tex"
        // because kColourFragment does not read it. There is then nothing to check.
        if (tex >= 0) {
            glGetVertexAttribiv(GLuint(tex), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled, GL_TRUE) << c.why;
        }
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
    }
    DeleteBuffer(buffer);
}

// A uniform set with a value of the wrong kind: the three-line report, and the others set.
TEST_F(GLHelpers, UniformErrorIsReportedOnThreeLines) {
    const GLuint program = Program(kQuadVertex, kColourFragment);
    const GLint location = glGetUniformLocation(program, "colour");
    // Setting a vec4 uniform from a single float is an invalid operation, 1282, and the uniform
    // keeps its old value.
    SetUniforms(program, {{"colour", UniformValue(0.5f)}});
    // The driver picks the location, so the expected text is built from the queried one. It
    // appears in both the first and the second line.
    const std::string at = std::to_string(location);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Uniform Error: colour:" + at + ":1282\n");
    EXPECT_EQ(lines[1], "Uni Index: " + at + "\n");
    EXPECT_EQ(lines[2].rfind("Uni Value: ", 0), 0u) << lines[2];
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
}

// Deleting a buffer reports an error pending at that moment, by one buffer or by a map.
TEST_F(GLHelpers, DeleteBufferReportsAPendingError) {
    const float data[4] = {};
    for (bool byMap : {false, true}) {
        const GLuint buffer = CreateBuffer(data, sizeof(data), GL_ARRAY_BUFFER, GL_STATIC_DRAW);
        // The deletion itself is valid. The error comes from elsewhere, and the message only says
        // that it was found at this point.
        LeaveAnErrorPending();
        if (byMap) {
            AttributeMap attributes{{"vertex", AttributeBinding(buffer, 4, GL_FLOAT)}};
            DeleteAttributeBuffers(attributes);
        } else {
            DeleteBuffer(buffer);
        }
        EXPECT_EQ(Lines(), std::vector<std::string>{" Delete Buffer Error: 1282\n"}) << byMap;
        // The pending error does not stop the deletion.
        EXPECT_FALSE(glIsBuffer(buffer)) << byMap;
    }
}

// Every draw draws DrawCall::instances copies, indexed or not.
TEST_F(GLHelpers, DrawsAsManyInstancesAsAsked) {
    const GLRenderTarget &target = Target(2, 2);
    const GLuint program = Program(kQuadVertex, kColourFragment);
    const GLuint indices[4] = {0, 1, 2, 3};
    const GLuint indexBuffer = CreateBuffer(indices, sizeof(indices), GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (bool indexed : {false, true}) {
        // Zero is a real count here and must draw nothing, rather than being taken as one.
        for (GLsizei instances : {0, 1, 3}) {
            // A new record for each pass, as its vertex buffers are deleted at the end of the
            // pass. The index buffer is shared by the passes and freed once, after the loops.
            DrawCall draw(program, {{"colour", UniformValue(glm::vec4(1))}});
            draw.instances = instances;
            if (indexed) draw.indexBuffer = indexBuffer;
            // A strip of four vertices is two triangles.
            EXPECT_EQ(gltest::CountPrimitives([&] { DrawToTarget(target, Viewport(0, 0, 2, 2), draw); }),
                      GLuint(2 * instances))
                << "indexed " << indexed << ", instances " << instances;
            for (GLuint buffer : draw.buffers) DeleteBuffer(buffer);
        }
    }
    DeleteBuffer(indexBuffer);
}

// The read-back reads the attachment named, into client memory, whatever pack buffer is bound.
TEST_F(GLHelpers, ReadBackReadsTheNamedAttachmentIntoClientMemory) {
    GLRenderTarget &target = Target(2, 2);
    // Not part of the fixture's targets, so the test has to delete it itself.
    const GLTexture second = CreateTexture(2, 2, GL_RGBA32F);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second.id, 0);
    // Attachment 1 comes before and after attachment 0, so a read that kept the attachment of the
    // previous call would return the wrong value.
    const struct {
        GLenum attachment;
        float value;
    } cases[] = {{GL_COLOR_ATTACHMENT1, 0.75f}, {GL_COLOR_ATTACHMENT0, 0.25f}, {GL_COLOR_ATTACHMENT1, 0.75f}};
    for (const auto &c : cases) {
        glDrawBuffer(c.attachment);
        glClearColor(c.value, c.value, c.value, c.value);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The draw buffer is stored in the framebuffer, so the choice made in the loop would otherwise
    // last into later draws.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    GLuint pack = 0;
    glGenBuffers(1, &pack);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
    // While a pack buffer is bound, GL takes the pointer given to glReadPixels as an offset into
    // that buffer. The helper therefore has to unbind it before reading into client memory.
    glBufferData(GL_PIXEL_PACK_BUFFER, 4096, nullptr, GL_STREAM_READ);
    for (const auto &c : cases) {
        // Bound again on every pass, because each read-back leaves no pack buffer bound.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
        std::vector<float> pixels(16, -1.0f);
        ReadRenderTargetRGBA(target, pixels.data(), 2, 2, 2 * 16, 32, c.attachment);
        for (float v : pixels) EXPECT_NEAR(v, c.value, kTolerance) << std::hex << c.attachment;
        EXPECT_EQ(Bound(GL_PIXEL_PACK_BUFFER_BINDING), 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteBuffers(1, &pack);
    // DeleteTexture zeroes the name in the record it is given, so it needs a copy that is not
    // const.
    GLTexture owned = second;
    DeleteTexture(owned);
}

}  // namespace
