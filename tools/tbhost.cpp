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
#include "CommandLine.h"
#include "ParamsCommand.h"
#include "RenderCommand.h"
#include "StandardOutput.h"
#include "ToolErrors.h"

// A macro, not a constant, so that it joins the string literals beside it in the help texts. It
// ends the line itself.
#define TB2_MODULE_TEXT "the effect module (default: the TB2.aex tbhost was built with)\n"

namespace {

// Declared ahead because kCommands stores their addresses, while their bodies, further down, come
// after the helpers they use.
int Info(const CommandLine &line, const std::string &defaultModule);
int About(const CommandLine &line, const std::string &defaultModule);

// Each command: its synopsis (continued lines indented to stand under "usage: ") and its own
// help, the options and operands it takes, and what runs it.
struct Command {
    // The word typed after "tbhost", matched exactly by Find, then the texts that Usage and Help
    // print.
    const char *command, *synopsis, *help;
    // In the table the last flag of an option is true for --fail and --set, the two whose help
    // says "repeat".
    std::vector<CommandLine::Option> options;
    std::vector<std::string> operands;
    // Returns the exit status, or throws and leaves the message and status to Run. It is a plain
    // function pointer, so a lambda in the table can capture nothing.
    int (*run)(const CommandLine &line, const std::string &defaultModule);
};

// Find, Usage, UnknownCommand and Run all work from this table, so a new command needs a row here
// and no other registration. The order of the rows is the order in which users see the commands.
// Run handles "help", "--help" and "-h" before it searches, so a row with one of those names would
// not be reached.
const Command kCommands[] = {
    {"info", "tbhost info [MODULE]",
     "Reads the module's PiPL from the file without running it, loads and registers the module,\n"
     "and checks the registration against the PiPL.\n\n"
     "  MODULE               " TB2_MODULE_TEXT,
     {}, {"MODULE"}, Info},
    {"about", "tbhost about [--module MODULE] [--fail HOST_SERVICE ...]",
     "Runs the module's global set-up, prints its About text, and runs its set-down.\n\n"
     "  --module MODULE      " TB2_MODULE_TEXT
     "  --fail HOST_SERVICE  makes that host service fail (out of memory), to show what a user\n"
     "                       would see; repeat for more; an unknown name lists the known ones\n",
     {{"--module", true, false}, {"--fail", true, true}}, {}, About},
    {"params", "tbhost params [--type normal|inner|radial] [--module MODULE]",
     "Lists the controls as a user sees them for one shadow type: groups, names, types, state\n"
     "(shown, hidden, disabled, collapsed), values and defaults, and what each accepts.\n\n"
     "  --type TYPE          the shadow type: normal (the default), inner or radial, in any case\n"
     "  --module MODULE      " TB2_MODULE_TEXT,
     {{"--type", true, false}, {"--module", true, false}}, {}, ParamsCommand},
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
     "(\"Style/Distance\", \"Advanced/Distance\"); a group has no value (naming one lists its\n"
     "controls). VALUE by the control's type:\n"
     "  slider   a decimal number in the units shown (\"40\", \"12.5\", \"1.5e2\"); percent sliders\n"
     "           take 0 to 100, with or without \"%\" (\"75%\")\n"
     "  angle    degrees (\"90\", \"-45\", \"495\")\n"
     "  point    X,Y in pixels (\"120,80\")\n"
     "  colour   #RRGGBB in hexadecimal (\"#FF8000\")\n"
     "  popup    an item by its name, in any case (\"Inner\", \"stencil luma\"), or by its number\n"
     "           from 1, separators counted\n"
     "A control the shadow type hides or disables, or one of the texture's without --texture, is\n"
     "set as given, with a warning that it has no effect.\n",
     {{"-o", true, false},
      {"--texture", true, false},
      {"--set", true, true},
      {"--depth", true, false},
      {"--downsample", true, false},
      {"--module", true, false}},
     {"LAYER.png"}, RenderCommand},
    {"sample", "tbhost sample layer|texture OUT.png [--size WxH]",
     "Writes a picture to render with: a layer (shapes with soft edges on transparency) or a\n"
     "texture (stripes).\n\n"
     "  --size WxH           its size in pixels, up to 16384 a side (480x320 by default)\n",
     {{"--size", true, false}}, {"layer|texture", "OUT.png"},
     [](const CommandLine &line, const std::string &) { return SampleCommand(line); }},
};

