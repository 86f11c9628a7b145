/*
 * Sends global set-up and set-down to the effect, with setUp recording whether a set-down is still
 * owed. Only a set-up that returned no error raises it; the destructor and the leak report go by
 * it. The constructing thread counts as the main thread.
 */
#include "GlobalLifecycle.h"

#include <stdexcept>

GlobalLifecycle::GlobalLifecycle(Host &host) : host(host), mainThread(std::this_thread::get_id()) {}

GlobalLifecycle::~GlobalLifecycle() {
    try {
        if (setUp) Setdown();
    } catch (...) {
        // The module is gone already; nothing left to tell it.
    }
}

void GlobalLifecycle::RequireMainThread(const char *what) const {
    if (std::this_thread::get_id() != mainThread) {
        throw std::logic_error(std::string(what) + " runs on the host's main thread");
    }
}

PF_Err GlobalLifecycle::Setup() {
    RequireMainThread("global set-up");
    PF_OutData &out = host.OutData();
    out.return_msg[0] = 0;
    shown.clear();
    const PF_Err err = host.Send(PF_Cmd_GLOBAL_SETUP);
    // The effect may have filled the whole buffer, so the last byte is forced to zero before it is
    // read as a string.
    out.return_msg[sizeof out.return_msg - 1] = 0;
    shown = out.return_msg;
    setUp = err == PF_Err_NONE;
    return err;
}

PF_Err GlobalLifecycle::Setdown() {
    RequireMainThread("global set-down");
    // Cleared before sending, so the destructor does not send set-down a second time when this one
    // fails or throws.
    setUp = false;
    const PF_Err err = host.Send(PF_Cmd_GLOBAL_SETDOWN);
    // The handle is the effect's to dispose of; the host forgets it either way.
    host.OutData().global_data = nullptr;
    return err;
}

HostGLContext &GlobalLifecycle::OpenHostGLContext() {
    RequireMainThread("the host's OpenGL context");
    if (!glContext) glContext = std::make_unique<HostGLContext>();
    return *glContext;
}

void GlobalLifecycle::ReportLeaks(std::vector<std::string> &leaks) const {
    if (setUp) leaks.push_back("global set-down not sent");
}
