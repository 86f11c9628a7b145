// The WGL half of the stand-in, on EGL with Mesa's surfaceless platform: one display for the
// process, contexts made against a window's pixel-format config, made current on the
// window's pbuffer. Current contexts are per thread, as in WGL.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <pthread.h>

#include "StandInState.h"
#include "WGLEW.h"

extern "C" {
// tbwin32GlewInit fills this in. The pointer is one per process although current contexts are per
// thread, and a successful load on a thread with no current context sets it back to null.
__attribute__((visibility("default"))) PFNWGLCREATECONTEXTATTRIBSARBPROC wglCreateContextAttribsARB =
    nullptr;
}

namespace {

// EGL's API binding holds only for the thread that binds it, and each thread that used EGL
// hands its per-thread state back when it ends. The record is trivially destructible and
// the hand-back runs as a thread-specific-data destructor, which comes after every C++
// thread_local destructor: the effect's own per-thread clean-up still finds the stand-in
// working.
struct ThreadUse {
    // True once EGL's API is bound on this thread. ThreadEnds clears it, so a later use during
    // thread exit binds again and arms the key again.
    bool bound;
    // Looked up in State::contexts before it is dereferenced, because the set is what says whether
    // a handle is alive.
    HGLRC current;
    HDC currentDc;
};
thread_local ThreadUse thread{};

// Makes no context current on the calling thread. State lock held by the caller.
void ReleaseCurrent() {
    // A thread that has not bound the API has made nothing current through wglMakeCurrent, so EGL
    // is left alone there.
    if (thread.bound) eglMakeCurrent(tbwin32::Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (thread.current && tbwin32::TheState().contexts.count(thread.current)) {
        thread.current->current = false;
    }
    thread.current = nullptr;
    thread.currentDc = nullptr;
}

// Releasing the context under the lock clears its `current` flag, so other threads may then use or
// delete it. `bound` is cleared last because ReleaseCurrent tests it. The argument is ignored,
// since the record is reached through `thread`.
void ThreadEnds(void *) {
    {
        tbwin32::State &s = tbwin32::TheState();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        ReleaseCurrent();
    }
    eglReleaseThread();
    thread.bound = false;
}

// The static's initialiser runs once even when several threads arrive together, so the process has
// one key while each thread has its own value under it.
pthread_key_t ThreadEndKey() {
    static const pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, &ThreadEnds);
        return k;
    }();
    return key;
}

