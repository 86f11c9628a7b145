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

#define TB2_MODULE_TEXT "the effect module (default: the TB2.aex tbhost was built with)\n"

namespace {

// Each command's synopsis (continued lines indented to stand under "usage: ") and its own help.
struct CommandHelp {
    const char *command, *synopsis, *help;
};

constexpr CommandHelp kCommands[] = {
    {"info", "tbhost info [MODULE]",
     "Reads the module's PiPL from the file without running it, loads and registers the module,\n"
     "and checks the registration against the PiPL.\n\n"
     "  MODULE               " TB2_MODULE_TEXT},
    {"about", "tbhost about [--module MODULE] [--fail HOST_SERVICE ...]",
     "Runs the module's global set-up, prints its About text, and runs its set-down.\n\n"
     "  --module MODULE      " TB2_MODULE_TEXT
     "  --fail HOST_SERVICE  makes that host service fail (out of memory), to show what a user\n"
     "                       would see; repeat for more; an unknown name lists the known ones\n"},
    {"params", "tbhost params [--type normal|inner|radial] [--module MODULE]",
     "Lists the controls as a user sees them for one shadow type: groups, names, types, state\n"
     "(shown, hidden, disabled, collapsed), values and defaults, and what each accepts.\n\n"
     "  --type TYPE          the shadow type: normal (the default), inner or radial\n"
     "  --module MODULE      " TB2_MODULE_TEXT},
    {"render",
     "tbhost render LAYER.png -o OUT.png [--texture TEX.png] [--set NAME=VALUE ...]\n"
     "                     [--depth 8|32] [--downsample N/D] [--module MODULE]",
     "Renders the effect on the layer LAYER.png and writes the result, larger than the layer by\n"
     "the shadow's reach, to OUT.png.\n\n"
     "  -o OUT.png           the PNG to write\n"
     "  --texture TEX.png    the texture's layer (\"Texture/Layer\")\n"
     "  --set NAME=VALUE     sets one control; repeat for more\n"
     "  --depth 8|32         bits per channel of the render: 8 (the default) or 32, saved as a\n"
     "                       16-bit PNG\n"
     "  --downsample N/D     renders at N/D of full resolution, N <= D (1/1 by default)\n"
     "  --module MODULE      " TB2_MODULE_TEXT
     "\n"
     "NAME is a control's name as \"tbhost params\" lists it, in any case (\"Samples\",\n"
     "\"shadow type\"); a name two controls share takes its group, as GROUP/NAME\n"
     "(\"Style/Distance\", \"Advanced/Distance\"). Groups have no value. VALUE by the control's type:\n"
     "  slider   a decimal number in the units shown (\"40\", \"12.5\", \"1.5e2\"); percent sliders\n"
     "           take 0 to 100, with or without \"%\" (\"75%\")\n"
     "  angle    degrees (\"90\", \"-45\", \"495\")\n"
     "  point    X,Y in pixels (\"120,80\")\n"
     "  colour   #RRGGBB in hexadecimal (\"#FF8000\")\n"
     "  popup    an item by its name, in any case (\"Inner\", \"stencil luma\"), or by its number\n"
     "           from 1, separators counted\n"
     "A control the shadow type hides or disables renders as set, with a warning.\n"},
    {"sample", "tbhost sample layer|texture OUT.png [--size WxH]",
     "Writes a picture to render with: a layer (shapes with soft edges on transparency) or a\n"
     "texture (stripes).\n\n"
     "  --size WxH           its size in pixels, up to 16384 a side (480x320 by default)\n"},
};

constexpr const char *kExitStatus =
    "\nexit status:\n"
    "  0  done\n"
    "  1  it could not be done: a file it cannot read or write, or the module failed\n"
    "  2  a command line it cannot run: an unknown option or name, a missing or bad value\n";

void Usage(std::ostream &out) {
    for (const CommandHelp &c : kCommands) out << (&c == kCommands ? "usage: " : "       ") << c.synopsis << "\n";
}

// The help of one command, or the usage of them all when `command` is none of them.
void Help(std::ostream &out, const std::string &command) {
    for (const CommandHelp &c : kCommands) {
        if (command == c.command) {
            out << "usage: " << c.synopsis << "\n\n" << c.help << kExitStatus;
            return;
        }
    }
    Usage(out);
}

std::string HexWord(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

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
    for (const std::string &name : faults) host.Fault().Fail(name, PF_Err_OUT_OF_MEMORY);
    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
    PF_Err err = global.Setup();
    if (err != PF_Err_NONE) {
        if (!global.ShownMessage().empty()) std::cerr << global.ShownMessage() << "\n";
        std::cerr << "tbhost: global set-up failed with " << ErrorText(err) << "\n";
        return 1;
    }
    host.OutData().return_msg[0] = 0;
    err = host.Send(PF_Cmd_ABOUT);
    std::cout << host.OutData().return_msg << "\n";
    global.Setdown();
    if (err != PF_Err_NONE) {
        std::cerr << "tbhost: about failed with " << ErrorText(err) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        Usage(std::cerr);
        return 2;
    }
    const std::string &command = args[0];
    for (const std::string &a : args) {
        if (command == "help" || a == "--help" || a == "-h") {
            Help(std::cout, command == "help" && args.size() > 1 ? args[1] : command);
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
                if (args[i] == "--module" && i + 1 < args.size()) module = args[++i];
                else if (args[i] == "--fail" && i + 1 < args.size()) faults.push_back(args[++i]);
                else throw UsageError("unknown option " + args[i]);
                if (!faults.empty() && !Faults::IsKnown(faults.back()))
                    throw UsageError("unknown fault " + faults.back() + "; known: " + Faults::KnownNames());
            }
            return About(module, faults);
        }
        if (command == "params") return ParamsCommand({args.begin() + 1, args.end()}, module);
        if (command == "render") return RenderCommand({args.begin() + 1, args.end()}, module);
        if (command == "sample") return SampleCommand({args.begin() + 1, args.end()});
        throw UsageError("unknown command " + command + " (tbhost help lists them)");
    } catch (const UsageError &e) {
        std::cerr << "tbhost: " << e.what() << "\n";
        return 2;
    } catch (const std::bad_alloc &) {
        std::cerr << "tbhost: out of memory\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "tbhost: " << e.what() << "\n";
        return 1;
    }
}
