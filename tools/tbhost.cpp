// tbhost: the command-line host. Loads the effect module and runs its commands.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "host/GlobalLifecycle.h"
#include "host/Host.h"
#include "ParamsCommand.h"
#include "RenderCommand.h"
#include "ToolErrors.h"

namespace {

// The caller picks the stream: requested help goes to standard output with status 0, an empty
// command line to standard error with status 2.
void Usage(std::ostream &out) {
    out << "usage: tbhost info [MODULE]\n"
           "       tbhost about [--module MODULE] [--fail HOST_SERVICE ...]\n"
           "       tbhost params [--type normal|inner|radial] [--module MODULE]\n"
           "       tbhost render LAYER.png -o OUT.png [--texture TEX.png] [--set NAME=VALUE ...]\n"
           "                     [--depth 8|32] [--downsample N/D] [--module MODULE]\n"
           "       tbhost sample layer|texture OUT.png [--size WxH]\n";
}

// Pads to eight upper-case digits, so 0x2A becomes 0x0000002A. The longest result takes 11 bytes
// with its terminator, which fits the buffer.
std::string HexWord(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Sends the effect no command itself; it only reads what loading the module made available. The
// references below are reached through host, so host must stay in scope while they are used.
int Info(const std::string &path) {
    Host host;
    Module &module = host.LoadModule(path);
    const Pipl &pipl = module.PiplResource();
    std::cout << "PiPL of " << path << " (" << pipl.properties.size() << " properties)\n";
    const auto ePVR = pipl.TwoShorts("ePVR");
    const auto eSVR = pipl.TwoShorts("eSVR");
    std::cout << "  kind  " << FourCCText(pipl.Code("kind")) << "\n"
              << "  name  " << pipl.PString("name") << "\n"
              << "  catg  " << pipl.PString("catg") << "\n"
              << "  8664  " << pipl.CString("8664") << "\n"
              << "  ePVR  " << ePVR.first << "." << ePVR.second << "\n"
              << "  eSVR  " << eSVR.first << "." << eSVR.second << "\n"
              << "  eVER  " << HexWord(pipl.Long("eVER")) << "\n"
              << "  eINF  " << pipl.Short("eINF") << "\n"
              << "  eGLO  " << HexWord(pipl.Long("eGLO")) << "\n"
              << "  eGL2  " << HexWord(pipl.Long("eGL2")) << "\n"
              << "  eMNA  " << pipl.PString("eMNA") << "\n"
              << "  aeFL  " << pipl.Long("aeFL") << "\n";
    const Registration &r = module.Registered();
    std::cout << "Registration\n"
              << "  name         " << r.name << "\n"
              << "  match name   " << r.matchName << "\n"
              << "  category     " << r.category << "\n"
              << "  entry point  " << r.entryPoint << "\n"
              << "  kind         " << FourCCText(uint32_t(r.kind)) << "\n"
              << "  API version  " << r.apiMajor << "." << r.apiMinor << "\n"
              << "  reserved     " << r.reservedInfo << "\n"
              << "PiPL and registration agree.\n";
    return 0;
}

// Global set-up as the host runs it, the About text, then set-down. `faults` are host
// services made to fail (by name), to show what the user would see.
int About(const std::string &path, const std::vector<std::string> &faults) {
    Host host;
    host.LoadModule(path);
    // Faults go in after the module is loaded and before set-up, so set-up is the first step here
    // to meet them. Each named service gets the same out-of-memory error.
    for (const std::string &name : faults) host.Fault().Fail(name, PF_Err_OUT_OF_MEMORY);
    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
    PF_Err err = global.Setup();
    if (err != PF_Err_NONE) {
        // The effect's own message, if it showed one, comes before the host's error line. This
        // path returns without sending About or running set-down.
        if (!global.ShownMessage().empty()) std::cerr << global.ShownMessage() << "\n";
        std::cerr << "tbhost: global set-up failed with " << ErrorText(err) << "\n";
        return 1;
    }
    // Empties the message first, so text left by set-up cannot be printed as the About text.
    host.OutData().return_msg[0] = 0;
    err = host.Send(PF_Cmd_ABOUT);
    std::cout << host.OutData().return_msg << "\n";
    // Set-down comes before the error check, so it also runs when About failed; err still holds
    // the result of About.
    global.Setdown();
    if (err != PF_Err_NONE) {
        std::cerr << "tbhost: about failed with " << ErrorText(err) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

// Exit status is 2 for a command line that cannot be run and 1 for a failure while running;
// otherwise it is what the command returns.
int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        Usage(std::cerr);
        return 2;
    }
    const std::string &command = args[0];
    // Looks at every argument before any command starts, so "render a.png --help" prints the usage
    // and renders nothing. The bare word help counts only in first place.
    for (const std::string &a : args) {
        if (command == "help" || a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        }
    }
    try {
        std::string module = TB2_DEFAULT_MODULE;
        if (command == "info") {
            if (args.size() > 2) throw UsageError("info takes one module path");
            if (args.size() == 2) module = args[1];
            return Info(module);
        }
        if (command == "about") {
            std::vector<std::string> faults;
            for (size_t i = 1; i < args.size(); ++i) {
                // Taking a value advances i past it. An option in last place has no value and ends
                // in the unknown option error. A repeated --module keeps the last path, while
                // --fail adds up.
                if (args[i] == "--module" && i + 1 < args.size()) module = args[++i];
                else if (args[i] == "--fail" && i + 1 < args.size()) faults.push_back(args[++i]);
                else throw UsageError("unknown option " + args[i]);
                // Checks the newest name on each pass, so a bad one is refused before any module
                // is loaded.
                if (!faults.empty() && !Faults::IsKnown(faults.back()))
                    throw UsageError("unknown fault " + faults.back() + "; known: " + Faults::KnownNames());
            }
            return About(module, faults);
        }
        // The braces copy the arguments without the command word, so each command sees only its
        // own options.
        if (command == "params") return ParamsCommand({args.begin() + 1, args.end()}, module);
        if (command == "render") return RenderCommand({args.begin() + 1, args.end()}, module);
        if (command == "sample") return SampleCommand({args.begin() + 1, args.end()});
        throw UsageError("unknown command " + command + " (tbhost help lists them)");
    } catch (const UsageError &e) {
        // UsageError is also a std::exception, so its handler has to come first or a usage error
        // would exit with 1.
        std::cerr << "tbhost: " << e.what() << "\n";
        return 2;
    } catch (const std::bad_alloc &) {
        // The what() text of bad_alloc varies by library, so the message is spelled out here.
        std::cerr << "tbhost: out of memory\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "tbhost: " << e.what() << "\n";
        return 1;
    }
}
