// An effect module: its PiPL read from the file, then loaded, registered and checked.
#pragma once

#include <stdexcept>
#include <string>

#include "Pipl.h"
#include "hostapi/HostAPI.h"

struct ModuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the module told the registration callback.
struct Registration {
    int calls = 0;
    void *inPtr = nullptr;
    std::string name, matchName, category, entryPoint;
    int32_t kind = 0;
    int32_t apiMajor = 0, apiMinor = 0;
    int32_t reservedInfo = 0;
    PF_Err answer = PF_Err_NONE;  // what the callback returns to the module
};

class Module {
public:
    // Reads and checks the PiPL, loads the module and registers it; throws ModuleError.
    explicit Module(const std::string &path, PF_Err registrationAnswer = PF_Err_NONE);
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    const std::string &Path() const { return path; }
    const Pipl &PiplResource() const { return pipl; }
    const Registration &Registered() const { return registration; }
    PF_Err RegistrationResult() const { return registrationResult; }
    PF_CmdEntryFunc Entry() const { return entry; }

private:
    std::string path;
    Pipl pipl;
    Registration registration;
    PF_Err registrationResult = PF_Err_NONE;
    void *library = nullptr;
    PF_CmdEntryFunc entry = nullptr;
};

// The registration callback the host hands to PluginDataEntryFunction; inPtr is a Registration.
PF_Err RecordRegistration(void *inPtr, const A_u_char *name, const A_u_char *matchName,
                          const A_u_char *category, const A_char *entryPoint, A_long kind,
                          A_long apiMajor, A_long apiMinor, A_long reservedInfo);
