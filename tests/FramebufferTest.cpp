// Framebuffer: render targets and source textures on llvmpipe, the upload of a host image's
// alpha, the read-back into a host image, misuse and host failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "DebugLog.h"
#include "GLTestFixture.h"
#include "HostSuiteSet.h"
#include "RenderState.h"
#include "framebuffer/Framebuffer.h"
#include "host/Host.h"
#include "host/WorldSuite.h"

namespace {

// The messages are compared whole, line end included, so a change of wording in Framebuffer has to
// be repeated here.
const std::string kResolution = "Error: framebuffer initialisation requested with impossible resolution\n";
const std::string kBuffers = "Error: framebuffer initialisation requested with either too many or too few buffers\n";
const std::string kAgain = "Warning: framebuffer initialisation called on already allocated FBO\n";
const std::string kBindRange = "Error: called BindFBO() with buffer index out of range (ping pong)\n";
const std::string kTaoRange = "Error: called bindTAO() with texture index out of range (ping pong)\n";
const std::string kDownloadUninit = "Error: tried to download an uninitialised FBO\n";
const std::string kDownloadSize = "Error: tried to download FBO to CPU buffer of different size\n";

using Lines = std::vector<std::string>;

// A host, and on the render thread the render's suite set and state around it.
class FramebufferTest : public ::testing::Test {
protected:
    void SetUp() override { tbwin32::TakeDebuggerOutput(); }

    // Runs the body on the render thread with a state of the given depth, then checks for leaked
    // handles and suites. A failed ASSERT inside the body returns from the body only, so these
    // checks still run.
    template <class F>
    void Render(A_u_short bitDepth, F &&body) {
        gltest::OnRenderThread([&] {
            // Opened first and so destroyed last: messages logged while the suites and state go
            // away are still caught.
            DebugLogScope log;
            HostSuiteSet suites(&in);
            RenderState state;
            state.bitDepth = bitDepth;
            state.inData = &in;
            state.suites = &suites;
            body(state);
        });
        // The suite set and the body's framebuffers are gone by this point, so whatever is still
        // alive was leaked.
        EXPECT_EQ(host.Handles().LiveCount(), 0u);
        EXPECT_TRUE(host.Leaks().empty());
    }
    // Returns the lines since the last call and empties the store, so each comparison covers only
    // the calls made between two uses of Log().
    static Lines Log() { return tbwin32::TakeDebuggerOutput(); }

    Host host;
    // Declared after host, because members are initialised in order of declaration and this one is
    // made by host.
    PF_InData in = host.MakeInData();
};


}  // namespace

TEST_F(FramebufferTest, RefusedInitsLogTheirProblemsInOrderAndMakeNothing) {
    Render(8, [&](RenderState &) {
        struct Case {
            A_long width, height, count;
            Lines lines;
        };
        // One or two buffers are allowed, and both sides must be above zero. The two checks are
        // independent: 0 x 5 with no buffers logs the resolution first and then the buffer count.
        const Case cases[] = {
            {4, 4, 3, {kBuffers}},
            {0, 5, 1, {kResolution}},
            {0, 5, 0, {kResolution, kBuffers}},
            {5, -1, 2, {kResolution}},
        };
        for (const Case &c : cases) {
            Framebuffer fb;
            EXPECT_FALSE(fb.Init(c.width, c.height, c.count, 8));
            EXPECT_EQ(Log(), c.lines) << c.width << " x " << c.height << " x " << c.count;
            EXPECT_FALSE(fb.initialised);
            EXPECT_TRUE(fb.framebuffers.empty());
            EXPECT_TRUE(fb.textures.empty());
        }

        // A second Init is refused and keeps the size of the objects it has.
        Framebuffer fb;
        ASSERT_TRUE(fb.Init(4, 3, 2, 8));
        // Init leaves neither its framebuffer nor its texture bound.
        EXPECT_EQ(gltest::Integer(GL_FRAMEBUFFER_BINDING), 0);
        EXPECT_EQ(gltest::Integer(GL_TEXTURE_BINDING_2D), 0);
        const std::vector<GLuint> names = fb.framebuffers;
        // All four arguments differ from those of the first Init, so any field overwritten before
        // the refusal would show below.
        EXPECT_FALSE(fb.Init(8, 8, 1, 32));
        EXPECT_EQ(Log(), Lines{kAgain});
        EXPECT_TRUE(fb.initialised);
        EXPECT_EQ(fb.width, 4);
        EXPECT_EQ(fb.height, 3);
        EXPECT_EQ(fb.bufferCount, 2);
        EXPECT_EQ(fb.bitDepth, 8);
        EXPECT_EQ(fb.framebuffers, names);

        // Calls on an object never initialised only log.
        Framebuffer empty;
        empty.BindFBO(0, true);
        empty.bindTAO(0);
        PF_Pixel colour8{};
        PF_PixelFloat colourF{};
        HostImage image(2, 2, 8);
        // The null suite set is harmless because the object is found uninitialised before a suite
        // is needed. The result is still PF_Err_NONE: such misuse is told by the log, not by the
        // code.
        EXPECT_EQ(empty.Download(&in, nullptr, &colourF, &colour8, &image.World()), PF_Err_NONE);
        EXPECT_EQ(Log(), (Lines{"Error: called BindFBO() on uninitialised FBO\n",
                                "Error: called bindTAO() on uninitialised FBO/TAO\n", kDownloadUninit}));
    });
}

