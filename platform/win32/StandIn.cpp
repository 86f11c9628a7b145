// The window-system half of the stand-in: last error, faults, window classes, windows and
// their device contexts, pixel formats. Windows belong to the thread that made them.
#include <EGL/egl.h>

#include <cstring>

#include "StandInState.h"

namespace {

// Kept per thread, as on Windows, so a failure on one thread doesn't overwrite the code another is
// about to read.
thread_local DWORD lastError = ERROR_SUCCESS;

struct StockObject {
    int unused;
};
// Just their addresses are used, as non-null handles that LoadCursorA and GetStockObject can
// return.
StockObject arrowCursor, blackBrush;

}  // namespace

namespace tbwin32 {

// The one record of classes, windows, contexts, fault rules and call counts. Code that touches it
// holds its mutex.
State &TheState() {
    static State state;
    return state;
}

// Counts the call, then tells whether a rule makes it fail. The count rises even when no rule
// exists, because CallCount and FailCall build on it. A rule covers the calls from firstCall up
// to, but not including, firstCall + times: with 3 and 2, calls 3 and 4 fail and call 5 goes
// through. *error is written only when the answer is true.
bool Faulted(const std::string &name, DWORD *error) {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    const int call = ++s.calls[name];
    auto it = s.rules.find(name);
    if (it == s.rules.end() || call < it->second.firstCall) return false;
    // With times at 0 this test is skipped, so the rule stays in force until it is cleared or
    // replaced.
    if (it->second.times > 0 && call >= it->second.firstCall + it->second.times) return false;
    *error = it->second.error;
    return true;
}

// Takes no lock itself, so the caller must hold the state's mutex. The check of w->dc keeps a null
// dc from matching a window that has no device context yet.
HWND WindowOfDC(HDC dc) {
    State &s = TheState();
    for (HWND w : s.windows) {
        if (w->dc && w->dc == dc) return w;
    }
    return nullptr;
}

void FailCall(const std::string &name, DWORD error, int nth, int times) {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Turns the relative nth into an absolute call number: after 4 calls, nth = 2 gives firstCall
    // 6. An nth below 1 counts as 1. A name holds one rule, so a new one replaces the old.
    s.rules[name] = Rule{error, s.calls[name] + (nth < 1 ? 1 : nth), times};
}

// Drops the rules but keeps the counts, so CallCount goes on from where it was.
void ClearFaults() {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.rules.clear();
}

int CallCount(const std::string &name) {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.calls.find(name);
    return it == s.calls.end() ? 0 : it->second;
}

bool IsClassRegistered(const std::string &className) {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.classes.count(className) != 0;
}

bool DescribeClass(const std::string &className, WindowClassInfo *out) {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.classes.find(className);
    if (it == s.classes.end()) return false;
    *out = it->second;
    // The stored record has null name pointers, so they are set here to the strings inside *out.
    // They stay valid as long as *out lives with its strings unchanged; a copy of *out would still
    // point into the first one.
    out->fields.lpszClassName = out->className.c_str();
    out->fields.lpszMenuName = out->hasMenuName ? out->menuName.c_str() : nullptr;
    return true;
}

bool DescribeWindow(HWND window, WindowInfo *out) {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // The handle is looked up among the live windows before it is dereferenced, so a destroyed or
    // null window gives false instead of a read through a dead pointer.
    if (!s.windows.count(window)) return false;
    *out = window->info;
    return true;
}

int LiveWindowCount() {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return int(s.windows.size());
}

int LiveWindowCount(const std::string &className) {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    int n = 0;
    for (HWND w : s.windows) n += w->info.className == className;
    return n;
}

// Lists classes first, then windows, then contexts. An empty result means all three collections
// are empty.
std::vector<std::string> Outstanding() {
    State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    std::vector<std::string> out;
    for (const auto &c : s.classes) out.push_back("window class \"" + c.first + "\" registered");
    for (HWND w : s.windows) out.push_back("window \"" + w->info.title + "\" not destroyed");
    for (size_t i = 0; i < s.contexts.size(); ++i) out.push_back("OpenGL context not deleted");
    return out;
}

}  // namespace tbwin32

using tbwin32::Faulted;
using tbwin32::TheState;

TB_WIN32_API DWORD WINAPI GetLastError(void) { return lastError; }
TB_WIN32_API void WINAPI SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