// How every command reads its words (CommandLine).
constexpr const char *kWords =
    "\nAn option's value is the word after it, whatever it begins with (\"-o -out.png\"). Each\n"
    "option is given once, but those that say \"repeat\". \"--\" makes the word after it an operand\n"
    "(a file name) whatever it begins with, and the words after that are read as before:\n"
    "\"tbhost render -- -in.png -o out.png\" renders the file -in.png (so does ./-in.png).\n";

// Keep this in step with the code: 0, 1 and 2 come from Run and the commands, and main can turn a
// 0 into 1.
constexpr const char *kExitStatus =
    "\nexit status:\n"
    "  0  done\n"
    "  1  it could not be done: a file it cannot read or write, its standard output among them,\n"
    "     or the module or the render failed\n"
    "  2  a command line it cannot run: an unknown command, option or control, a missing,\n"
    "     repeated or bad value, or an output that is one of the inputs\n"
    "  128 + N  it was ended by signal N (130 for Ctrl-C); a file it was replacing stays as it was\n";

// Case matters here, unlike in the --type value. The pointer is into the static table, so it stays
// valid while the program runs; null means there is no such command.
const Command *Find(const std::string &command) {
    for (const Command &c : kCommands)
        if (command == c.command) return &c;
    return nullptr;
}

void Usage(std::ostream &out) {
    // Comparing addresses finds the first row, so "usage: " appears once. The other rows get seven
    // spaces, the same width, to line the synopses up.
    for (const Command &c : kCommands) out << (&c == kCommands ? "usage: " : "       ") << c.synopsis << "\n";
}

// Each help text ends its own last line, and kWords and kExitStatus each begin with a newline,
// which makes the blank lines between the parts.
void Help(std::ostream &out, const Command &c) { out << "usage: " << c.synopsis << "\n\n" << c.help << kWords << kExitStatus; }

// Returns the error for the caller to throw, so that "tbhost nosuch" and "tbhost help nosuch" give
// the same message. The names are read from the table and need no upkeep here.
UsageError UnknownCommand(const std::string &command) {
    std::vector<std::string> names;
    for (const Command &c : kCommands) names.emplace_back(c.command);
    return UsageError("unknown command " + command + "; the commands are " + Listed(names) +
                      " (tbhost help COMMAND tells more)");
}