// Has to run before a context is created or made current on a thread, so those entry points call
// it first.
void EnsureBound() {
    if (thread.bound) return;
    eglBindAPI(EGL_OPENGL_API);
    thread.bound = true;
    // The key's destructor runs only for threads whose value is not null. The record's address
    // serves as that value.
    pthread_setspecific(ThreadEndKey(), &thread);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Call with the state lock held and the window's config set. A null result carries no error code,
// so each caller sets its own. The new handle is valid from its insertion into `contexts` until
// wglDeleteContext erases and frees it.
HGLRC NewContext(HWND window, EGLContext share, const EGLint *attributes, tbwin32::ContextInfo info) {
    EGLContext egl = eglCreateContext(tbwin32::Display(), window->config, share, attributes);
    if (egl == EGL_NO_CONTEXT) return nullptr;
    HGLRC context = new HGLRC__;
    context->egl = egl;
    // Kept so that wglMakeCurrent can refuse a window whose config differs.
    context->config = window->config;
    context->info = std::move(info);
    tbwin32::TheState().contexts.insert(context);
    return context;
}

// WGL_ARB_create_context's attribute list in EGL's terms.
HGLRC WINAPI CreateContextAttribs(HDC hDC, HGLRC hShareContext, const int *attribList) {
    EnsureBound();
    DWORD error = 0;
    if (tbwin32::Faulted("wglCreateContextAttribsARB", &error)) {
        SetLastError(error ? error : ERROR_INVALID_VERSION_ARB);
        return nullptr;
    }
    tbwin32::State &s = tbwin32::TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    HWND window = tbwin32::WindowOfDC(hDC);
    if (!window) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    if (!window->config) return SetLastError(ERROR_INVALID_PIXEL_FORMAT), nullptr;
    // A null share handle is allowed and becomes EGL_NO_CONTEXT below. Any other must be alive, as
    // its `egl` member is read.
    if (hShareContext && !s.contexts.count(hShareContext)) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;

    tbwin32::ContextInfo info;
    info.share = hShareContext;
    int major = 1, minor = 0, flags = 0, profile = WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
    // The list is name and value pairs ended by a zero name, and a null list counts as empty.
    // {0x2091, 3, 0x2092, 3, 0} gives major 3 and minor 3, and info.attributes ends up with the
    // same five numbers. An unknown name refuses the whole call.
    for (const int *a = attribList; a && *a; a += 2) {
        info.attributes.push_back(a[0]);
        info.attributes.push_back(a[1]);
        switch (a[0]) {
        case WGL_CONTEXT_MAJOR_VERSION_ARB: major = a[1]; break;
        case WGL_CONTEXT_MINOR_VERSION_ARB: minor = a[1]; break;
        case WGL_CONTEXT_FLAGS_ARB: flags = a[1]; break;
        case WGL_CONTEXT_PROFILE_MASK_ARB: profile = a[1]; break;
        case WGL_CONTEXT_LAYER_PLANE_ARB:
            if (a[1] != 0) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
            break;
        default: return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
        }
    }
    info.attributes.push_back(0);
    // Exactly one profile bit must be set: 0 and 3 are both refused. The check applies to every
    // requested version, even those for which the mask is not passed on.
    if (profile != WGL_CONTEXT_CORE_PROFILE_BIT_ARB && profile != WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB) {
        return SetLastError(ERROR_INVALID_PROFILE_ARB), nullptr;
    }
    std::vector<EGLint> egl = {EGL_CONTEXT_MAJOR_VERSION, major, EGL_CONTEXT_MINOR_VERSION, minor};
    // Profiles begin with OpenGL 3.2, so 3.1 is requested without a mask, while 3.2 and 4.0 carry
    // one.
    if (major > 3 || (major == 3 && minor >= 2)) {
        egl.insert(egl.end(), {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               profile == WGL_CONTEXT_CORE_PROFILE_BIT_ARB
                                   ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                   : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT});
    }
    if (flags & WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB) egl.insert(egl.end(), {EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE, EGL_TRUE});
    if (flags & WGL_CONTEXT_DEBUG_BIT_ARB) egl.insert(egl.end(), {EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE});
    egl.push_back(EGL_NONE);
    HGLRC context = NewContext(window, hShareContext ? hShareContext->egl : EGL_NO_CONTEXT, egl.data(), std::move(info));
    if (!context) SetLastError(ERROR_INVALID_VERSION_ARB);
    return context;
}

}  // namespace

namespace tbwin32 {

// The first call does the work and later calls return the stored result. A failure is stored too,
// as EGL_NO_DISPLAY, and is not retried.
EGLDisplay Display() {
    static const EGLDisplay display = [] {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && !eglInitialize(d, nullptr, nullptr)) d = EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

// The handle is looked up by value before it is read, so a deleted one gives false and leaves *out
// untouched.
bool DescribeContext(HGLRC context, ContextInfo *out) {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.contexts.count(context)) return false;
    *out = context->info;
    return true;
}

int LiveContextCount() {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return int(s.contexts.size());
}

}  // namespace tbwin32

TB_WIN32_API HGLRC WINAPI wglCreateContext(HDC hdc) {
    EnsureBound();
    DWORD error = 0;
    if (tbwin32::Faulted("wglCreateContext", &error)) return SetLastError(error), nullptr;
    tbwin32::State &s = tbwin32::TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    HWND window = tbwin32::WindowOfDC(hdc);
    if (!window) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    if (!window->config) return SetLastError(ERROR_INVALID_PIXEL_FORMAT), nullptr;
    tbwin32::ContextInfo info;
    info.legacy = true;
    // A list holding only the terminator leaves version and profile to EGL's defaults.
    const EGLint none[] = {EGL_NONE};
    HGLRC context = NewContext(window, EGL_NO_CONTEXT, none, std::move(info));
    if (!context) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return context;
}

