// GLEW together with the WGL context-creation extension, as the effect's context code sees
// them: the WGL_ARB_create_context names and values, the extension's entry point (loaded by
// glewInit) and glewInit itself as this platform runs it.
#pragma once

#include <GL/glew.h>

#include "Windows.h"

#define WGL_CONTEXT_DEBUG_BIT_ARB 0x0001
#define WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB 0x0002
#define WGL_CONTEXT_MAJOR_VERSION_ARB 0x2091
#define WGL_CONTEXT_MINOR_VERSION_ARB 0x2092
#define WGL_CONTEXT_LAYER_PLANE_ARB 0x2093
#define WGL_CONTEXT_FLAGS_ARB 0x2094
#define ERROR_INVALID_VERSION_ARB 0x2095
#define ERROR_INVALID_PROFILE_ARB 0x2096
#define WGL_CONTEXT_PROFILE_MASK_ARB 0x9126
#define WGL_CONTEXT_CORE_PROFILE_BIT_ARB 0x00000001
#define WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB 0x00000002

typedef HGLRC(WINAPI *PFNWGLCREATECONTEXTATTRIBSARBPROC)(HDC hDC, HGLRC hShareContext,
                                                         const int *attribList);

// Null until glewInit has loaded it for a current context (and null if the driver lacks it).
TB_WIN32_API PFNWGLCREATECONTEXTATTRIBSARBPROC wglCreateContextAttribsARB;

// GLEW's loader on this platform: loads the GL entry points and the WGL extension entry
// points, and answers GLEW_OK or GLEW's error code.
TB_WIN32_API GLenum WINAPI tbwin32GlewInit(void);
#define glewInit() tbwin32GlewInit()
