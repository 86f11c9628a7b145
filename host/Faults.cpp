#include "Faults.h"

void Faults::Fail(const std::string &name, PF_Err code, int nth, int times) {
    std::lock_guard<std::mutex> lock(mutex);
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
    const int call = ++calls[name];
    auto it = rules.find(name);
    if (it == rules.end()) return PF_Err_NONE;
    const Rule &rule = it->second;
    if (call < rule.firstCall) return PF_Err_NONE;
    if (rule.times > 0 && call >= rule.firstCall + rule.times) return PF_Err_NONE;
    return rule.code;
}

int Faults::Calls(const std::string &name) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
}

void Faults::ResetCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
    rules.clear();
}
