/*
 * Lists the effect's controls as a table for one shadow type. The command checks the --type word,
 * loads the module, runs global set-up, has the store build the controls and then sets the popup,
 * so that the states and values read afterwards belong to that type. PrintTree walks the store
 * once in position order, and Describe turns each definition and current value into the text of
 * the columns. Once global set-up has succeeded, both returns after it run set-down first.
 */
#include "ParamsCommand.h"

#include <cctype>
#include <cstdio>
#include <iostream>

#include "host/AegpSuites.h"
#include "host/GlobalLifecycle.h"
#include "host/Host.h"
#include "host/ParamStore.h"
#include "host/ParamValueParser.h"
#include "CommandLine.h"
#include "ToolErrors.h"

namespace {

// A text over 63 characters is cut to fit the buffer.
std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Six significant digits without trailing zeros: 100.0 gives "100" and 12.50 gives "12.5".
std::string Plain(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Alpha is left out: red 255, green 128, blue 0 gives "#FF8000".
std::string Hex(const PF_Pixel &p) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", p.red, p.green, p.blue);
    return buf;
}

struct Columns {
    std::string type, range, value;
};

// What the control shows: its kind, what it accepts and the value in def.
Columns Describe(const ParamStore &store, int position, const PF_ParamDef &def) {
    switch (def.param_type) {
    case PF_Param_GROUP_START: return {"group", "", ""};
    case PF_Param_LAYER: return {"layer", "a layer", "none"};
    // Angles and points are 16.16 fixed point: 5898240 / 65536 is 90 degrees.
    case PF_Param_ANGLE: return {"angle", "degrees", Plain(def.u.ad.value / 65536.0) + " degrees"};
    case PF_Param_POINT:
        return {"point", "x,y pixels", Plain(def.u.td.x_value / 65536.0) + "," + Plain(def.u.td.y_value / 65536.0)};
    case PF_Param_COLOR: return {"colour", "#RRGGBB", Hex(def.u.cd.value)};
    case PF_Param_POPUP: {
        const std::vector<std::string> items = store.PopupItems(position);
        std::string list;
        // "(-" marks a separator. It is listed as dashes, not skipped, because it counts in the
        // item numbers.
        for (const std::string &item : items) list += (list.empty() ? "" : ", ") + (item == "(-" ? "----" : item);
        const A_long v = def.u.pd.value;
        // Popup values count from 1, so 2 picks items[1]; a value outside the list shows as "?".
        return {"popup", list, v >= 1 && v <= A_long(items.size()) ? items[size_t(v) - 1] : "?"};
    }
    case PF_Param_FLOAT_SLIDER: {
        const PF_FloatSliderDef &s = def.u.fs_d;
        const std::string unit = (s.display_flags & PF_ValueDisplayFlag_PERCENT) ? " %" : "";
        return {"slider",
                Plain(s.valid_min) + unit + " to " + Plain(s.valid_max) + unit + " (slider " +
                    Plain(s.slider_min) + " to " + Plain(s.slider_max) + ")",
                Fixed(s.value, s.precision) + unit};
    }
    default: return {"?", "", ""};
    }
}

std::string StateText(const AegpSuites::ControlState &s) {
    std::string out;
    if (s.hidden) out += "hidden";
    if (s.disabled) out += std::string(out.empty() ? "" : ", ") + "disabled";
    if (s.collapsed) out += std::string(out.empty() ? "" : ", ") + "collapsed";
    return out.empty() ? "shown" : out;
}

// A text that fills its column still gets one space, so neighbours never run together; the rest of
// that row shifts right.
std::string Pad(const std::string &s, size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

void PrintTree(Host &host, const std::string &typeName) {
    ParamStore &store = host.Get<ParamStore>();
    AegpSuites &aegp = host.Get<AegpSuites>();
    std::cout << host.LoadedModule()->Registered().name << " controls for Shadow Type " << typeName << "\n";
    std::cout << Pad("  #", 5) << Pad("Control", 30) << Pad("Type", 8) << Pad("State", 28)
              << Pad("Value", 24) << "Accepts\n";
    int depth = 0;
    // Position 0 is the effect's input layer, not a control in the list.
    for (int p = 1; p < store.Count(); ++p) {
        const PF_ParamDef def = store.Definition(p);
        if (def.param_type == PF_Param_GROUP_END) {
            // An unmatched group end must not take depth below zero: cast to size_t for the
            // indent, it would become a huge length.
            if (depth > 0) --depth;
            continue;
        }
        // Every control stands at its default but the chosen shadow type.
        Columns c = Describe(store, p, store.ValueAt(p, host.settings.currentTime, host.settings.timeScale));
        // The two texts are compared, not the numbers, so a difference too small to print is not
        // marked: at precision 1, 40.04 against 40 shows plain "40.0".
        const std::string dflt = Describe(store, p, def).value;
        if (c.value != dflt) c.value += " (default " + dflt + ")";
        std::string line = Pad((p < 10 ? "  " : " ") + std::to_string(p), 5) +
                           Pad(std::string(size_t(depth) * 2, ' ') + def.name, 30) + Pad(c.type, 8) +
                           Pad(StateText(aegp.State(p)), 28) + Pad(c.value, 24) + c.range;
        if (def.flags & PF_ParamFlag_CANNOT_TIME_VARY) line += "; cannot be keyframed";
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::cout << line << "\n";
        // Raised after the row is printed, so a group's name stands at the outer indent and its
        // controls two spaces further in.
        if (def.param_type == PF_Param_GROUP_START) ++depth;
    }
}

}  // namespace

int ParamsCommand(const CommandLine &line, const std::string &defaultModule) {
    const std::string module = line.Value("--module", defaultModule);
    const std::string type = line.Value("--type", "normal");
    // In any case, as --set takes the popup's items.
    std::string lower = type;
    // The cast is needed because tolower is undefined for negative char values.
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const char *const kTypes[] = {"normal", "inner", "radial"};
    const char *const kItems[] = {"Normal", "Inner", "Radial"};
    // Counted from 1 so that 0 can mean no match: "radial" gives 3, which is kItems[2] below.
    int item = 0;
    for (int i = 0; i < 3; ++i) {
        if (lower == kTypes[i]) item = i + 1;
    }
    // Thrown before the host exists, so a mistyped type costs no module load.
    if (!item) throw UsageError("unknown shadow type \"" + type + "\" (normal, inner or radial)");

    Host host;
    host.LoadModule(module);
    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
    PF_Err err = global.Setup();
    if (err != PF_Err_NONE) {
        if (!global.ShownMessage().empty()) std::cerr << global.ShownMessage() << "\n";
        std::cerr << "tbhost: global set-up failed with " << ErrorText(err) << "\n";
        return 1;
    }
    ParamStore &store = host.Get<ParamStore>();
    err = store.SetupParams();
    if (err == PF_Err_NONE) {
        // Chosen the way a user would: by the popup's item, which sends the UI update.
        const ParamValueParser parser(store);
        const ParamValueParser::Assignment a = parser.Parse("Shadow Type", kItems[item - 1]);
        err = store.SetValue(a.position, a.value);
    }
    // Catches a failure of either step, SetupParams or SetValue.
    if (err != PF_Err_NONE) {
        std::cerr << "tbhost: control set-up failed with " << ErrorText(err) << "\n";
        global.Setdown();
        return 1;
    }
    PrintTree(host, kItems[item - 1]);
    global.Setdown();
    return 0;
}
