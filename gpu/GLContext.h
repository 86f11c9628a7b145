// OpenGL contexts of the effect: each in a hidden window of its own, core profile 4.1
// forward-compatible when the driver grants it, else 3.2.
#pragma once

#include <memory>
#include <mutex>

#include "win32/Windows.h"

struct GLContext {
    HWND window = nullptr;   // null in a record holding a captured host context
    HGLRC context = nullptr;
    HDC dc = nullptr;
};

// Serialises the window-class registration, GLEW's loading of its process-wide entry points
// and the class unregistration.
extern std::mutex glContextLock;

// A new context in a new hidden window, current on the calling thread; null on failure (one
// line on standard output says why, and nothing made here is left behind). share's context,
// when it has one, shares objects with the new one; attributes replaces the 4.1 list of the
// first attempt.
std::unique_ptr<GLContext> CreateGLContext(const GLContext *share = nullptr, const int *attributes = nullptr);

// Releases what CreateGLContext made and nulls the fields; the caller frees the record.
// Never waits for glContextLock.
void DestroyGLContext(GLContext *record);

// The calling thread's current context and device context (both null when none is current).
std::unique_ptr<GLContext> CaptureCurrentGLContext();

bool HasGLContext(const GLContext *record);

// Makes the record's context current, or no context for a record without one.
bool MakeGLContextCurrent(const GLContext *record);
