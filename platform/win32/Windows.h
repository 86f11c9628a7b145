// The subset of Win32 that the effect calls, with the system's names and signatures.
// Implemented by the tbwin32 library on this platform.
#pragma once

#include <cstdint>

#ifndef WINAPI
#define WINAPI
#endif

#define TB_WIN32_API extern "C" __attribute__((visibility("default")))

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef long LONG;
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
