// Helpers for tests on real OpenGL: a render thread started for the test with a context of
// its own, single-channel textures of known values, and read-back of the bound framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GLContext.h"
#include "GlobalData.h"
#include "ThreadGLResources.h"
#include "win32/DebuggerOutput.h"

namespace gltest {

// Runs body on a new thread with a new context current, destroys the context and joins.
// Failures inside body are reported by gtest as usual.
template <class F>
void OnRenderThread(F &&body) {
    std::thread thread([&body] {
        std::unique_ptr<GLContext> context = CreateGLContext();
        ASSERT_TRUE(context) << "no OpenGL context on the render thread";
        body();
        DestroyGLContext(context.get());
    });
    thread.join();
}

// Runs body on a new thread that owns its GL resources, as a render thread of smart render
// does; the resources go when the thread ends.
template <class F>
void OnResourcedRenderThread(F &&body) {
    std::thread thread([&body] {
        GLContext globalContext;  // stands for the context of global set-up
        GlobalData global{};
        global.glContext = &globalContext;
        ASSERT_NE(EnsureThreadGLResources(&global), nullptr);
        body();
    });
    thread.join();
}

// A test on a context of its own, current on the test's thread, with the debugger output
// cleared before it starts.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = CreateGLContext();
        ASSERT_TRUE(context) << "no OpenGL context";
        tbwin32::TakeDebuggerOutput();
    }
    void TearDown() override {
        if (context) DestroyGLContext(context.get());
    }

    std::unique_ptr<GLContext> context;
};

// The triangles that the draws of body generate on the current context.
template <class F>
GLuint CountPrimitives(F &&body) {
    GLuint query = 0, primitives = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    body();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    return primitives;
}

// A GL_R32F texture of width x height values, row 0 first; by default sampled linearly with
// 0 outside.
inline GLuint MakeRedTexture(int width, int height, const std::vector<float> &values,
                             GLint filter = GL_LINEAR, GLint wrap = GL_CLAMP_TO_BORDER) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, values.data());
    return texture;
}

// The red channel of the bound read framebuffer, row 0 first.
inline std::vector<float> ReadRed(int width, int height) {
    std::vector<float> values(size_t(width) * size_t(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, values.data());
    return values;
}

// The red channel of level 0 of a texture, row 0 first.
inline std::vector<float> TextureRed(GLuint texture, int width, int height) {
    std::vector<float> values(size_t(width) * size_t(height));
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return values;
}

// Shader objects alive on the current context (shader and program names share one space).
inline int LiveShaders() {
    int live = 0;
    for (GLuint name = 1; name < 512; ++name) live += glIsShader(name) ? 1 : 0;
    return live;
}

inline GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Debugger-output lines since the last take that contain `part`.
inline std::vector<std::string> LinesWith(const std::vector<std::string> &lines, const std::string &part) {
    std::vector<std::string> found;
    for (const std::string &line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

}  // namespace gltest