TB_WIN32_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA *wc) {
    DWORD error = 0;
    // The fault check comes first, so a planned failure wins over the argument checks and still
    // counts as a call. The comma expression sets the last error and then returns the failure
    // value; the other calls here use the same pattern.
    if (Faulted("RegisterClassExA", &error)) return SetLastError(error), 0;
    // cbSize must match exactly, so a caller that forgets to set it is refused before the other
    // fields are read.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || !wc->lpfnWndProc) {
        return SetLastError(ERROR_INVALID_PARAMETER), 0;
    }
    tbwin32::State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.classes.count(wc->lpszClassName)) return SetLastError(ERROR_CLASS_ALREADY_EXISTS), 0;
    tbwin32::WindowClassInfo info;
    info.fields = *wc;
    info.className = wc->lpszClassName;
    info.hasMenuName = wc->lpszMenuName != nullptr;
    if (info.hasMenuName) info.menuName = wc->lpszMenuName;
    // The caller's strings may be gone after this call returns. The text is copied above and the
    // borrowed pointers are cleared, so that none is left dangling; DescribeClass sets them again.
    info.fields.lpszClassName = nullptr;
    info.fields.lpszMenuName = nullptr;
    s.classes[info.className] = info;
    // Incremented under the state's mutex, so two threads don't receive the same number.
    // Unregistering a class doesn't give its number back.
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

TB_WIN32_API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    DWORD error = 0;
    if (Faulted("UnregisterClassA", &error)) return SetLastError(error), FALSE;
    if (!lpClassName) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    tbwin32::State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.classes.find(lpClassName);
    if (it == s.classes.end()) return SetLastError(ERROR_CLASS_DOES_NOT_EXIST), FALSE;
    // A class can't go while one of its windows lives. Windows refer to their class by name, so
    // the check compares text.
    for (HWND w : s.windows) {
        if (w->info.className == lpClassName) return SetLastError(ERROR_CLASS_HAS_WINDOWS), FALSE;
    }
    s.classes.erase(it);
    return TRUE;
}

TB_WIN32_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                         DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                         HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                         LPVOID lpParam) {
    DWORD error = 0;
    if (Faulted("CreateWindowExA", &error)) return SetLastError(error), nullptr;
    if (!lpClassName) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    tbwin32::State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.classes.count(lpClassName)) return SetLastError(ERROR_CANNOT_FIND_WND_CLASS), nullptr;
    // A parent must be a live window; a null parent is allowed and makes a top-level window.
    if (hWndParent && !s.windows.count(hWndParent)) {
        return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
    }
    HWND w = new HWND__;
    // DestroyWindow compares this with the calling thread, so a window has to be destroyed on the
    // thread that made it.
    w->owner = std::this_thread::get_id();
    w->info.className = lpClassName;
    w->info.title = lpWindowName ? lpWindowName : "";
    w->info.exStyle = dwExStyle;
    w->info.style = dwStyle;
    w->info.x = X;
    w->info.y = Y;
    w->info.width = nWidth;
    w->info.height = nHeight;
    // For parent, menu, instance and parameter, just whether one was given is recorded; the
    // pointers are not kept.
    w->info.hasParent = hWndParent != nullptr;
    w->info.hasMenu = hMenu != nullptr;
    w->info.hasInstance = hInstance != nullptr;
    w->info.hasParam = lpParam != nullptr;
    s.windows.insert(w);
    return w;
}