TB_WIN32_API BOOL WINAPI wglDeleteContext(HGLRC hglrc) {
    DWORD error = 0;
    if (tbwin32::Faulted("wglDeleteContext", &error)) return Fail(error ? error : ERROR_BUSY);
    tbwin32::State &s = tbwin32::TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.contexts.count(hglrc)) return Fail(ERROR_INVALID_PARAMETER);
    // A context current on another thread cannot be released from here, so deletion is refused
    // until that thread lets it go.
    if (hglrc->current && hglrc->thread != std::this_thread::get_id()) return Fail(ERROR_BUSY);
    // Releasing first keeps thread.current from pointing at freed memory.
    if (hglrc == thread.current) ReleaseCurrent();
    eglDestroyContext(tbwin32::Display(), hglrc->egl);
    s.contexts.erase(hglrc);
    delete hglrc;
    return TRUE;
}

TB_WIN32_API BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    EnsureBound();
    tbwin32::State &s = tbwin32::TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // A null context is a plain release: it succeeds whatever the DC is, and returns before the
    // fault count below.
    if (!hglrc) {
        ReleaseCurrent();
        return TRUE;
    }
    // As in WGL, a refusal leaves the thread with no current context.
    DWORD error = 0;
    // The comma operator runs the release before Fail, so the error code is the last thing set. A
    // fault rule with error 0 falls back to ERROR_INVALID_PARAMETER.
    if (tbwin32::Faulted("wglMakeCurrent", &error)) return ReleaseCurrent(), Fail(error ? error : ERROR_INVALID_PARAMETER);
    HWND window = tbwin32::WindowOfDC(hdc);
    if (!s.contexts.count(hglrc) || !window) return ReleaseCurrent(), Fail(ERROR_INVALID_PARAMETER);
    if (hglrc->current && hglrc->thread != std::this_thread::get_id()) return ReleaseCurrent(), Fail(ERROR_BUSY);
    if (window->surface == EGL_NO_SURFACE || window->config != hglrc->config) {
        return ReleaseCurrent(), Fail(ERROR_INVALID_PIXEL_FORMAT);
    }
    if (!eglMakeCurrent(tbwin32::Display(), window->surface, window->surface, hglrc->egl)) {
        return ReleaseCurrent(), Fail(ERROR_INVALID_PARAMETER);
    }
    // Reached only after EGL has switched. The previous context's flag is cleared so that other
    // threads may take it. Making the same context current again, perhaps on another DC, skips
    // this step.
    if (thread.current && thread.current != hglrc && s.contexts.count(thread.current)) thread.current->current = false;
    hglrc->current = true;
    hglrc->thread = std::this_thread::get_id();
    thread.current = hglrc;
    thread.currentDc = hdc;
    return TRUE;
}

// These read only the calling thread's own record, so they take no lock.
TB_WIN32_API HGLRC WINAPI wglGetCurrentContext(void) { return thread.current; }
TB_WIN32_API HDC WINAPI wglGetCurrentDC(void) { return thread.currentDc; }

TB_WIN32_API GLenum WINAPI tbwin32GlewInit(void) {
    DWORD error = 0;
    if (tbwin32::Faulted("glewInit", &error)) return error ? GLenum(error) : GLenum(GLEW_ERROR_NO_GL_VERSION);
    // The parentheses keep the function-like macro glewInit() from expanding. Without them this
    // function would call itself.
    GLenum result = (glewInit)();
    // Debian's GLEW has no EGL half: its GL half loads every entry point, then its GLX half
    // finds no X display. On this platform that answer is success.
    if (result == GLEW_ERROR_NO_GLX_DISPLAY) result = GLEW_OK;
    if (result == GLEW_OK) {
        // Recomputed on each successful load. With no current context the && stops early, so the
        // "load:" fault is not counted. A failed load leaves the earlier pointer in place.
        wglCreateContextAttribsARB =
            thread.current && !tbwin32::Faulted("load:wglCreateContextAttribsARB", &error)
                ? &CreateContextAttribs
                : nullptr;
    }
    return result;
}
