/*
 * Counts calls by name and decides from those counts which of them must fail. Fail turns a
 * relative request into an absolute call number, and Check advances the count and compares it with
 * that number. Counts and rules share one mutex, so services on several threads each get their own
 * call number. The list of known switches only serves to recognise and print names; Check does not
 * consult it.
 */
#include "Faults.h"

#include <algorithm>
#include <cctype>

namespace {

// The switches the host's services ask for; N stands for a whole number (a parameter position
// or a checkout id), SUITE for a suite's name.
constexpr const char *kKnown[] = {
    "add_param", "checkout_param", "checkout_param@N", "checkin_param", "checkin_param@N",
    "checkout_layer:N", "checkout_layer_pixels:N", "checkout_output", "fill", "copy",
    "transfer_rect", "iterate", "iterateFloat", "PF_NewWorld", "PF_DisposeWorld",
    "PF_GetFloatingPointColorFromColorDef", "PF_UpdateParamUI", "PF_UpdateParamUI@N",
    "host_new_handle", "host_lock_handle", "host_dispose_handle", "AEGP_GetLayerFlags",
    "AEGP_GetEffectLayer", "AEGP_GetNewEffectForEffect", "AEGP_DisposeEffect",
    "AEGP_GetNewEffectStreamByIndex", "AEGP_GetNewEffectStreamByIndex@N", "AEGP_DisposeStream",
    "AEGP_DisposeStream@N", "AEGP_SetDynamicStreamFlag", "AEGP_SetDynamicStreamFlag@N", "suite:SUITE",
    "render_thread", "worker_thread",
};

// After the last "@" or ":", N takes a whole number and SUITE any name that is not empty.
bool Matches(const std::string &pattern, const std::string &name) {
    // For "checkout_param@N" the cut falls just after the "@" and the wildcard is "N". When
    // neither character is found, npos + 1 wraps to 0.
    const size_t cut = pattern.find_last_of("@:") + 1;  // 0 when there is neither
    const std::string wild = pattern.substr(cut);
    if (cut == 0 || (wild != "N" && wild != "SUITE")) return name == pattern;
    // The name must be longer than the fixed part, so "checkout_param@" is rejected while
    // "checkout_param@12" goes on to the digit test.
    if (name.size() <= cut || name.compare(0, cut, pattern, 0, cut) != 0) return false;
    return wild == "SUITE" ||
           std::all_of(name.begin() + long(cut), name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

void Faults::Fail(const std::string &name, PF_Err code, int nth, int times) {
    std::lock_guard<std::mutex> lock(mutex);
    // If the name was already checked 3 times, nth 2 gives first call 5. A new rule replaces the
    // earlier one for the same name.
    rules[name] = Rule{code, calls[name] + (nth < 1 ? 1 : nth), times};
}

void Faults::Clear(const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex);
    rules.erase(name);
}

void Faults::ClearAll() {
    std::lock_guard<std::mutex> lock(mutex);
    rules.clear();
}

PF_Err Faults::Check(const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex);
    // The call is counted even without a rule, so that a rule added later starts from the right
    // number.
    const int call = ++calls[name];
    auto it = rules.find(name);
    if (it == rules.end()) return PF_Err_NONE;
    const Rule &rule = it->second;
    if (call < rule.firstCall) return PF_Err_NONE;
    // With first call 5 and times 2, calls 5 and 6 fail and 7 succeeds. The spent rule stays in
    // the map but no longer matches.
    if (rule.times > 0 && call >= rule.firstCall + rule.times) return PF_Err_NONE;
    return rule.code;
}

int Faults::Calls(const std::string &name) const {
    std::lock_guard<std::mutex> lock(mutex);
    // Uses find rather than [], so that asking about a name does not add it to the checked names.
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
}

std::vector<std::string> Faults::CheckedNames() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> names;
    for (const auto &entry : calls) names.push_back(entry.first);
    return names;
}

void Faults::ResetCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
    // Rules hold absolute call numbers, which would mean nothing once the counts start again from
    // 0.
    rules.clear();
}

bool Faults::IsKnown(const std::string &name) {
    return std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char *p) { return Matches(p, name); });
}

std::string Faults::KnownNames() {
    std::string names;
    for (const char *p : kKnown) names += (names.empty() ? "" : ", ") + std::string(p);
    return names;
}
