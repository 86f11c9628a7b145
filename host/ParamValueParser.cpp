/*
 * Turns NAME=VALUE text into a control's position and a value in the host's representation, and
 * refuses bad input by throwing ParamValueError. Control runs from Parse, which splits the text,
 * to Find, which resolves the name, and then to a switch on the control's type that reads and
 * range-checks the value. When a name fails, Find builds its hint through Elsewhere and then
 * Nearest, both of which end in Offer and DisplayName. The parser holds only a const reference to
 * the store and caches nothing, so the store must outlive it and already hold its definitions.
 * ApplyAssignments is the one place here that writes to the store.
 */
#include "ParamValueParser.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The text of a popup item that is only a dividing line. Such an item keeps its number in the
// list, but it cannot be chosen and is left out of the names a message lists.
constexpr const char *kSeparator = "(-";

std::string Quote(const std::string &s) { return "\"" + s + "\""; }

std::string Trim(const std::string &s) {
    // Only spaces and tabs are cut. Once a first kept character is found the search from the end
    // must succeed too, so the length cannot wrap: " 12\t" has b = 1 and last = 2, giving 2
    // characters.
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string Number(double v) {
    char buf[64];
    // %g keeps six significant digits and drops trailing zeros, so a limit of 100.0 reads "100"
    // and 0.5 reads "0.5".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A whole string as one decimal number ("12", "-0.5", "1e3"), or false: strtod's hexadecimal,
// "inf" and "nan" are not numbers a user types for a control. A number too large to hold
// (strtod's overflow) comes out infinite, so that it is outside every range and is echoed as
// typed; one too small to hold is the value strtod gives for it, 0 or next to it.
bool ParseNumber(const std::string &text, double &out) {
    const std::string t = Trim(text);
    // The character filter runs before strtod, which would otherwise accept "0x10", "inf" and
    // "nan". Letters other than e and E end the parse here.
    if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    // strtod sets errno only on failure, so a value left by an earlier call would be mistaken for
    // its own.
    errno = 0;
    char *end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // The end check refuses text that strtod read only in part: "1-2" stops after the 1, and a
    // lone "+" converts nothing. ERANGE still counts as a number, which leaves the refusal to the
    // caller's range check.
    return (errno == 0 || errno == ERANGE) && end == t.c_str() + t.size();
}

// 16.16 fixed point holds -32768 up to just under 32768; ParamStore::ToFixed then fits.
constexpr double kFixedMin = -32768.0;
// Both limits are inclusive and are the ones the angle and point messages print, so 32767.5 is
// refused.
constexpr double kFixedMax = 32767.0;

// Names and items match as written or, when nothing does, in any case.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The size test keeps text[i] in range. An empty start matches every text, and Fold changes only A
// to Z, so other bytes, accented letters among them, must be equal.
bool BeginsIgnoringCase(const std::string &text, const std::string &start) {
    if (start.size() > text.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        if (Fold(text[i]) != Fold(start[i])) return false;
    }
    return true;
}

bool SameIgnoringCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && BeginsIgnoringCase(a, b);
}

// The candidates whose text is `wanted` as written or, when none is, in any case.
template <class Text>
std::vector<int> Matching(const std::vector<int> &candidates, const std::string &wanted, Text text) {
    // One exact match shuts out all the folded ones. With controls "Size" and "size", typing
    // "size" finds just the second, while "SIZE" finds both. Candidates keep their order, which
    // callers rely on when they take the first.
    std::vector<int> exact, folded;
    for (int c : candidates) {
        const std::string t = text(c);
        if (t == wanted) exact.push_back(c);
        else if (SameIgnoringCase(t, wanted)) folded.push_back(c);
    }
    return exact.empty() ? folded : exact;
}

// Levenshtein distance, ignoring case.
size_t EditDistance(const std::string &a, const std::string &b) {
    // One row of the distance table is enough: after round i, row[j] is the distance from the
    // first i characters of a to the first j of b. It starts as the cost of inserting j
    // characters.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because it is the diagonal
            // neighbour of the next column.
            const size_t above = row[j];
            // The three choices are dropping a character of a, adding one of b, or replacing one,
            // which costs 0 when the two already match. "Sze" to "Size" comes to 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Fold(a[i - 1]) != Fold(b[j - 1]))});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Join(const std::vector<std::string> &parts, const char *separator) {
    std::string out;
    // The separator is added only once there is text before it, so a single part comes out bare.
    for (const std::string &p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

const char *KindOf(PF_ParamType type) {
    switch (type) {
    case PF_Param_FLOAT_SLIDER: return "slider";
    case PF_Param_POPUP: return "popup";
    case PF_Param_ANGLE: return "angle";
    case PF_Param_POINT: return "point";
    case PF_Param_COLOR: return "colour";
    default: return "control";
    }
}

// Returns -1 for any other character, which the colour case tests for.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<int> ParamValueParser::Named(const std::string &name) const {
    std::vector<int> all;
    // Starts at 1 because parameter 0 of an After Effects effect is its input layer, not a
    // control. Groups and layers are matched as well as controls, so callers that want only
    // controls must filter by type.
    for (int p = 1; p < store.Count(); ++p) all.push_back(p);
    return Matching(all, name, [&](int p) { return std::string(store.Definition(p).name); });
}

std::vector<int> ParamValueParser::Members(int groupStart) const {
    std::vector<int> members;
    // The depth starts at 1 for the group itself, and the loop stops when that group's own end
    // brings it to 0. For start, slider, start, popup, end, end it runs 1, 2, 2, 1, 0 and collects
    // the slider and the popup.
    int depth = 1;
    for (int p = groupStart + 1; p < store.Count() && depth > 0; ++p) {
        const PF_ParamType type = store.Definition(p).param_type;
        depth += type == PF_Param_GROUP_START ? 1 : type == PF_Param_GROUP_END ? -1 : 0;
        if (ParamStore::HasValue(type) || type == PF_Param_LAYER) members.push_back(p);
    }
    return members;
}

std::vector<int> ParamValueParser::Enclosing(int position) const {
    std::vector<int> open;
    // The list works as a stack of groups still open just before the position, so a group's start
    // is not counted as enclosing itself.
    for (int p = 1; p < position && p < store.Count(); ++p) {
        const PF_ParamType type = store.Definition(p).param_type;
        if (type == PF_Param_GROUP_START) open.push_back(p);
        // An end with no open group is ignored, since pop_back on an empty vector is undefined.
        if (type == PF_Param_GROUP_END && !open.empty()) open.pop_back();
    }
    return {open.rbegin(), open.rend()};
}

// The text starts with "; " so that it can be appended straight to a message. Only the first three
// positions are named, in the order given.
std::string ParamValueParser::Offer(const std::vector<int> &positions) const {
    std::vector<std::string> names;
    for (int p : positions) {
        if (names.size() < 3) names.push_back(Quote(DisplayName(p)));
    }
    return names.empty() ? "" : "; did you mean " + Join(names, " or ") + "?";
}

std::string ParamValueParser::Nearest(const std::string &typed) const {
    // An empty text begins every name, so without this the hint would offer arbitrary controls.
    if (typed.empty()) return "";
    std::vector<int> controls;
    for (int p = 1; p < store.Count(); ++p) {
        if (ParamStore::HasValue(store.Definition(p).param_type)) controls.push_back(p);
    }
    // A name stopped short ("Sof"): the names it begins, before any that are merely close. With
    // a group typed, the full name must begin so.
    const bool grouped = typed.find('/') != std::string::npos;
    std::vector<int> begun;
    for (int p : controls) {
        const std::string name = store.Definition(p).name, group = store.GroupOf(p);
        if (grouped ? !group.empty() && BeginsIgnoringCase(group + "/" + name, typed) : BeginsIgnoringCase(name, typed))
            begun.push_back(p);
    }
    if (!begun.empty()) return Offer(begun);

    // Near enough to be a slip of the keys: two edits, or one in four for longer names.
    size_t best = std::max<size_t>(2, typed.size() / 4);  // the farthest yet to offer
    std::vector<int> nearest;
    for (int p : controls) {
        const std::string name = store.Definition(p).name, group = store.GroupOf(p);
        // The typed text is measured against both the bare and the full name and the smaller
        // distance counts, so a slip in the group part is caught too.
        size_t d = EditDistance(typed, name);
        if (!group.empty()) d = std::min(d, EditDistance(typed, group + "/" + name));
        if (d > best) continue;
        // A closer name discards those gathered so far, and equals are kept together. Distances of
        // 2, 1, 1 leave the second and third names.
        if (d < best) {
            nearest.clear();
            best = d;
        }
        nearest.push_back(p);
    }
    return Offer(nearest);
}

std::string ParamValueParser::Elsewhere(const std::string &group, const std::string &name) const {
    std::vector<int> named;
    for (int p : Named(name)) {
        // A group or layer of the same name is dropped, as it could not take the value.
        if (ParamStore::HasValue(store.Definition(p).param_type)) named.push_back(p);
    }
    // The group typed may sit inside the one that holds the control, as "Easing Per Attribute"
    // sits inside "Advanced" just above "Advanced/Distance": then that control is the one meant.
    std::vector<int> typedGroups;
    for (int p : Named(group)) {
        if (store.Definition(p).param_type == PF_Param_GROUP_START) typedGroups.push_back(p);
    }
    std::vector<int> around;
    for (int p : named) {
        const std::vector<int> holders = Enclosing(p);
        // A control outside every group has no holder, and front() on an empty list is undefined.
        if (holders.empty()) continue;
        for (int g : typedGroups) {
            const std::vector<int> outer = Enclosing(g);
            // holders.front() is the control's own group; the control qualifies when that group
            // also encloses the typed one.
            if (std::find(outer.begin(), outer.end(), holders.front()) != outer.end()) {
                around.push_back(p);
                // One qualifying group is enough; going on could list the same control twice.
                break;
            }
        }
    }
    return Offer(around.empty() ? named : around);
}

std::string ParamValueParser::GroupText(int groupStart) const {
    std::vector<std::string> members;
    for (int p : Members(groupStart)) members.push_back(DisplayName(p));
    const std::string name = Quote(store.Definition(groupStart).name);
    if (members.empty()) return name + " is a group that holds no controls";
    return name + " is a group (" + Join(members, ", ") + ")";
}

std::string ParamValueParser::DisplayName(int position) const {
    const std::string name = store.Definition(position).name;
    // Named prefers exact matches, so "Size" beside "size" still counts as unique and keeps its
    // short form, which Find resolves back to the same control. A group or layer sharing the name
    // does bring the group in.
    if (Named(name).size() < 2) return name;
    const std::string group = store.GroupOf(position);
    return group.empty() ? name : group + "/" + name;
}

int ParamValueParser::Find(const std::string &fullName) const {
    // Splits at the last slash, so a group name may itself contain one: "A/B/Distance" looks for
    // "Distance" in the group "A/B".
    const size_t slash = fullName.rfind('/');
    const std::string name = slash == std::string::npos ? fullName : fullName.substr(slash + 1);
    std::vector<int> found = Named(name);
    if (slash != std::string::npos)
        found = Matching(found, fullName.substr(0, slash), [&](int p) { return store.GroupOf(p); });
    // An empty name is refused even if something matched, since a parameter in the store may have
    // no name.
    if (name.empty() || found.empty()) {
        std::string offer = slash == std::string::npos || name.empty() ? "" : Elsewhere(fullName.substr(0, slash), name);
        if (offer.empty()) offer = Nearest(fullName);
        throw ParamValueError("unknown control " + Quote(fullName) + offer + " (tbhost params lists them)");
    }
    // A single match is returned whatever its type. Groups and layers pass through here, and Parse
    // refuses them with messages of their own.
    if (found.size() == 1) return found.front();
    std::vector<int> groups, controls;
    for (int p : found) {
        const PF_ParamType type = store.Definition(p).param_type;
        if (type == PF_Param_GROUP_START) groups.push_back(p);
        else if (ParamStore::HasValue(type) && !store.GroupOf(p).empty()) controls.push_back(p);
    }
    // Built in step with controls, so choices.front() is the full name of controls.front().
    std::vector<std::string> choices;
    for (int p : controls) choices.push_back(Quote(DisplayName(p)));
    if (groups.size() == 1 && controls.size() == 1) {
        // A group's name that a control elsewhere shares: what the group holds, and the full
        // name of that one control.
        const PF_ParamDef control = store.Definition(controls.front());
        throw ParamValueError(GroupText(groups.front()) + "; the " + KindOf(control.param_type) + " called " +
                              Quote(control.name) + " is " + choices.front());
    }
    throw ParamValueError("control " + Quote(fullName) + " is ambiguous: use " + Join(choices, " or "));
}

ParamValueParser::Assignment ParamValueParser::Parse(const std::string &assignment) const {
    // The first "=" divides the text, so a value may contain more of them: "A=b=c" gives the value
    // "b=c".
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        throw ParamValueError("--set needs NAME=VALUE, got " + Quote(assignment));
    return Parse(assignment.substr(0, eq), assignment.substr(eq + 1));
}

ParamValueParser::Assignment ParamValueParser::Parse(const std::string &name, const std::string &text) const {
    const int position = Find(Trim(name));
    const PF_ParamDef def = store.Definition(position);
    const std::string shown = Quote(DisplayName(position));
    // The value starts as a copy of the control's whole definition union. Each case then
    // overwrites only its value field, and the rest, such as a slider's limits, goes along
    // unchanged.
    Assignment a{position, def.u};
    const std::string value = Trim(text);
    switch (def.param_type) {
    case PF_Param_FLOAT_SLIDER: {
        const bool percent = (def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) != 0;
        std::string digits = value;
        // One "%" is taken off, and ParseNumber trims the space left by "50 %". The value stays
        // 50; it is not divided by 100.
        if (percent && !digits.empty() && digits.back() == '%') digits.pop_back();
        double v;
        if (!ParseNumber(digits, v)) throw ParamValueError(shown + " needs a number, got " + Quote(value));
        // The limits are the valid range, both ends included. An overflowing "1e999" arrives as
        // infinity and fails against a finite maximum.
        const double lo = def.u.fs_d.valid_min, hi = def.u.fs_d.valid_max;
        if (v < lo || v > hi) {
            const char *unit = percent ? " %" : "";
            throw ParamValueError("value " + value + " for " + shown + " is outside " + Number(lo) +
                                  unit + " to " + Number(hi) + unit);
        }
        a.value.fs_d.value = v;
        return a;
    }
    case PF_Param_ANGLE: {
        double v;
        if (!ParseNumber(value, v)) throw ParamValueError(shown + " needs an angle in degrees, got " + Quote(value));
        // Checked before ToFixed, which needs a number that 16.16 can hold: 90 degrees becomes 90
        // * 65536 = 5898240.
        if (v < kFixedMin || v > kFixedMax)
            throw ParamValueError("angle " + value + " for " + shown + " is outside -32768 to 32767 degrees");
        a.value.ad.value = ParamStore::ToFixed(v);
        return a;
    }
    case PF_Param_POINT: {
        // Splits at the first comma. A second one stays in the y part, where ParseNumber refuses
        // it, so "1,2,3" is not a point.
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
        // The length test comes first and keeps the index within the text; the loop stops at the
        // first character that is not a hex digit.
        for (int i = 0; ok && i < 6; ++i) ok = (digits[i] = HexDigit(value[size_t(i) + 1])) >= 0;
        if (!ok) throw ParamValueError(shown + " needs a colour as #RRGGBB, got " + Quote(value));
        // PF_Pixel puts alpha first, and the colour is made opaque. "#FF8000" gives red 15 * 16 +
        // 15 = 255, green 8 * 16 + 0 = 128 and blue 0.
        a.value.cd.value = PF_Pixel{255, A_u_char(digits[0] * 16 + digits[1]),
                                    A_u_char(digits[2] * 16 + digits[3]), A_u_char(digits[4] * 16 + digits[5])};
        return a;
    }
    case PF_Param_POPUP: {
        const std::vector<std::string> items = store.PopupItems(position);
        int item = 0;
        double n;
        // A whole number is taken as an item's position before any name is tried, so an item whose
        // own text is a number is not matched by that text. "2.5" goes on to the names.
        if (ParseNumber(value, n) && n == std::floor(n)) {
            // The range is checked on the double, because converting one too large for an int is
            // undefined. Infinity equals its own floor and is refused here.
            if (n < 1 || n > double(items.size()))
                throw ParamValueError("item " + value + " of " + shown + " is outside 1 to " +
                                      std::to_string(items.size()));
            item = int(n);
        } else {
            std::vector<int> indices;
            for (size_t i = 0; i < items.size(); ++i) indices.push_back(int(i));
            const std::vector<int> named = Matching(indices, value, [&](int i) { return items[size_t(i)]; });
            // Indices count from 0 and popup values from 1, which leaves 0 free to mean that
            // nothing matched.
            if (!named.empty()) item = named.front() + 1;  // separators repeat; the first stands
            if (!item) {
                std::string names;
                for (const std::string &s : items) {
                    if (s != kSeparator) names += (names.empty() ? "" : ", ") + s;
                }
                throw ParamValueError(Quote(value) + " is not an item of " + shown + " (" + names + ")");
            }
        }
        // Both branches leave item within 1 to the number of items, so the index is valid. With
        // items "None", "(-" and "Inner", typing "3" or "inner" gives 3 and typing "2" is refused.
        if (items[size_t(item) - 1] == kSeparator)
            throw ParamValueError("item " + std::to_string(item) + " of " + shown + " is a separator");
        a.value.pd.value = item;
        return a;
    }
    case PF_Param_GROUP_START:
        throw ParamValueError(GroupText(position));
    case PF_Param_LAYER: {
        // Named as typed, with its group when one was given: "Texture/Layer".
        const std::string group = store.GroupOf(position);
        const bool grouped = Trim(name).find('/') != std::string::npos && !group.empty();
        throw ParamValueError(Quote(grouped ? group + "/" + def.name : DisplayName(position)) +
                              " is a layer: give it with --texture FILE.png");
    }
    default:
        throw ParamValueError("control " + shown + " has no value to set");
    }
}

PF_Err ApplyAssignments(ParamStore &store, const std::vector<std::string> &assignments, std::vector<int> *positions) {
    const ParamValueParser parser(store);
    std::vector<ParamValueParser::Assignment> parsed;
    for (const std::string &s : assignments) parsed.push_back(parser.Parse(s));
    for (const auto &a : parsed) {
        // Values are stored in the order given, so when a control is named twice the later value
        // is stored last, and its position is reported twice.
        store.StoreValue(a.position, a.value);
        // Positions are appended, so whatever the caller's vector already held stays in front.
        if (positions) positions->push_back(a.position);
    }
    // With no assignments there is nothing to announce, and the update is not sent.
    return parsed.empty() ? PF_Err_NONE : store.ParamsChanged();
}
