// The effect's one global block, kept by the host in a memory handle from global set-up to
// global set-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

struct GLContext;

// The handle's size: the block below with room to spare, all of it zero at set-up.
constexpr size_t kGlobalDataSize = 128;

struct GlobalData {
    uint8_t rendererKnown;   // 1 once a render has stored the renderer name
    char rendererName[107];  // GL_RENDERER of the first render thread: 106 characters at most
    GLContext *glContext;    // the context made at set-up, or null when none could be made
};
static_assert(sizeof(GlobalData) <= kGlobalDataSize, "GlobalData fits its handle");

// Guards rendererKnown and rendererName; constant-initialised, so nothing runs at load.
extern std::mutex rendererNameMutex;

// Stores the renderer name once for the life of the block, cut to fit with its terminator.
// Takes rendererNameMutex. Returns whether this call stored it.
bool StoreRendererName(GlobalData &global, const char *name);
