// The stand-in's process-wide state, shared by its window and WGL halves. Internal.
#pragma once

#include <EGL/egl.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "StandIn.h"

struct HWND__ {
    tbwin32::WindowInfo info;
    std::thread::id owner;
    HDC dc = nullptr;  // made by the first GetDC, lives as long as the window
    int dcGets = 0;
    EGLConfig config = nullptr;  // the pixel format's config, once set
    EGLSurface surface = EGL_NO_SURFACE;
};

struct HDC__ {
    HWND window;
};

struct HGLRC__ {
    tbwin32::ContextInfo info;
    EGLContext egl = EGL_NO_CONTEXT;
    EGLConfig config = nullptr;
    bool current = false;
    std::thread::id thread;  // where it is current
};

namespace tbwin32 {

struct Rule {
    DWORD error;
    int firstCall;
    int times;
};

struct State {
    std::recursive_mutex mutex;
    std::map<std::string, WindowClassInfo> classes;
    std::set<HWND> windows;
    std::set<HGLRC> contexts;
    std::map<std::string, Rule> rules;
    std::map<std::string, int> calls;
};

State &TheState();

// Counts one call of `name`; true when it must fail, with *error set to the fault's error.
bool Faulted(const std::string &name, DWORD *error);

// The window of a device context, or null for a DC that is not alive. Lock held by caller.
HWND WindowOfDC(HDC dc);

// The one EGL display of the process (Mesa's surfaceless platform), initialised once.
EGLDisplay Display();

}  // namespace tbwin32
