// The host: loads the effect module, owns the records, suites, images and parameters the
// effect sees, sends it commands and accounts for everything the effect borrows.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Faults.h"
#include "HandleSuite.h"
#include "Module.h"
#include "SuiteRegistry.h"
#include "hostapi/HostAPI.h"

class Host;

// A part of the host (parameter store, worlds, transfer function, ...). Components install
// their suites and callbacks when the host is made and report what the effect left behind.
class HostComponent {
public:
    virtual ~HostComponent() = default;
    virtual void ReportLeaks(std::vector<std::string> &) const {}
};

// Every component the host is made of, in construction order (HostComponents.cpp).
std::vector<std::unique_ptr<HostComponent>> MakeHostComponents(Host &host);

struct HostSettings {
    A_long currentTime = 0;
    A_long timeStep = 1;
    A_u_long timeScale = 30;
    A_long totalTime = 300;
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    A_long width = 0;   // the layer's full-resolution size
    A_long height = 0;
    PF_Quality quality = PF_Quality_HI;
    PF_Field field = PF_Field_FRAME;
    // Every checked-out output starts as junk (NaN at 32 bits), so that a pixel the effect
    // never writes shows in a test; a host that only renders turns it off.
    bool outputTestPattern = true;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The one host of the process; suites that carry no effect reference reach it here.
    static Host &Current();

    Faults &Fault() { return faults; }
    SuiteRegistry &Suites() { return suites; }
    HandleSuite &Handles() { return handles; }

    // Loads, checks and registers a module; throws ModuleError with a clear message.
    Module &LoadModule(const std::string &path, PF_Err registrationAnswer = PF_Err_NONE);
    Module *LoadedModule() { return module.get(); }

    // A fresh input record for one command, carrying the host's callbacks and settings (the
    // time of the calling thread's frame, when it has its own: FrameSettings.h).
    PF_InData MakeInData();
    // The output record that the host keeps between commands (global data, flags, message).
    PF_OutData &OutData() { return outData; }
    PF_Handle GlobalData() const { return outData.global_data; }

    // Sends a command to the loaded module's entry point.
    PF_Err Send(PF_Cmd cmd, PF_InData &in, PF_OutData &out, PF_ParamDef *params[] = nullptr,
                PF_LayerDef *output = nullptr, void *extra = nullptr);
    // Sends a command with a fresh input record and the kept output record.
    PF_Err Send(PF_Cmd cmd, PF_ParamDef *params[] = nullptr, PF_LayerDef *output = nullptr,
                void *extra = nullptr);

    // Every string the effect copied through utils->ansi.strcpy, in order.
    std::vector<std::string> AnsiCopies() const;

    // Everything the effect still holds: suites, handles, parameters, worlds, ...
    std::vector<std::string> Leaks() const;

    template <class T>
    T &Get() {
        for (auto &c : components) {
            if (auto *t = dynamic_cast<T *>(c.get())) return *t;
        }
        throw std::logic_error("host component missing");
    }

    HostSettings settings;
    // Callbacks carried by every input record; components fill them in.
    PF_InteractCallbacks interact{};
    PF_UtilCallbacks utils{};
    PF_CmdEntryFunc entryOverride = nullptr;  // tests may drive an entry linked in directly

private:
    Faults faults;
    SuiteRegistry suites;
    HandleSuite handles;
    std::unique_ptr<Module> module;
    PF_OutData outData{};
    std::vector<std::unique_ptr<HostComponent>> components;
    mutable std::mutex ansiMutex;
    std::vector<std::string> ansiCopies;

    static A_char *AnsiStrcpy(A_char *dst, const A_char *src);
};

// The host's effect reference: what it hands the effect in every input record.
inline PF_ProgPtr EffectRefOf(Host &host) { return reinterpret_cast<PF_ProgPtr>(&host); }