TEST_F(FramebufferTest, RenderTargetPairBindsAndClearsEachOfItsTwo) {
    Render(8, [&](RenderState &) {
        Framebuffer fb;
        ASSERT_TRUE(fb.Init(5, 3, 2, 8));
        ASSERT_EQ(fb.framebuffers.size(), 2u);
        // Both targets are painted white first; otherwise a clear that did nothing, or one that
        // hit the wrong target, could not be told from an empty texture.
        for (GLuint i = 0; i < 2; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, fb.framebuffers[i]);
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // The second argument asks for a clear. The bind also sets the viewport to the target's 5
        // x 3, so a caller need not do it before drawing.
        fb.BindFBO(1, true);
        EXPECT_EQ(gltest::Integer(GL_FRAMEBUFFER_BINDING), GLint(fb.framebuffers[1]));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 5);
        EXPECT_EQ(viewport[3], 3);
        for (float v : gltest::ReadRed(5, 3)) EXPECT_EQ(v, 0.f);
        // The first pair was not touched by clearing the second.
        fb.BindFBO(0, false);
        for (float v : gltest::ReadRed(5, 3)) EXPECT_EQ(v, 1.f);

        // 2 is one past the end of the pair and -1 lies below it. Each is logged and leaves the
        // binding as it was, on the first framebuffer.
        for (A_long bad : {2, -1}) fb.BindFBO(bad, true);
        EXPECT_EQ(gltest::Integer(GL_FRAMEBUFFER_BINDING), GLint(fb.framebuffers[0]));
        fb.bindTAO(1);
        EXPECT_EQ(gltest::Integer(GL_TEXTURE_BINDING_2D), GLint(fb.textures[1]));
        for (A_long bad : {2, -1}) fb.bindTAO(bad);
        EXPECT_EQ(Log(), (Lines{kBindRange, kBindRange, kTaoRange, kTaoRange}));
    });
}

