// The subset of Win32 that the effect calls, with the system's names and signatures.
// Implemented by the tbwin32 library on this platform.
#pragma once

#include <cstdint>

#ifndef WINAPI
#define WINAPI
#endif

// C linkage keeps the plain Win32 names in the symbol table, and default visibility exports them
// even from a library built with hidden symbols.
#define TB_WIN32_API extern "C" __attribute__((visibility("default")))

typedef int BOOL;
typedef unsigned int UINT;
// Win32's long types are 32 bits wide, but `long` is 64 bits on 64-bit Linux, so DWORD and LONG
// use fixed-width types.
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t LONG;
// The _PTR types are as wide as a pointer, which lets message parameters and results carry one.
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef LONG_PTR LRESULT;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef void *LPVOID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Sends one zero-terminated string to the debugger output.
TB_WIN32_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString);

// ---- Windows, classes and device contexts (the part the effect's hidden windows use) ----

typedef unsigned short ATOM;
typedef int32_t INT;
// Each handle points to its own struct type, so passing an HDC where an HWND is expected does not
// compile. The bodies of HWND__, HDC__ and HGLRC__ are in StandInState.h.
typedef struct HWND__ *HWND;
typedef struct HDC__ *HDC;
typedef struct HGLRC__ *HGLRC;
typedef struct HINSTANCE__ *HINSTANCE;
typedef struct HICON__ *HICON;
typedef struct HCURSOR__ *HCURSOR;
typedef struct HBRUSH__ *HBRUSH;
typedef struct HMENU__ *HMENU;
// Being void *, a stock object needs a cast in C++ before it can be stored as an HBRUSH.
typedef void *HGDIOBJ;
typedef LRESULT(WINAPI *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA;
// Two UINTs (8), the procedure (8), two ints (8) and seven pointers (56) make 80, so this holds
// only where pointers are 8 bytes.
static_assert(sizeof(WNDCLASSEXA) == 80, "the extended window-class structure is 80 bytes");

typedef struct tagPIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;
// Two WORDs and a DWORD (8), twenty BYTEs (20) and three DWORDs (12) make 40 with no padding, so a
// field added or resized shows up here.
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the pixel-format descriptor is 40 bytes");

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
// Packs a 16-bit id into a pointer. IDC_ARROW is therefore the address 32512, a number to compare
// and not a string to read.
#define MAKEINTRESOURCEA(i) ((LPSTR)((UINT_PTR)((WORD)(i))))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define BLACK_BRUSH 4

// The three flags combine by OR in dwFlags, 0x25 for all of them. The type and plane values are
// both 0, so a zeroed descriptor already holds them.
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

#define ERROR_SUCCESS 0
#define ERROR_ACCESS_DENIED 5
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BUSY 170
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_CLASS_HAS_WINDOWS 1412
#define ERROR_INVALID_PIXEL_FORMAT 2000

// The WGL functions set a code when they refuse a call and do not reset it on success, so read it
// only after a failure.
TB_WIN32_API DWORD WINAPI GetLastError(void);
TB_WIN32_API void WINAPI SetLastError(DWORD dwErrCode);

TB_WIN32_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA *lpwcx);
TB_WIN32_API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
TB_WIN32_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                         DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                         HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                         LPVOID lpParam);
TB_WIN32_API BOOL WINAPI DestroyWindow(HWND hWnd);
TB_WIN32_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
TB_WIN32_API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
TB_WIN32_API HGDIOBJ WINAPI GetStockObject(int i);
TB_WIN32_API HDC WINAPI GetDC(HWND hWnd);
TB_WIN32_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
TB_WIN32_API int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR *ppfd);
TB_WIN32_API BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR *ppfd);

// ---- WGL ----

TB_WIN32_API HGLRC WINAPI wglCreateContext(HDC hdc);
TB_WIN32_API BOOL WINAPI wglDeleteContext(HGLRC hglrc);
// A null hglrc releases the thread's current context and returns TRUE. After a refusal the thread
// has no current context either.
TB_WIN32_API BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc);
TB_WIN32_API HGLRC WINAPI wglGetCurrentContext(void);
TB_WIN32_API HDC WINAPI wglGetCurrentDC(void);
