// The host's own OpenGL context, in a hidden window of the host's, made current on the
// thread that makes it. Lets a host show that the effect puts the host's context back.
#pragma once

#include <stdexcept>

#include "win32/Windows.h"

class HostGLContext {
public:
    // Throws std::runtime_error when the system refuses the window or the context.
    HostGLContext();
    ~HostGLContext();
    HostGLContext(const HostGLContext &) = delete;
    HostGLContext &operator=(const HostGLContext &) = delete;

    bool MakeCurrent() const { return wglMakeCurrent(dc, context) != FALSE; }
    HWND Window() const { return window; }
    HDC DC() const { return dc; }
    HGLRC Context() const { return context; }

private:
    void Release();

    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
};