TB_WIN32_API BOOL WINAPI DestroyWindow(HWND hWnd) {
    DWORD error = 0;
    if (Faulted("DestroyWindow", &error)) return SetLastError(error), FALSE;
    tbwin32::State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Membership is tested before hWnd->owner is read, so a second destroy of the same window ends
    // here with an error.
    if (!s.windows.count(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
    // Only the thread that made a window may destroy it.
    if (hWnd->owner != std::this_thread::get_id()) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    // A window has a surface only after SetPixelFormat succeeded. If the surface is still current
    // on some thread, EGL puts off its real destruction until it is released.
    if (hWnd->surface != EGL_NO_SURFACE) eglDestroySurface(tbwin32::Display(), hWnd->surface);
    s.windows.erase(hWnd);
    // The device context goes with its window, so an HDC from GetDC must not be used after this.
    delete hWnd->dc;
    delete hWnd;
    return TRUE;
}

TB_WIN32_API LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

TB_WIN32_API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    // The name is compared as a pointer, not as text, since IDC_ARROW is a resource number in
    // pointer form and can't be read as a string.
    if (!hInstance && lpCursorName == IDC_ARROW) return reinterpret_cast<HCURSOR>(&arrowCursor);
    return nullptr;
}

TB_WIN32_API HGDIOBJ WINAPI GetStockObject(int i) {
    return i == BLACK_BRUSH ? static_cast<HGDIOBJ>(&blackBrush) : nullptr;
}

TB_WIN32_API HDC WINAPI GetDC(HWND hWnd) {
    DWORD error = 0;
    if (Faulted("GetDC", &error)) return SetLastError(error), nullptr;
    tbwin32::State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.windows.count(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
    // The context is made on the first request and then shared: later calls return the same HDC
    // and just raise dcGets.
    if (!hWnd->dc) hWnd->dc = new HDC__{hWnd};
    ++hWnd->dcGets;
    return hWnd->dc;
}

TB_WIN32_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    DWORD error = 0;
    if (Faulted("ReleaseDC", &error)) return SetLastError(error), 0;
    tbwin32::State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    HWND w = tbwin32::WindowOfDC(hDC);
    // Refuses an unknown HDC, one that belongs to another window, and a release without a matching
    // GetDC. These cases return 0 and leave the last error as it was.
    if (!w || w != hWnd || w->dcGets == 0) return 0;
    // Only the count drops. The HDC object stays until DestroyWindow, so the next GetDC returns
    // the same handle.
    --w->dcGets;
    return 1;
}

namespace {

// The first EGL config that offers at least what the descriptor asks for.
EGLConfig ConfigFor(const PIXELFORMATDESCRIPTOR &pfd) {
    // EGL treats these sizes as minimums: a request for 16 depth bits can be met by a 24-bit
    // config. Red, green and blue are fixed at 8 whatever the descriptor says, and the surface
    // type must allow pbuffers because SetPixelFormat creates one.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                 EGL_ALPHA_SIZE, pfd.cAlphaBits,
                                 EGL_DEPTH_SIZE, pfd.cDepthBits,
                                 EGL_STENCIL_SIZE, pfd.cStencilBits,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be tested as well.
    if (!eglChooseConfig(tbwin32::Display(), attributes, &config, 1, &count) || count < 1) return nullptr;
    return config;
}

// Checks the structure's size and version, OpenGL support and RGBA pixels. Other flags, such as
// double buffering, have no influence on the choice.
bool Usable(const PIXELFORMATDESCRIPTOR *pfd) {
    return pfd && pfd->nSize == sizeof(PIXELFORMATDESCRIPTOR) && pfd->nVersion == 1 &&
           (pfd->dwFlags & PFD_SUPPORT_OPENGL) && pfd->iPixelType == PFD_TYPE_RGBA;
}

}  // namespace

TB_WIN32_API int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR *ppfd) {
    DWORD error = 0;
    if (Faulted("ChoosePixelFormat", &error)) return SetLastError(error), 0;
    tbwin32::State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    HWND w = tbwin32::WindowOfDC(hdc);
    if (!w) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    // Recorded before the check below, so DescribeWindow can show a descriptor even when it was
    // refused.
    if (ppfd) w->info.chosen = *ppfd;
    if (!Usable(ppfd)) return SetLastError(ERROR_INVALID_PIXEL_FORMAT), 0;
    EGLConfig config = ConfigFor(*ppfd);
    EGLint id = 0;
    if (!config || !eglGetConfigAttrib(tbwin32::Display(), config, EGL_CONFIG_ID, &id)) {
        return SetLastError(ERROR_INVALID_PIXEL_FORMAT), 0;
    }
    // The format number is the EGL config id, which SetPixelFormat turns back into a config. EGL
    // ids start at 1, so 0 is free to mean failure.
    return id;
}

TB_WIN32_API BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR *ppfd) {
    DWORD error = 0;
    if (Faulted("SetPixelFormat", &error)) return SetLastError(error), FALSE;
    tbwin32::State &s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    HWND w = tbwin32::WindowOfDC(hdc);
    if (!w) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    // A window's format can be set once. A second call fails even with the same number, because
    // the surface already exists.
    if (w->surface != EGL_NO_SURFACE) return SetLastError(ERROR_INVALID_PIXEL_FORMAT), FALSE;
    // When EGL_CONFIG_ID is given, EGL ignores other criteria and returns just the config with
    // that id.
    const EGLint wanted[] = {EGL_CONFIG_ID, format, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    EGLDisplay display = tbwin32::Display();
    // Zero and negative numbers are stopped before EGL sees them; -1 is EGL_DONT_CARE and would
    // match any config.
    if (format <= 0 || !eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) {
        return SetLastError(ERROR_INVALID_PIXEL_FORMAT), FALSE;
    }
    // The hidden window's drawing surface: a pbuffer of the window's size.
    const EGLint size[] = {EGL_WIDTH, w->info.width, EGL_HEIGHT, w->info.height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    if (surface == EGL_NO_SURFACE) return SetLastError(ERROR_INVALID_PIXEL_FORMAT), FALSE;
    // The window changes only after the surface exists, so a failed attempt leaves it without a
    // format and the caller can try again.
    w->config = config;
    w->surface = surface;
    w->info.pixelFormat = format;
    // The descriptor is kept for DescribeWindow and has no part in the choice, which rests on
    // format alone. A null one is accepted.
    if (ppfd) w->info.set = *ppfd;
    return TRUE;
}