TEST_F(FramebufferTest, InitWorldRefusesOtherDepthsAndEmptyImages) {
    Render(16, [&](RenderState &state) {
        HostImage deep(4, 4, 16);
        Framebuffer fb;
        // The state's 16 bits are refused before a texture is made.
        EXPECT_EQ(fb.InitWorld(&deep.World(), state), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(Log(), Lines{"Init world called on PF_EffectWorld of incompatible depth, likely 16bpc\n"});
        EXPECT_TRUE(fb.textures.empty());
        EXPECT_FALSE(fb.initialised);

        // The depth is acceptable from here on, so the second refusal can only come from the width
        // of 0.
        state.bitDepth = 8;
        HostImage empty(0, 3, 8);
        Framebuffer none;
        EXPECT_EQ(none.InitWorld(&empty.World(), state), PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(Log(), Lines{kResolution});
        EXPECT_TRUE(none.textures.empty());
        // Covers both calls: the refusals come before any host memory is asked for.
        EXPECT_EQ(host.Fault().Calls("host_new_handle"), 0);
    });
}

TEST_F(FramebufferTest, UploadKeepsEachAlphaAtItsOwnTexelAndRow) {
    for (int depth : {8, 32}) {
        Render(A_u_short(depth), [&](RenderState &state) {
            // At 8 bits a row is five one-byte alphas, no multiple of OpenGL's default alignment
            // of 4. Rows would be read askew unless the upload sets the unpack alignment to 1,
            // which is checked below.
            const int w = 5, h = 4;
            HostImage image(w, h, depth);
            // Alpha grows by 10 along a row and by 40 down a column, so swapped axes or a shifted
            // row give other values: (1, 2) would hold 90 and (2, 1) holds 60.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) image.Set(x, y, {float(10 * x + 40 * y) / 255.f, 0.2f, 0.4f, 0.6f});
            // 200 lies above the pattern's highest value, 40 + 120 = 160, so this texel is unique;
            // it must appear at index 1 + 2 * 5 = 11.
            image.Set(1, 2, {200.f / 255.f, 1.f, 1.f, 1.f});
            const HostImage before = image;

            Framebuffer fb;
            ASSERT_EQ(fb.InitWorld(&image.World(), state), PF_Err_NONE);
            EXPECT_TRUE(fb.initialised);
            ASSERT_EQ(fb.textures.size(), 1u);
            EXPECT_TRUE(fb.framebuffers.empty());
            EXPECT_EQ(gltest::Integer(GL_TEXTURE_BINDING_2D), 0);
            EXPECT_EQ(gltest::Integer(GL_UNPACK_ALIGNMENT), 1);
            EXPECT_EQ(gltest::Integer(GL_UNPACK_ROW_LENGTH), 0);

            const std::vector<float> texels = gltest::TextureRed(fb.textures[0], w, h);
            EXPECT_NEAR(texels[size_t(1 + 2 * w)], 200.f / 255.f, 1e-6f) << depth;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_NEAR(texels[size_t(x + y * w)], image.Get(x, y).alpha, 1e-6f) << x << "," << y;
            // The upload takes alpha only and must leave the host image as it was.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) EXPECT_EQ(image.Get(x, y).red, before.Get(x, y).red);

            // A source texture has no framebuffer to bind or read.
            fb.bindTAO(0);
            EXPECT_EQ(gltest::Integer(GL_TEXTURE_BINDING_2D), GLint(fb.textures[0]));
            // The one texture has index 0, so 1 is out of range. The two calls after it find no
            // framebuffers although the object counts as initialised: the bind logs a range error
            // and the download reports an uninitialised FBO.
            fb.bindTAO(1);
            fb.BindFBO(0, false);
            PF_Pixel colour8{};
            PF_PixelFloat colourF{};
            EXPECT_EQ(fb.Download(&in, state.suites, &colourF, &colour8, &image.World()), PF_Err_NONE);
            EXPECT_EQ(Log(), (Lines{kTaoRange, kBindRange, kDownloadUninit}));
        });
    }
}

TEST_F(FramebufferTest, DownloadWritesCoverageAsAlphaUnderTheColourRowForRow) {
    for (int depth : {8, 32}) {
        Render(A_u_short(depth), [&](RenderState &state) {
            // The two colours differ on purpose (red is 10/255, about 0.04, in one and 0.25 in the
            // other), so using the colour of the wrong depth shows. Their alphas, 9 and 0.1, must
            // not appear in the result.
            const PF_Pixel colour8{9, 10, 120, 250};
            const PF_PixelFloat colourF{0.1f, 0.25f, 0.5f, 0.75f};
            Framebuffer fb;
            ASSERT_TRUE(fb.Init(2, 2, 1, A_u_short(depth)));

            // Cleared: alpha 0 under the colour; the colour's own alpha is not used.
            HostImage cleared(2, 2, depth);
            // Starting from all ones means the zeros and colours checked below must have been
            // written by Download.
            cleared.Fill({1, 1, 1, 1});
            fb.BindFBO(0, true);
            ASSERT_EQ(fb.Download(&in, state.suites, &colourF, &colour8, &cleared.World()), PF_Err_NONE);
            const PF_PixelFloat expected = depth == 8 ? PF_PixelFloat{0, 10 / 255.f, 120 / 255.f, 250 / 255.f}
                                                      : PF_PixelFloat{0, 0.25f, 0.5f, 0.75f};
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x) {
                    const PF_PixelFloat p = cleared.Get(x, y);
                    EXPECT_EQ(p.alpha, 0.f);
                    EXPECT_NEAR(p.red, expected.red, 1e-6f);
                    EXPECT_NEAR(p.green, expected.green, 1e-6f);
                    EXPECT_NEAR(p.blue, expected.blue, 1e-6f);
                }
            // Download leaves its own first framebuffer bound and the pack settings changed; a
            // caller that needs another target has to bind it again.
            EXPECT_EQ(gltest::Integer(GL_FRAMEBUFFER_BINDING), GLint(fb.framebuffers[0]));
            EXPECT_EQ(gltest::Integer(GL_PACK_ALIGNMENT), 1);
            EXPECT_EQ(gltest::Integer(GL_PACK_ROW_LENGTH), 0);

            // The read-back binds the object's first framebuffer itself.
            Framebuffer other;
            ASSERT_TRUE(other.Init(2, 2, 1, A_u_short(depth)));
            other.BindFBO(0, false);
            // 0.3 marks the other target. Had the read-back used whatever was bound, the alpha
            // below would be 0.3 instead of 0.
            glClearColor(0.3f, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            ASSERT_EQ(fb.Download(&in, state.suites, &colourF, &colour8, &cleared.World()), PF_Err_NONE);
            EXPECT_EQ(cleared.Get(1, 1).alpha, 0.f) << "read the framebuffer left bound";

            // GL row 0 is host row 0.
            fb.BindFBO(0, true);
            // glClear respects the scissor box, so 0.6 lands in GL row 0 alone and a vertical flip
            // would put it in host row 1. The test is switched off afterwards, since it would clip
            // later clears too.
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 2, 1);
            glClearColor(0.6f, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            HostImage rows(2, 2, depth);
            ASSERT_EQ(fb.Download(&in, state.suites, &colourF, &colour8, &rows.World()), PF_Err_NONE);
            for (int x = 0; x < 2; ++x) {
                EXPECT_NEAR(rows.Get(x, 0).alpha, 0.6f, 1.f / 255.f);
                EXPECT_EQ(rows.Get(x, 1).alpha, 0.f);
            }

            // An image one pixel wider is refused and left as it was.
            HostImage wider(3, 2, depth);
            wider.Fill({0.5f, 0.5f, 0.5f, 0.5f});
            const HostImage before = wider;
            Log();
            // A size mismatch is logged and answered with PF_Err_NONE, so the result alone does
            // not tell a caller that nothing was copied.
            EXPECT_EQ(fb.Download(&in, state.suites, &colourF, &colour8, &wider.World()), PF_Err_NONE);
            EXPECT_EQ(Log(), Lines{kDownloadSize});
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) EXPECT_EQ(wider.Get(x, y).alpha, before.Get(x, y).alpha);
        });
    }
}

TEST_F(FramebufferTest, DownloadOfAnUnknownDepthFreesItsBufferAndLeavesTheImage) {
    Render(8, [&](RenderState &state) {
        Framebuffer fb;
        // Init accepts 16 here; it is Download that finds no pixel format for that depth.
        ASSERT_TRUE(fb.Init(2, 2, 1, 16));
        fb.BindFBO(0, true);
        HostImage image(2, 2, 8);
        image.Fill({1, 1, 1, 1});
        const int made = host.Fault().Calls("host_new_handle");
        PF_Pixel colour8{};
        PF_PixelFloat colourF{};
        EXPECT_EQ(fb.Download(&in, state.suites, &colourF, &colour8, &image.World()), PF_Err_NONE);
        EXPECT_EQ(Log(), Lines{"Error: tried to download FBO of unknown bitdepth\n"});
        // One more handle was made, so the depth is refused after the buffer is allocated. That is
        // why the next two checks matter: the buffer must be freed and the member reset to null.
        EXPECT_EQ(host.Fault().Calls("host_new_handle"), made + 1);
        EXPECT_EQ(host.Handles().LiveCount(), 0u);
        EXPECT_EQ(fb.downloadHandle, nullptr);
        EXPECT_EQ(image.Get(1, 1).alpha, 1.f);
    });
}

TEST_F(FramebufferTest, HostFailuresComeBackAsTheirCodes) {
    struct Case {
        const char *fault;
        PF_Err code;
        PF_Err upload;      // InitWorld's result
        bool uploaded;      // the source texture made, and counted as initialised
        PF_Err download;    // Download's result
    };
    // A failed handle or lock becomes PF_Err_OUT_OF_MEMORY whatever code the host gave, and no
    // texture is made. A failed iterate keeps its own 37, and on upload the texture exists and
    // counts as initialised even though InitWorld reports the error.
    const Case cases[] = {
        {"host_new_handle", 1, PF_Err_OUT_OF_MEMORY, false, PF_Err_OUT_OF_MEMORY},
        {"host_lock_handle", 1, PF_Err_OUT_OF_MEMORY, false, PF_Err_OUT_OF_MEMORY},
        {"iterate", 37, 37, true, 37},
    };
    for (const Case &c : cases) {
        Render(8, [&](RenderState &state) {
            HostImage image(3, 3, 8);
            image.Fill({0.5f, 0, 0, 0});
            // Set without a call number or count, so that it strikes the upload and is still in
            // force for the download further down.
            host.Fault().Fail(c.fault, c.code);
            Framebuffer source;
            EXPECT_EQ(source.InitWorld(&image.World(), state), c.upload) << c.fault;
            EXPECT_EQ(source.initialised, c.uploaded) << c.fault;
            EXPECT_EQ(source.textures.size(), c.uploaded ? 1u : 0u) << c.fault;
            Framebuffer target;
            // The target is made with the fault in force: Init needs none of the three host
            // services.
            ASSERT_TRUE(target.Init(3, 3, 1, 8));
            target.BindFBO(0, true);
            PF_Pixel colour8{};
            PF_PixelFloat colourF{};
            EXPECT_EQ(target.Download(&in, state.suites, &colourF, &colour8, &image.World()), c.download) << c.fault;
            EXPECT_EQ(target.downloadHandle, nullptr);
            // The host is shared by all the cases, so a fault left in place would spoil the next
            // one.
            host.Fault().Clear(c.fault);
        });
    }
}

TEST_F(FramebufferTest, ReleaseThenDestructorDeletesEachObjectOnce) {
    Render(8, [&](RenderState &) {
        std::vector<GLuint> framebuffers, textures;
        GLuint laterTexture = 0, laterFramebuffer = 0;
        {
            Framebuffer fb;
            ASSERT_TRUE(fb.Init(4, 4, 2, 8));
            // The names are copied because Release overwrites the object's own with 0, and they
            // are needed to ask OpenGL whether the objects are gone.
            framebuffers = fb.framebuffers;
            textures = fb.textures;
            fb.Release();
            EXPECT_FALSE(fb.initialised);
            EXPECT_EQ(fb.width, 0);
            // Release resets the width but keeps the buffer count, and the name lists keep their
            // length. OpenGL's delete calls ignore the name 0, so the zeroed entries cannot delete
            // anything a second time.
            EXPECT_EQ(fb.bufferCount, 2);
            EXPECT_EQ(fb.framebuffers, (std::vector<GLuint>{0, 0}));
            EXPECT_EQ(fb.textures, (std::vector<GLuint>{0, 0}));
            for (GLuint name : framebuffers) EXPECT_FALSE(glIsFramebuffer(name));
            for (GLuint name : textures) EXPECT_FALSE(glIsTexture(name));
            // New objects may take the freed names; the destructor must leave them alone.
            glGenTextures(1, &laterTexture);
            // A generated name becomes an object only when first bound; without the binds,
            // glIsTexture and glIsFramebuffer would say false below whatever the destructor did.
            glBindTexture(GL_TEXTURE_2D, laterTexture);
            glGenFramebuffers(1, &laterFramebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, laterFramebuffer);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        EXPECT_TRUE(glIsTexture(laterTexture));
        EXPECT_TRUE(glIsFramebuffer(laterFramebuffer));
        // These two were made with plain OpenGL calls, so no Framebuffer deletes them.
        glDeleteTextures(1, &laterTexture);
        glDeleteFramebuffers(1, &laterFramebuffer);

        // Destroyed while initialised, the objects go with it.
        {
            Framebuffer fb;
            ASSERT_TRUE(fb.Init(2, 2, 1, 8));
            textures = fb.textures;
        }
        EXPECT_FALSE(glIsTexture(textures[0]));
        // Neither the release nor the destructors log anything.
        EXPECT_TRUE(Log().empty());
    });
}

// The textures' formats, filters and wraps: render targets hold 16 bits and mirror at their
// edges; a source texture keeps the image's depth and reads 0 outside the image.
TEST_F(FramebufferTest, TexturesHaveTheirFormatFilterAndWrap) {
    struct Case {
        const char *why;
        int depth;
        bool target;  // made by Init, else by InitWorld
        GLint internalFormat, wrap;
    };
    // A target is GL_R16 at either depth, whereas a source follows its image: GL_R8 at 8 bits and
    // GL_R32F at 32.
    const Case cases[] = {
        {"target at 8 bits", 8, true, GL_R16, GL_MIRRORED_REPEAT},
        {"target at 32 bits", 32, true, GL_R16, GL_MIRRORED_REPEAT},
        {"source at 8 bits", 8, false, GL_R8, GL_CLAMP_TO_BORDER},
        {"source at 32 bits", 32, false, GL_R32F, GL_CLAMP_TO_BORDER},
    };
    for (const Case &c : cases) {
        Render(A_u_short(c.depth), [&](RenderState &state) {
            HostImage image(3, 2, c.depth);
            Framebuffer fb;
            if (c.target)
                ASSERT_TRUE(fb.Init(3, 2, 2, A_u_short(c.depth)));
            else
                ASSERT_EQ(fb.InitWorld(&image.World(), state), PF_Err_NONE);
            // A target made here has two textures and a source has one; each must carry the same
            // settings.
            for (GLuint texture : fb.textures) {
                glBindTexture(GL_TEXTURE_2D, texture);
                GLint format = 0, value = 0;
                glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
                EXPECT_EQ(format, c.internalFormat) << c.why;
                for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
                    glGetTexParameteriv(GL_TEXTURE_2D, wrap, &value);
                    EXPECT_EQ(value, c.wrap) << c.why;
                }
                for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
                    glGetTexParameteriv(GL_TEXTURE_2D, filter, &value);
                    EXPECT_EQ(value, GL_LINEAR) << c.why;
                }
                // Starts at 1 so that the 0 must come from OpenGL. Only red is checked, as these
                // textures have a single channel.
                GLfloat border[4] = {1, 1, 1, 1};
                glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
                EXPECT_EQ(border[0], 0.f) << c.why;
            }
            glBindTexture(GL_TEXTURE_2D, 0);
        });
    }
}

