#include "Module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "Host.h"

PF_Err RecordRegistration(void *inPtr, const A_u_char *name, const A_u_char *matchName,
                          const A_u_char *category, const A_char *entryPoint, A_long kind,
                          A_long apiMajor, A_long apiMinor, A_long reservedInfo) {
    Registration &r = *static_cast<Registration *>(inPtr);
    auto text = [](const void *s) { return s ? std::string(static_cast<const char *>(s)) : std::string(); };
    // A second call overwrites the fields below, so the count is what shows that it happened.
    ++r.calls;
    r.inPtr = inPtr;
    r.name = text(name);
    r.matchName = text(matchName);
    r.category = text(category);
    r.entryPoint = text(entryPoint);
    r.kind = kind;
    r.apiMajor = apiMajor;
    r.apiMinor = apiMinor;
    r.reservedInfo = reservedInfo;
    return r.answer;
}

namespace {

void Expect(bool ok, const std::string &path, const std::string &what) {
    if (!ok) throw ModuleError(path + ": PiPL and registration disagree on " + what);
}

}  // namespace

namespace {

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Module::Module(const std::string &modulePath, PF_Err registrationAnswer) : path(modulePath) {
    // A module path is a path: a bare name is the file in the current folder, never one that
    // dlopen would look for along the library search path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // Only a file can be a module; a folder, a device or a pipe is told as such before any read.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw ModuleError("cannot open module " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw ModuleError("module " + path + " is a folder, not a module file");
    if (!S_ISREG(st.st_mode)) throw ModuleError("module " + path + " is not a regular file");
    try {
        pipl = ReadModulePipl(file);
    } catch (const PiplError &e) {
        throw ModuleError(std::string("cannot read the PiPL: ") + e.what());
    }
    std::string name, matchName, category, entryName;
    uint32_t kind = 0;
    std::pair<uint16_t, uint16_t> api;
    try {
        kind = pipl.Code("kind");
        name = pipl.PString("name");
        category = pipl.PString("catg");
        entryName = pipl.CString("8664");
        api = pipl.TwoShorts("eSVR");
        matchName = pipl.PString("eMNA");
    } catch (const PiplError &e) {
        throw ModuleError(path + ": malformed PiPL: " + e.what());
    }

    library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw ModuleError(std::string("cannot load module: ") + dlerror());
    // The code loaded and the PiPL read come from one file: not one replaced in between.
    const link_map *loaded = nullptr;
    struct stat now {};
    if (dlinfo(library, RTLD_DI_LINKMAP, &loaded) != 0 || !loaded || ::stat(loaded->l_name, &now) != 0 ||
        !SameFile(now, st))
        throw ModuleError("module " + path + " changed while it was being loaded");
    auto dataEntry = reinterpret_cast<PF_PluginDataEntryFunc>(dlsym(library, "PluginDataEntryFunction"));
    entry = reinterpret_cast<PF_CmdEntryFunc>(dlsym(library, entryName.c_str()));
    if (!dataEntry || !entry) {
        dlclose(library);
        throw ModuleError(path + ": module lacks PluginDataEntryFunction or its entry point " + entryName);
    }

    registration.answer = registrationAnswer;
    registrationResult = dataEntry(&registration, &RecordRegistration, Host::Current().Suites().Basic(),
                                   "tbhost", "1.0");
    Expect(registration.calls == 1, path, "the number of registrations");
    Expect(registration.name == name, path, "the name");
    Expect(registration.matchName == matchName, path, "the match name");
    Expect(registration.category == category, path, "the category");
    Expect(registration.entryPoint == entryName, path, "the entry point");
    Expect(uint32_t(registration.kind) == kind, path, "the kind");
    Expect(registration.apiMajor == api.first && registration.apiMinor == api.second, path,
           "the API version");
}

// The module is never unloaded: render threads run its clean-up code when they exit.
Module::~Module() = default;
