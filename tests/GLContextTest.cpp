// OpenGL contexts in hidden windows, on real OpenGL through the Win32/WGL stand-in.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "GLContext.h"
#include "win32/StandIn.h"
#include "win32/WGLEW.h"

namespace {

constexpr const char *kClassName = "Lumaveil_OpenGL_Win_Class";

// Every test starts and must end with no class, window or context of the stand-in alive.
class GLContextTest : public testing::Test {
protected:
    void SetUp() override {
        tbwin32::ClearFaults();
        ASSERT_TRUE(tbwin32::Outstanding().empty()) << tbwin32::Outstanding()[0];
    }
    void TearDown() override {
        tbwin32::ClearFaults();
        wglMakeCurrent(nullptr, nullptr);
        const auto left = tbwin32::Outstanding();
        EXPECT_TRUE(left.empty()) << left[0];
    }
    // Runs f with standard output captured and returns what it printed.
    template <class F>
    static std::string Printed(F &&f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
};

std::vector<int> AttributesOf(HGLRC context) {
    tbwin32::ContextInfo info;
    EXPECT_TRUE(tbwin32::DescribeContext(context, &info));
    return info.attributes;
}

}  // namespace

TEST_F(GLContextTest, CreatesACoreContextInAHiddenWindowAndDestroysItAll) {
    std::unique_ptr<GLContext> gl;
    EXPECT_EQ(Printed([&] { gl = CreateGLContext(); }), "");
    ASSERT_TRUE(gl);
    ASSERT_TRUE(gl->window && gl->context && gl->dc);
    EXPECT_TRUE(HasGLContext(gl.get()));
    EXPECT_EQ(wglGetCurrentContext(), gl->context);
    EXPECT_EQ(wglGetCurrentDC(), gl->dc);

    // The 4.1 forward-compatible core list was granted, on real OpenGL.
    EXPECT_EQ(AttributesOf(gl->context),
              (std::vector<int>{WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                                WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0}));
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 41);
    EXPECT_EQ(profile & GL_CONTEXT_CORE_PROFILE_BIT, GL_CONTEXT_CORE_PROFILE_BIT);
    ASSERT_NE(glGenFramebuffers, nullptr) << "GLEW loaded the core entry points";

    // The class and the window as registered and made.
    tbwin32::WindowClassInfo wc;
    ASSERT_TRUE(tbwin32::DescribeClass(kClassName, &wc));
    EXPECT_EQ(wc.fields.cbSize, 80u);
    EXPECT_EQ(wc.fields.style, UINT(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.fields.style, 3u);
    EXPECT_EQ(wc.fields.lpfnWndProc, &DefWindowProcA);
    EXPECT_EQ(wc.fields.cbClsExtra, 0);
    EXPECT_EQ(wc.fields.cbWndExtra, 0);
    EXPECT_EQ(wc.fields.hInstance, nullptr);
    EXPECT_EQ(wc.fields.hIcon, nullptr);
    EXPECT_EQ(wc.fields.hIconSm, nullptr);
    EXPECT_FALSE(wc.hasMenuName);
    EXPECT_EQ(wc.fields.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(static_cast<HGDIOBJ>(wc.fields.hbrBackground), GetStockObject(BLACK_BRUSH));

    tbwin32::WindowInfo w;
    ASSERT_TRUE(tbwin32::DescribeWindow(gl->window, &w));
    EXPECT_EQ(w.className, kClassName);
    EXPECT_EQ(w.title, "OpenGL-using FBOs in AE");
    EXPECT_EQ(w.exStyle, 0u);
    EXPECT_EQ(w.style, 0u);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 50);
    EXPECT_EQ(w.height, 50);
    EXPECT_FALSE(w.hasParent || w.hasMenu || w.hasInstance || w.hasParam);
    EXPECT_NE(w.pixelFormat, 0);
    PIXELFORMATDESCRIPTOR expected{};
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    expected.iPixelType = PFD_TYPE_RGBA;
    expected.cColorBits = 32;
    expected.cDepthBits = 8;
    EXPECT_EQ(std::memcmp(&w.chosen, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&w.set, &expected, sizeof expected), 0);

    // Only the new context is left: the temporary legacy one is gone.
    EXPECT_EQ(tbwin32::LiveContextCount(), 1);
    EXPECT_EQ(tbwin32::LiveWindowCount(), 1);

    EXPECT_EQ(Printed([&] { DestroyGLContext(gl.get()); }), "");
    EXPECT_FALSE(gl->window || gl->context || gl->dc);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));
}
