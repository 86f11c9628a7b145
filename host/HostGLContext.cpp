/*
 * Creates a window that is never shown, gives it a pixel format and makes an OpenGL context
 * current on it. Release undoes whatever part of that was reached, for the destructor and for a
 * failed constructor alike.
 */
#include "HostGLContext.h"

namespace {

constexpr const char *kHostClassName = "tbhost_OpenGL_Window";

}  // namespace

HostGLContext::HostGLContext() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kHostClassName;
    // A class left registered by an earlier context is reused.
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("host OpenGL context: window class refused");
    }
    window = CreateWindowExA(0, kHostClassName, "tbhost", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    if (window) dc = GetDC(window);
    if (dc) {
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 32;
        pfd.cDepthBits = 24;
        SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
        context = wglCreateContext(dc);
    }
    if (!context || !MakeCurrent()) {
        // A constructor that throws gets no destructor call, so the partial work is undone here.
        Release();
        throw std::runtime_error("host OpenGL context: no context");
    }
}

HostGLContext::~HostGLContext() { Release(); }

void HostGLContext::Release() {
    if (context) {
        // Current contexts belong to a thread; another context that is current here stays so.
        if (wglGetCurrentContext() == context) wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context);
        context = nullptr;
    }
    if (dc) ReleaseDC(window, dc);
    dc = nullptr;
    if (window) DestroyWindow(window);
    window = nullptr;
    UnregisterClassA(kHostClassName, nullptr);
}
