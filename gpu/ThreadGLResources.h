// Every render thread's own GPU resources: its hidden-window context, the five programs and
// the screen quad. Made on the thread's first render and destroyed on that thread as it ends.
#pragma once

#include <GL/glew.h>

#include <memory>

#include "GLContext.h"
#include "Program.h"

struct GlobalData;

struct ThreadGLResources {
    std::unique_ptr<GLContext> glContext;  // null when making it failed
    ProgramSet programs;
    GLuint quadVAO = 0;
    GLuint quadVBO = 0;
};

// Disposes of a record and all it holds, on the record's own thread.
struct ThreadGLResourcesDeleter {
    void operator()(ThreadGLResources *record) const;
};

// The calling thread's record; empty until its first render, disposed of when it ends.
extern thread_local std::unique_ptr<ThreadGLResources, ThreadGLResourcesDeleter> tlsGLResources;

// The calling thread's record with its context current, or null: no global context (nothing
// made, asked again next time), or this thread's one attempt at a context failed.
ThreadGLResources *EnsureThreadGLResources(const GlobalData *globalData);

// A quad is 4 vertices of (x, y, z, u, v) floats, drawn as a triangle fan: attribute 0 is the
// position, attribute 1 the texture coordinate.
// The screen quad: all of clip space with the whole texture.
void CreateQuad(GLuint &vao, GLuint &vbo);
// x from -1 to 2a - 1 and y from -1 to 2b - 1, with the whole texture.
void CreateScaledQuad(GLuint &vao, GLuint &vbo, GLfloat a, GLfloat b);
// Deletes the names that are not 0; the names themselves are left as they are.
void DeleteQuad(GLuint vao, GLuint vbo);
