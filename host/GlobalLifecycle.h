// Global set-up and set-down as the host runs them: on the host's main thread, set-up once
// before the effect is used, set-down when the host is done (at the latest when it goes).
// What the effect leaves in return_msg after set-up is what the host shows the user.
// Optionally the host keeps an OpenGL context of its own current on its main thread.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "Host.h"
#include "HostGLContext.h"

class GlobalLifecycle : public HostComponent {
public:
    explicit GlobalLifecycle(Host &host);
    ~GlobalLifecycle() override;

    PF_Err Setup();
    PF_Err Setdown();
    bool IsSetUp() const { return setUp; }
    // The message the host showed the user after set-up; empty when there was none.
    const std::string &ShownMessage() const { return shown; }

    // The host's own context, made and current on the calling (main) thread.
    HostGLContext &OpenHostGLContext();
    void CloseHostGLContext() { glContext.reset(); }
    HostGLContext *HostContext() { return glContext.get(); }

    void ReportLeaks(std::vector<std::string> &leaks) const override;

private:
    void RequireMainThread(const char *what) const;

    Host &host;
    std::thread::id mainThread;
    bool setUp = false;
    std::string shown;
    std::unique_ptr<HostGLContext> glContext;
};