// A pair wider than OpenGL allows: every incomplete pair is logged, the object stays
// uninitialised and keeps the names it made until it is released.
TEST_F(FramebufferTest, IncompletePairsAreEachLoggedAndKeptUninitialised) {
    Render(8, [&](RenderState &) {
        // One texel beyond the limit: OpenGL rejects the texture image, so the framebuffer has no
        // usable attachment and is incomplete.
        const A_long tooWide = gltest::Integer(GL_MAX_TEXTURE_SIZE) + 1;
        Framebuffer fb;
        EXPECT_FALSE(fb.Init(tooWide, 2, 2, 8));
        // OpenGL keeps error flags until they are read and may hold several, so they are drained
        // here lest a later check pick them up.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Two equal lines, one for each pair: the first failure does not stop the second from
        // being made.
        EXPECT_EQ(Log(), (Lines{"Framebuffer bad.\n", "Framebuffer bad.\n"}));
        EXPECT_FALSE(fb.initialised);
        ASSERT_EQ(fb.framebuffers.size(), 2u);
        ASSERT_EQ(fb.textures.size(), 2u);
        for (GLuint name : fb.framebuffers) EXPECT_TRUE(glIsFramebuffer(name));
        for (GLuint name : fb.textures) EXPECT_TRUE(glIsTexture(name));
        EXPECT_EQ(gltest::Integer(GL_FRAMEBUFFER_BINDING), 0);
        const std::vector<GLuint> framebuffers = fb.framebuffers, textures = fb.textures;
        fb.BindFBO(0, true);
        EXPECT_EQ(Log(), Lines{"Error: called BindFBO() on uninitialised FBO\n"});
        // Release deletes the kept names although the object does not count as initialised.
        fb.Release();
        for (GLuint name : framebuffers) EXPECT_FALSE(glIsFramebuffer(name));
        for (GLuint name : textures) EXPECT_FALSE(glIsTexture(name));

        // A later Init that succeeds deletes the names a bad one kept before making its own.
        Framebuffer again;
        EXPECT_FALSE(again.Init(tooWide, 2, 2, 8));
        while (glGetError() != GL_NO_ERROR) {
        }
        Log();
        const std::vector<GLuint> badFramebuffers = again.framebuffers, badTextures = again.textures;
        // This is not refused as a repeated Init, because the failed one left initialised false.
        ASSERT_TRUE(again.Init(4, 2, 2, 8));
        // OpenGL may hand a freed name out again, so a bad name that still exists is acceptable if
        // the object now holds it. Only a name that is alive and held by nobody is a leak.
        auto held = [](const std::vector<GLuint> &names, GLuint name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        for (GLuint name : badFramebuffers)
            EXPECT_TRUE(held(again.framebuffers, name) || !glIsFramebuffer(name)) << name;
        for (GLuint name : badTextures) EXPECT_TRUE(held(again.textures, name) || !glIsTexture(name)) << name;
    });
}

TEST_F(FramebufferTest, UploadFindsTheBoxOfNonZeroAlpha) {
    struct Case {
        const char *why;
        std::vector<std::pair<int, int>> covered;  // pixels given alpha
        // Left, top, right, bottom, with right and bottom one past the last covered pixel: a lone
        // pixel at (8, 5) gives {8, 5, 9, 6}. Pixels (0, 3) and (4, 0) give {0, 0, 5, 4}, although
        // (0, 0) itself is empty.
        PF_LRect box;
        bool nan = false;  // the covered pixels get NaN at 32 bits
    };
    const Case cases[] = {
        {"nothing covered: an empty box", {}, {0, 0, 0, 0}},
        {"one pixel in the last corner", {{8, 5}}, {8, 5, 9, 6}},
        {"pixels on the first row and column", {{0, 3}, {4, 0}}, {0, 0, 5, 4}},
        {"a NaN alpha counts as coverage", {{2, 2}, {6, 4}}, {2, 2, 7, 5}, true},
    };
    for (int depth : {8, 32}) {
        Render(A_u_short(depth), [&](RenderState &state) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(c.why) + " at " + std::to_string(depth) + " bits");
                HostImage image(9, 6, depth);
                image.Fill({0.f, 1.f, 1.f, 1.f});  // colour without alpha is no coverage
                // NaN > 0 is false, so a plain greater-than test would miss such a pixel. At 8
                // bits the NaN case uses 0.01 like the others, which is about 2.55 of 255 and so
                // still not zero.
                for (const auto &p : c.covered)
                    image.Set(p.first, p.second, {c.nan && depth == 32 ? NAN : 0.01f, 0.f, 0.f, 0.f});
                Framebuffer fb;
                ASSERT_EQ(fb.InitWorld(&image.World(), state), PF_Err_NONE);
                EXPECT_EQ(fb.contentBounds.left, c.box.left);
                EXPECT_EQ(fb.contentBounds.top, c.box.top);
                EXPECT_EQ(fb.contentBounds.right, c.box.right);
                EXPECT_EQ(fb.contentBounds.bottom, c.box.bottom);
            }
        });
    }
}
