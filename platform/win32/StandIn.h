// What the Win32/WGL stand-in lets a host or a test see and steer: its faults (any call can
// be made to fail) and its state (classes, windows, pixel formats, contexts).
//
// Fault names are the calls': "RegisterClassExA", "UnregisterClassA", "CreateWindowExA",
// "DestroyWindow", "GetDC", "ReleaseDC", "ChoosePixelFormat", "SetPixelFormat",
// "wglCreateContext", "wglMakeCurrent" (only calls that make a context current; releasing
// never fails), "wglDeleteContext", "wglCreateContextAttribsARB", "glewInit", and
// "load:wglCreateContextAttribsARB" (glewInit finds no such entry point).
#pragma once

#include <string>
#include <vector>

#include "Windows.h"

#define TB_STANDIN_API __attribute__((visibility("default")))

namespace tbwin32 {

// The call `name` fails on its nth call from now on (1 = the next call) and on the
// `times - 1` calls after it (0 = every call from then on). `error` is what GetLastError
// answers afterwards; for glewInit it is the code returned (default GLEW_ERROR_NO_GL_VERSION).
TB_STANDIN_API void FailCall(const std::string &name, DWORD error = 0, int nth = 1, int times = 0);
TB_STANDIN_API void ClearFaults();
// How often `name` was called (faulted calls included) since the process started.
TB_STANDIN_API int CallCount(const std::string &name);

struct WindowClassInfo {
    WNDCLASSEXA fields{};  // as registered; the two name pointers point into the strings below
    std::string className;
    std::string menuName;
    bool hasMenuName = false;
};
TB_STANDIN_API bool IsClassRegistered(const std::string &className);
TB_STANDIN_API bool DescribeClass(const std::string &className, WindowClassInfo *out);

struct WindowInfo {
    std::string className, title;
    DWORD exStyle = 0, style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool hasParent = false, hasMenu = false, hasInstance = false, hasParam = false;
    PIXELFORMATDESCRIPTOR chosen{};  // the descriptor last given to ChoosePixelFormat
    PIXELFORMATDESCRIPTOR set{};     // the descriptor given to SetPixelFormat
    int pixelFormat = 0;             // 0 until SetPixelFormat succeeded
};
TB_STANDIN_API bool DescribeWindow(HWND window, WindowInfo *out);
// Windows alive, of every class or of one class.
TB_STANDIN_API int LiveWindowCount();
TB_STANDIN_API int LiveWindowCount(const std::string &className);

struct ContextInfo {
    bool legacy = false;          // made by wglCreateContext
    std::vector<int> attributes;  // the list given to wglCreateContextAttribsARB, 0 included
    HGLRC share = nullptr;
};
TB_STANDIN_API bool DescribeContext(HGLRC context, ContextInfo *out);
TB_STANDIN_API int LiveContextCount();

// Everything still alive (classes, windows, contexts), one line each; empty when clean.
TB_STANDIN_API std::vector<std::string> Outstanding();

}  // namespace tbwin32
