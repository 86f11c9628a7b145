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

// Copies name into the block, cut to fit with its terminator, and marks it known. The caller
// holds rendererNameMutex.
void CopyRendererName(GlobalData &global, const char *name);

// Under rendererNameMutex: when no name is stored yet and name() gives one, stores it once
// for the life of the block. Returns whether this call stored it.
template <class NameSource>
bool StoreRendererNameOnce(GlobalData &global, NameSource name) {
    std::lock_guard<std::mutex> lock(rendererNameMutex);
    if (global.rendererKnown) return false;
    const char *text = name();
    if (!text) return false;
    CopyRendererName(global, text);
    return true;
}

inline bool StoreRendererName(GlobalData &global, const char *name) {
    return StoreRendererNameOnce(global, [name] { return name ? name : ""; });
}

// The block that a global-data handle refers to, or null when either is missing.
inline GlobalData *GlobalDataOf(void **handle) {
    return handle ? static_cast<GlobalData *>(*handle) : nullptr;
}
