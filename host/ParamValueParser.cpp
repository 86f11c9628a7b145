/*
 * Resolves the name first, then reads the text by that control's type and puts the result into a
 * copy of the definition's value union. Parsing only reads the store; ApplyAssignments is the one
 * function here that writes to it, once its whole list has parsed. Find and DisplayName both rest
 * on Named, so a name counts as repeated by the same exact comparison in both. The definitions
 * must therefore be in the store before a name can be resolved.
 */
#include "ParamValueParser.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A popup item with exactly this text is a dividing line. It takes up an item number like its
// neighbours but is refused as a choice.
constexpr const char *kSeparator = "(-";

std::string Quote(const std::string &s) { return "\"" + s + "\""; }

// Strips blanks and tabs at both ends; text made up of nothing else becomes empty.
std::string Trim(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// For messages only: %g keeps six significant digits, so 1234567 reads as 1.23457e+06.
std::string Number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A whole string as one finite decimal number ("12", "-0.5", "1e3"), or false: strtod's
// hexadecimal, "inf" and "nan" are not numbers a user types for a control.
bool ParseNumber(const std::string &text, double &out) {
    const std::string t = Trim(text);
    if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    errno = 0;
    char *end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1-2" passes the character filter but
    // ends early and is refused here. errno catches a result out of range, such as "1e999". The
    // output may have been written even when the result is false.
    return errno == 0 && end == t.c_str() + t.size() && std::isfinite(out);
}

// 16.16 fixed point holds -32768 up to just under 32768; ParamStore::ToFixed then fits.
constexpr double kFixedMin = -32768.0;
// The upper limit is a whole number, so 32767.5 is refused as well.
constexpr double kFixedMax = 32767.0;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Matches the exact name, case included, and returns positions in ascending order. The search
// starts at 1, so position 0 cannot be reached by name.
std::vector<int> ParamValueParser::Named(const std::string &name) const {
    std::vector<int> found;
    for (int p = 1; p < store.Count(); ++p) {
        if (store.Definition(p).name == name) found.push_back(p);
    }
    return found;
}

std::string ParamValueParser::DisplayName(int position) const {
    const std::string name = store.Definition(position).name;
    // The control finds itself in this list, so fewer than two entries means that its name is
    // unique.
    if (Named(name).size() < 2) return name;
    const std::string group = store.GroupOf(position);
    return group.empty() ? name : group + "/" + name;
}

int ParamValueParser::Find(const std::string &fullName) const {
    // Splits at the last slash: "A/B/Distance" looks for "Distance" in the group "A/B".
    const size_t slash = fullName.rfind('/');
    const std::string name = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
    std::vector<int> found = Named(name);
    if (slash != std::string::npos) {
        const std::string group = fullName.substr(0, slash);
        std::vector<int> inGroup;
        for (int p : found) {
            if (store.GroupOf(p) == group) inGroup.push_back(p);
        }
        found = inGroup;
    }
    // The check for an empty name refuses "Advanced/" even if some control has an empty name.
    if (name.empty() || found.empty()) throw ParamValueError("unknown parameter " + Quote(fullName));
    if (found.size() > 1) {
        std::string choices;
        for (int p : found) {
            // A control outside any group is left out of the suggestions, since its display name
            // would be the same ambiguous bare name again.
            if (!ParamStore::HasValue(store.Definition(p).param_type) || store.GroupOf(p).empty()) continue;
            choices += (choices.empty() ? "" : " or ") + Quote(DisplayName(p));
        }
        throw ParamValueError("parameter " + Quote(fullName) + " is ambiguous: use " + choices);
    }
    return found.front();
}

ParamValueParser::Assignment ParamValueParser::Parse(const std::string &assignment) const {
    // The first "=" divides the text, so a value may contain further ones: "A=B=C" gives the name
    // "A" and the value "B=C".
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        throw ParamValueError("--set needs NAME=VALUE, got " + Quote(assignment));
    return Parse(assignment.substr(0, eq), assignment.substr(eq + 1));
}

ParamValueParser::Assignment ParamValueParser::Parse(const std::string &name, const std::string &text) const {
    const int position = Find(Trim(name));
    const PF_ParamDef def = store.Definition(position);
    const std::string shown = Quote(DisplayName(position));
    // Starting from the definition's own union keeps the fields that the cases below do not set,
    // such as a slider's limits.
    Assignment a{position, def.u};
    const std::string value = Trim(text);
    switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: {
        const bool percent = (def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) != 0;
        std::string digits = value;
        // The sign is dropped without scaling: "50%" is stored as 50. On a slider without the
        // percent flag it stays in the text and ParseNumber refuses it.
        if (percent && !digits.empty() && digits.back() == '%') digits.pop_back();
        double v;
        if (!ParseNumber(digits, v)) throw ParamValueError(shown + " needs a number, got " + Quote(value));
        const double lo = def.u.fs_d.valid_min, hi = def.u.fs_d.valid_max;
        if (v < lo || v > hi) {
            const char *unit = percent ? " %" : "";
            throw ParamValueError("value " + Number(v) + " for " + shown + " is outside " + Number(lo) +
                                  unit + " to " + Number(hi) + unit);
        }
        a.value.fs_d.value = v;
        return a;
    }
    case PF_Param_ANGLE: {
        double v;
        if (!ParseNumber(value, v)) throw ParamValueError(shown + " needs an angle in degrees, got " + Quote(value));
        // Checked before the conversion to fixed point, which cannot hold more. Angles are not
        // wrapped: 450 stays 450 degrees.
        if (v < kFixedMin || v > kFixedMax)
            throw ParamValueError("angle " + Number(v) + " for " + shown + " is outside -32768 to 32767 degrees");
        a.value.ad.value = ParamStore::ToFixed(v);
        return a;
    }
    case PF_Param_POINT: {
        // The first comma separates the two numbers. With "1,2,3" the rest, "2,3", is not a number
        // and is refused, while "10, 20" works because ParseNumber trims each half.
        const size_t comma = value.find(',');
        double x, y;
        if (comma == std::string::npos || !ParseNumber(value.substr(0, comma), x) ||
            !ParseNumber(value.substr(comma + 1), y))
            throw ParamValueError(shown + " needs a point as x,y in pixels, got " + Quote(value));
        if (x < kFixedMin || x > kFixedMax || y < kFixedMin || y > kFixedMax)
            throw ParamValueError("point " + value + " for " + shown + " is outside -32768 to 32767 pixels");
        a.value.td.x_value = ParamStore::ToFixed(x);
        a.value.td.y_value = ParamStore::ToFixed(y);
        return a;
    }
    case PF_Param_COLOR: {
        int digits[6];
        bool ok = value.size() == 7 && value[0] == '#';
        // The length test comes first so that the indexing stays inside the text. The loop stops
        // at the first bad digit, so the array is completely filled only when ok is still true.
        for (int i = 0; ok && i < 6; ++i) ok = (digits[i] = HexDigit(value[size_t(i) + 1])) >= 0;
        if (!ok) throw ParamValueError(shown + " needs a colour as #RRGGBB, got " + Quote(value));
        // Alpha comes first in the pixel and is set to opaque. "#FF8000" gives red 15*16+15 = 255,
        // green 8*16+0 = 128 and blue 0.
        a.value.cd.value = PF_Pixel{255, A_u_char(digits[0] * 16 + digits[1]),
                                    A_u_char(digits[2] * 16 + digits[3]), A_u_char(digits[4] * 16 + digits[5])};
        return a;
    }
    case PF_Param_POPUP: {
        const std::vector<std::string> items = store.PopupItems(position);
        int item = 0;
        double n;
        // A whole number is taken as an item number before names are tried, so "3" means the third
        // item even if another item is called "3". "2.5" falls through to the names.
        if (ParseNumber(value, n) && n == std::floor(n)) {
            // The range is tested on the double, so a huge number never reaches the conversion to
            // int.
            if (n < 1 || n > double(items.size()))
                throw ParamValueError("item " + Number(n) + " of " + shown + " is outside 1 to " +
                                      std::to_string(items.size()));
            item = int(n);
        } else {
            // Zero means not found yet, which also ends the loop at the first match when two items
            // share a name.
            for (size_t i = 0; i < items.size() && !item; ++i) {
                if (items[i] == value) item = int(i) + 1;
            }
            if (!item) {
                std::string names;
                for (const std::string &s : items) {
                    if (s != kSeparator) names += (names.empty() ? "" : ", ") + s;
                }
                throw ParamValueError(Quote(value) + " is not an item of " + shown + " (" + names + ")");
            }
        }
        // Covers both routes, a number that points at a separator and the separator's own text.
        // The item is at least 1 here, so the index is valid.
        if (items[size_t(item) - 1] == kSeparator)
            throw ParamValueError("item " + std::to_string(item) + " of " + shown + " is a separator");
        a.value.pd.value = item;
        return a;
    }
    default:
        throw ParamValueError("parameter " + shown + " has no value to set");
    }
}

PF_Err ApplyAssignments(ParamStore &store, const std::vector<std::string> &assignments) {
    const ParamValueParser parser(store);
    std::vector<ParamValueParser::Assignment> parsed;
    for (const std::string &s : assignments) parsed.push_back(parser.Parse(s));
    // Values are stored in list order, so when a control is named twice its last assignment is
    // stored last. An empty list sends no update.
    for (const auto &a : parsed) store.StoreValue(a.position, a.value);
    return parsed.empty() ? PF_Err_NONE : store.ParamsChanged();
}
