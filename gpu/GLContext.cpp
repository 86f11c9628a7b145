#include "GLContext.h"

#include <iostream>
#include <string>

#include "win32/WGLEW.h"

std::mutex glContextLock;

namespace {

constexpr const char *kClassName = "Lumaveil_OpenGL_Win_Class";
constexpr const char *kWindowTitle = "OpenGL-using FBOs in AE";
constexpr int kWindowSize = 50;

const int kAttributes41[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
                             WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                             WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                             WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                             0};
// No flags pair: the fallback is not forward-compatible.
const int kAttributes32[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
                             WGL_CONTEXT_MINOR_VERSION_ARB, 2,
                             WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                             0};

WNDCLASSEXA WindowClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    return wc;
}

PIXELFORMATDESCRIPTOR PixelFormat() {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Context failures go to standard output, one whole line each, not through the debug log.
void Report(const char *message) { std::cout << (std::string(message) + "\n") << std::flush; }

// What one CreateGLContext has made so far; whatever is still held when it goes is released.
struct Creation {
    bool registered = false;
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC temporary = nullptr;
    HGLRC context = nullptr;
    bool madeCurrent = false;  // from here on a failure leaves no context current

    // Success: the record holds all of it now.
    void Keep() { *this = Creation{}; }

    Creation() = default;
    Creation &operator=(const Creation &) = default;
    ~Creation() {
        if (madeCurrent) wglMakeCurrent(nullptr, nullptr);
        if (temporary) wglDeleteContext(temporary);
        if (context) wglDeleteContext(context);
        if (dc) ReleaseDC(window, dc);
        if (window) DestroyWindow(window);
        // The lock is held; the system keeps the class while another window uses it.
        if (registered) UnregisterClassA(kClassName, nullptr);
    }
};

std::unique_ptr<GLContext> Failed(const char *message) {
    Report(message);
    return nullptr;
}

}  // namespace

std::unique_ptr<GLContext> CreateGLContext(const GLContext *share, const int *attributes) {
    std::lock_guard<std::mutex> lock(glContextLock);
    Creation made;

    const WNDCLASSEXA wc = WindowClass();
    if (RegisterClassExA(&wc)) {
        made.registered = true;
    } else if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return Failed("Can't Register Window Class");
    }

    made.window = CreateWindowExA(0, kClassName, kWindowTitle, 0, 0, 0, kWindowSize, kWindowSize,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!made.window) return Failed("Window Creation Failed");

    made.dc = GetDC(made.window);
    if (!made.dc) return Failed("Cannot create Drawing Context.");

    // Not tested here: a pixel format that could not be set makes the next step fail.
    const PIXELFORMATDESCRIPTOR pfd = PixelFormat();
    SetPixelFormat(made.dc, ChoosePixelFormat(made.dc, &pfd), &pfd);

    made.temporary = wglCreateContext(made.dc);
    if (!made.temporary) return Failed("Cannot create OPENGL Context.");
    made.madeCurrent = true;
    if (!wglMakeCurrent(made.dc, made.temporary)) return Failed("Cannot Make Temp Context Current.");

    if (glewInit() != GLEW_OK) return Failed("Glew isn't initialized.");
    if (!wglCreateContextAttribsARB) return Failed("WGL Create Context Attrib isn't supported.");

    HGLRC shareContext = HasGLContext(share) ? share->context : nullptr;
    made.context = wglCreateContextAttribsARB(made.dc, shareContext, attributes ? attributes : kAttributes41);
    if (!made.context) made.context = wglCreateContextAttribsARB(made.dc, shareContext, kAttributes32);

    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(made.temporary);
    made.temporary = nullptr;
    if (!made.context) return Failed("OpenGL 4.1/3.2 Ctx can't be initialized.");

    // A refusal here shows as the failure of the core-profile glewInit.
    wglMakeCurrent(made.dc, made.context);
    if (glewInit() != GLEW_OK) return Failed("Core Profile Glew isn't initialized.");

    auto record = std::make_unique<GLContext>();
    record->window = made.window;
    record->context = made.context;
    record->dc = made.dc;
    made.Keep();
    return record;
}

void DestroyGLContext(GLContext *record) {
    if (!record) return;
    if (record->context) {
        wglMakeCurrent(nullptr, nullptr);
        if (!wglDeleteContext(record->context)) Report("GL Context Destruction Failed");
        record->context = nullptr;
    }
    if (record->dc) {
        ReleaseDC(record->window, record->dc);
        record->dc = nullptr;
    }
    if (record->window) {
        DestroyWindow(record->window);
        record->window = nullptr;
    }
    // An exiting render thread must not wait; a creation under way needs the class anyway.
    if (glContextLock.try_lock()) {
        UnregisterClassA(kClassName, nullptr);
        glContextLock.unlock();
    }
}

std::unique_ptr<GLContext> CaptureCurrentGLContext() {
    auto record = std::make_unique<GLContext>();
    record->context = wglGetCurrentContext();
    record->dc = wglGetCurrentDC();
    return record;
}

bool HasGLContext(const GLContext *record) { return record && record->context; }

bool MakeGLContextCurrent(const GLContext *record) {
    if (!HasGLContext(record)) {
        wglMakeCurrent(nullptr, nullptr);
        return true;
    }
    if (!wglMakeCurrent(record->dc, record->context)) {
        Report("Cannot Set OpenGL Context");
        return false;
    }
    return true;
}