// Eight digits with leading zeros: 255 gives "0x000000FF". With the terminator that takes 11 of
// the 16 bytes.
std::string HexWord(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Loading the module is enough to fill both records, so global set-up is not run and no set-down
// is due.
int Info(const CommandLine &line, const std::string &defaultModule) {
    const std::string path = line.Operands().empty() ? defaultModule : line.Operands().front();
    Host host;
    Module &module = host.LoadModule(path);
    const Pipl &pipl = module.PiplResource();
    std::cout << "PiPL of " << path << " (" << pipl.properties.size() << " properties)\n";
    // Each of these is a pair of numbers, printed with a dot between: 2 and 0 give "2.0".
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
    // Info does no comparison of its own: the closing line rests on LoadModule having returned,
    // since an exception from it leaves this function before anything is printed.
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

// Global set-up as the host runs it, the About text, then set-down. The --fail host services
// are made to fail (by name), to show what the user would see.
int About(const CommandLine &line, const std::string &defaultModule) {
    // The names are checked before the host is made, so a misspelt one is a usage error that costs
    // no module load.
    const std::vector<std::string> &faults = line.Values("--fail");
    for (const std::string &name : faults)
        if (!Faults::IsKnown(name)) throw UsageError("unknown fault " + name + "; known: " + Faults::KnownNames());
    Host host;
    host.LoadModule(line.Value("--module", defaultModule));
    // Has to come before Setup, so that the services already fail while global set-up runs.
    for (const std::string &name : faults) host.Fault().Fail(name, PF_Err_OUT_OF_MEMORY);
    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
    PF_Err err = global.Setup();
    if (err != PF_Err_NONE) {
        // What the effect told the user comes first, then the host's error code. Set-down is not
        // run after a set-up that failed.
        if (!global.ShownMessage().empty()) std::cerr << global.ShownMessage() << "\n";
        std::cerr << "tbhost: global set-up failed with " << ErrorText(err) << "\n";
        return 1;
    }
    // Emptied first, so that a message left by set-up cannot be printed as the About text.
    host.OutData().return_msg[0] = 0;
    err = host.Send(PF_Cmd_ABOUT);
    std::cout << host.OutData().return_msg << "\n";
    // Runs whatever the About call returned; err keeps that result for the test below, as the
    // set-down does not touch it.
    global.Setdown();
    if (err != PF_Err_NONE) {
        std::cerr << "tbhost: about failed with " << ErrorText(err) << "\n";
        return 1;
    }
    return 0;
}

// The command's work; its exit status.
int Run(const std::vector<std::string> &args) {
    // With no command the synopses go to standard error with status 2. Asked for by --help, the
    // same text goes to standard output with status 0.
    if (args.empty()) {
        Usage(std::cerr);
        return 2;
    }
    try {
        const std::string &name = args[0];
        if (name == "--help" || name == "-h") {
            Usage(std::cout);
            return 0;
        }
        if (name == "help") {
            // The size is tested first because args[1] exists only from two words on. "help
            // --help" gives the general usage, "help params" that command's help, and "help params
            // render" is refused.
            if (args.size() == 1 || args[1] == "--help" || args[1] == "-h") Usage(std::cout);
            else if (args.size() > 2) throw UsageError("help takes one command");
            else if (const Command *c = Find(args[1])) Help(std::cout, *c);
            else throw UnknownCommand(args[1]);
            return 0;
        }
        const Command *command = Find(name);
        // An unknown command takes no options, help among them: "nosuch --help" is as unknown as
        // "help nosuch".
        if (!command) throw UnknownCommand(name);
        // The words after the command's name: "tbhost render in.png -o out.png" passes "render"
        // and three words. It is built inside the try, so that a UsageError thrown while reading
        // them also ends in status 2.
        const CommandLine line(name, command->options, command->operands, {args.begin() + 1, args.end()});
        // Answered before the command runs, so help needs no module.
        if (line.HelpAsked()) {
            Help(std::cout, *command);
            return 0;
        }
        // TB2_DEFAULT_MODULE is fixed at build time; a command uses it when the user names no
        // module.
        return command->run(line, TB2_DEFAULT_MODULE);
    } catch (const UsageError &e) {
        // This handler must stand before the one for std::exception, from which UsageError
        // derives: after it, a usage error would end in status 1 instead of 2.
        std::cerr << "tbhost: " << e.what() << "\n";
        return 2;
    } catch (const std::bad_alloc &) {
        // Has its own handler because the text of bad_alloc's what() depends on the library and
        // may tell a user little.
        std::cerr << "tbhost: out of memory\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "tbhost: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Made before any command runs and kept until main ends, so that whatever the commands send to
    // std::cout passes through its checked buffer.
    StandardOutput out;
    // The program's own name is left out; with no further words the list is empty, and Run prints
    // the usage.
    const int status = Run({argv + 1, argv + argc});
    // Asked for here because the destructor also writes out the rest but cannot report a failure.
    // The message goes to std::cerr, which does not use this buffer.
    if (const int err = out.Finish()) {
        std::cerr << "tbhost: cannot write to standard output: " << std::strerror(err) << "\n";
        // A lost report turns success into failure, but a command that already failed keeps its
        // own status: 0 becomes 1, while 2 stays 2.
        return status == 0 ? 1 : status;
    }
    return status;
}
