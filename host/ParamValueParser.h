// Parses an assignment to a control, NAME=VALUE, in the units a user sees, against the definitions
// the host stored at set-up: sliders as shown (percent sliders 0 to 100, an optional "%"),
// angles in degrees, points as "x,y" pixels, the colour as #RRGGBB, popups by item name or
// number. A name that occurs twice takes its group: "Advanced/Distance". Names, groups and
// items match as written or, when nothing matches so, in any case ("shadow type=inner").
// Every refusal is a ParamValueError whose message is one line for the user in tbhost's words
// ("control", as its help says), the value as the user typed it; a number too large to hold is
// outside the range. An unknown name offers the names that begin with it, else the nearest; a
// group lists what it holds; the layer points to --texture.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ParamStore.h"

struct ParamValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ParamValueParser {
public:
    explicit ParamValueParser(const ParamStore &store) : store(store) {}

    struct Assignment {
        int position;
        PF_ParamDefUnion value;  // the host's representation, ready for ParamStore::SetValue
    };
    Assignment Parse(const std::string &assignment) const;  // "NAME=VALUE"
    Assignment Parse(const std::string &name, const std::string &value) const;

    // The position of a control by name or "Group/Name".
    int Find(const std::string &name) const;
    // The name that tells the control apart: "Distance" or, when it occurs twice, "Style/Distance".
    std::string DisplayName(int position) const;

private:
    std::vector<int> Named(const std::string &name) const;
    std::vector<int> Members(int groupStart) const;  // controls with a value and layers, nested ones too
    std::vector<int> Enclosing(int position) const;  // the groups around a position, innermost first
    // "; did you mean ...?" or "": the names that begin with what was typed, else the nearest.
    std::string Nearest(const std::string &typed) const;
    // For an unknown "Group/Name" whose Name is a control elsewhere: those controls' full names.
    std::string Elsewhere(const std::string &group, const std::string &name) const;
    std::string Offer(const std::vector<int> &positions) const;  // up to three, or ""
    std::string GroupText(int groupStart) const;  // "\"Style\" is a group (...)"

    const ParamStore &store;
};

// Parses every assignment first, then stores them all, so a bad one changes nothing; then
// sends the parameter-UI update (ParamStore::ParamsChanged) and returns its code. The
// positions set, in order, go to `positions` when given.
PF_Err ApplyAssignments(ParamStore &store, const std::vector<std::string> &assignments,
                        std::vector<int> *positions = nullptr);
