/*
 * Answers an effect's calls about its layer, handles, streams and parameter UI, and records what
 * it asked for. The callbacks are static, so each finds the component through the current host,
 * consults the fault switches and only then validates its arguments. An effect handle is needed to
 * get a stream, and a stream stands for one parameter position until it is disposed. Hidden flags
 * are kept here by position, while the disabled and collapsed bits live in ParamStore; State joins
 * the two. One mutex guards the handle tables, the hidden flags and the call log.
 */
#include "AegpSuites.h"

#include <cstring>

#include "Guarded.h"
#include "ParamStore.h"

namespace {

// An opaque token: this code hands it out but never dereferences it.
_AEGP_LayerH *const kEffectLayer = reinterpret_cast<_AEGP_LayerH *>(uintptr_t(0x7A7E0000));

// Whether `sent` is `handed` with at most its UI bits changed (the type is checked apart).
bool OnlyUiBitsDiffer(const PF_ParamDef &handed, const PF_ParamDef &sent) {
    // Both lambdas mask out the one bit an effect may change, so the comparison below sees the
    // remaining bits. The name and the value union are compared byte by byte, so even bytes after
    // the name's terminator must match.
    const auto flags = [](PF_ParamFlags f) { return f & ~PF_ParamFlags(PF_ParamFlag_COLLAPSE_TWIRLY); };
    const auto uiFlags = [](PF_ParamUIFlags f) { return f & ~PF_ParamUIFlags(PF_PUI_DISABLED); };
    return handed.uu.id == sent.uu.id && uiFlags(handed.ui_flags) == uiFlags(sent.ui_flags) &&
           handed.ui_width == sent.ui_width && handed.ui_height == sent.ui_height &&
           std::memcmp(handed.name, sent.name, sizeof handed.name) == 0 &&
           flags(handed.flags) == flags(sent.flags) && handed.unused == sent.unused &&
           std::memcmp(&handed.u, &sent.u, sizeof handed.u) == 0;
}

}  // namespace

// The suite tables are members because Register is given their addresses; each is filled before it
// is registered.
AegpSuites::AegpSuites(Host &host) : host(host) {
    pfInterface = AEGP_PFInterfaceSuite1{&Guarded<&GetEffectLayer>::Call, &Guarded<&GetNewEffectForEffect>::Call};
    effectSuite = AEGP_EffectSuite2{&Guarded<&DisposeEffect>::Call};
    streamSuite = AEGP_StreamSuite7{&Guarded<&GetNewEffectStreamByIndex>::Call, &Guarded<&DisposeStream>::Call};
    dynamicStreamSuite = AEGP_DynamicStreamSuite2{&Guarded<&SetDynamicStreamFlag>::Call};
    paramUtils = PF_ParamUtilsSuite3{&Guarded<&UpdateParamUI>::Call};
    host.Suites().Register(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &pfInterface);
    host.Suites().Register(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &effectSuite);
    host.Suites().Register(kAEGPStreamSuite, kAEGPStreamSuiteVersion7, &streamSuite);
    host.Suites().Register(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2, &dynamicStreamSuite);
    host.Suites().Register(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &paramUtils);
}

AegpSuites &AegpSuites::Self() { return Host::Current().Get<AegpSuites>(); }

AEGP_LayerH AegpSuites::EffectLayer() { return kEffectLayer; }

// Both names are checked even when the first already fails, so each keeps its own call count. For
// position 43 these are "AEGP_SetDynamicStreamFlag" and "AEGP_SetDynamicStreamFlag@43"; the plain
// name's code wins if both fail. A negative position checks the plain name alone.
PF_Err AegpSuites::CheckFault(const std::string &call, int position) {
    PF_Err err = host.Fault().Check(call);
    if (position >= 0) {
        const PF_Err at = host.Fault().Check(call + "@" + std::to_string(position));
        if (!err) err = at;
    }
    return err;
}

int AegpSuites::StreamPosition(AEGP_StreamRefH streamH) const {
    auto it = streams.find(streamH);
    return it == streams.end() ? -1 : it->second;
}

A_Err AegpSuites::GetEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH *layerPH) {
    AegpSuites &self = Self();
    if (const PF_Err err = self.CheckFault("AEGP_GetEffectLayer", -1)) return err;
    if (effect_ref != EffectRefOf(self.host) || !layerPH) return PF_Err_BAD_CALLBACK_PARAM;
    *layerPH = kEffectLayer;
    return PF_Err_NONE;
}

A_Err AegpSuites::GetNewEffectForEffect(AEGP_PluginID id, PF_ProgPtr effect_ref, AEGP_EffectRefH *effectPH) {
    AegpSuites &self = Self();
    if (const PF_Err err = self.CheckFault("AEGP_GetNewEffectForEffect", -1)) return err;
    if (effect_ref != EffectRefOf(self.host) || !effectPH) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard<std::mutex> lock(self.mutex);
    self.lastPluginId = id;
    // Effects and streams draw on the same counter, so no number is given out twice and a disposed
    // handle is not mistaken for a newer one.
    auto handle = reinterpret_cast<AEGP_EffectRefH>(self.nextHandle++);
    self.effects.insert(handle);
    *effectPH = handle;
    return PF_Err_NONE;
}

A_Err AegpSuites::DisposeEffect(AEGP_EffectRefH effectH) {
    AegpSuites &self = Self();
    // Returning before the erase is what keeps the handle listed as held after a requested
    // failure.
    if (const PF_Err err = self.CheckFault("AEGP_DisposeEffect", -1)) return err;
    std::lock_guard<std::mutex> lock(self.mutex);
    // Erasing nothing means the handle was unknown or already disposed, so a second disposal is
    // refused.
    if (self.effects.erase(effectH) == 0) return PF_Err_BAD_CALLBACK_PARAM;
    return PF_Err_NONE;
}

A_Err AegpSuites::GetNewEffectStreamByIndex(AEGP_PluginID id, AEGP_EffectRefH effectH,
                                            PF_ParamIndex index, AEGP_StreamRefH *streamPH) {
    AegpSuites &self = Self();
    if (const PF_Err err = self.CheckFault("AEGP_GetNewEffectStreamByIndex", index)) return err;
    if (!streamPH) return PF_Err_BAD_CALLBACK_PARAM;
    // Valid positions run from 0 to Count() - 1; this is tested before the effect handle, so a bad
    // index with a bad handle answers PF_Err_INVALID_INDEX.
    if (index < 0 || index >= self.host.Get<ParamStore>().Count()) return PF_Err_INVALID_INDEX;
    std::lock_guard<std::mutex> lock(self.mutex);
    if (!self.effects.count(effectH)) return PF_Err_BAD_CALLBACK_PARAM;
    self.lastPluginId = id;
    auto handle = reinterpret_cast<AEGP_StreamRefH>(self.nextHandle++);
    self.streams[handle] = index;
    *streamPH = handle;
    return PF_Err_NONE;
}

// The position is looked up first because the per-position fault name needs it. The lock is let go
// during the fault check and taken again for the erase, whose result decides whether the handle
// was still live. An unknown handle has position -1, so it counts under the plain name only and is
// then refused.
A_Err AegpSuites::DisposeStream(AEGP_StreamRefH streamH) {
    AegpSuites &self = Self();
    int position;
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        position = self.StreamPosition(streamH);
    }
    if (const PF_Err err = self.CheckFault("AEGP_DisposeStream", position)) return err;
    std::lock_guard<std::mutex> lock(self.mutex);
    if (self.streams.erase(streamH) == 0) return PF_Err_BAD_CALLBACK_PARAM;
    return PF_Err_NONE;
}

A_Err AegpSuites::SetDynamicStreamFlag(AEGP_StreamRefH streamH, AEGP_DynStreamFlags flag,
                                       A_Boolean undoable, A_Boolean set) {
    AegpSuites &self = Self();
    int position;
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        position = self.StreamPosition(streamH);
    }
    if (const PF_Err err = self.CheckFault("AEGP_SetDynamicStreamFlag", position)) return err;
    // An unknown stream is refused only after the fault check, so the call has already been
    // counted.
    if (position < 0) return PF_Err_BAD_CALLBACK_PARAM;
    if (flag != AEGP_DynStreamFlag_HIDDEN) return PF_Err_BAD_CALLBACK_PARAM;  // the only one offered
    std::lock_guard<std::mutex> lock(self.mutex);
    // Keyed by position rather than by handle, so the flag outlives the stream and is shared by
    // all streams of that position.
    self.hidden[position] = set != 0;
    self.calls.push_back(UiCall{UiCall::SetHidden, position, set != 0, undoable != 0, PF_ParamDef{}});
    return PF_Err_NONE;
}

// Accepts a definition only if it matches what the host handed out, then stores the two UI bits
// and logs the call. The index is checked before the store is read with it, and nothing is applied
// or logged when any check fails.
PF_Err AegpSuites::UpdateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef *def) {
    AegpSuites &self = Self();
    if (const PF_Err err = self.CheckFault("PF_UpdateParamUI", index)) return err;
    if (effect_ref != EffectRefOf(self.host) || !def) return PF_Err_BAD_CALLBACK_PARAM;
    ParamStore &store = self.host.Get<ParamStore>();
    if (index < 0 || index >= store.Count()) return PF_Err_INVALID_INDEX;
    if (def->param_type != store.Definition(index).param_type) return PF_Err_BAD_CALLBACK_PARAM;
    PF_ParamDef handed{};
    // A position for which Handed returns false has nothing to compare with, so the update is
    // refused.
    if (!store.Handed(index, handed) || !OnlyUiBitsDiffer(handed, *def)) return PF_Err_BAD_CALLBACK_PARAM;
    // Only the UI flags and the twirly bit are passed on; the comparison above has shown that the
    // other compared fields are unchanged.
    store.ApplyUiUpdate(index, def->ui_flags, (def->flags & PF_ParamFlag_COLLAPSE_TWIRLY) != 0);
    std::lock_guard<std::mutex> lock(self.mutex);
    self.calls.push_back(UiCall{UiCall::UpdateParamUI, index, false, false, *def});
    return PF_Err_NONE;
}

// Reads the store before taking the lock, which is needed only for the hidden map. A position with
// no entry there was never given a flag and counts as shown.
AegpSuites::ControlState AegpSuites::State(int position) const {
    ControlState state;
    const PF_ParamDef def = host.Get<ParamStore>().Definition(position);
    state.disabled = (def.ui_flags & PF_PUI_DISABLED) != 0;
    state.collapsed = (def.flags & PF_ParamFlag_COLLAPSE_TWIRLY) != 0;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = hidden.find(position);
    state.hidden = it != hidden.end() && it->second;
    return state;
}

// Returns a copy made under the lock, so later calls do not alter what the caller holds.
std::vector<AegpSuites::UiCall> AegpSuites::Calls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

void AegpSuites::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
}

void AegpSuites::ReportLeaks(std::vector<std::string> &leaks) const {
    std::lock_guard<std::mutex> lock(mutex);
    // Effect handles carry no position, so each one left gives the same line; a stream's line
    // names its position.
    for (size_t i = 0; i < effects.size(); ++i) leaks.push_back("AEGP effect handle not disposed");
    for (const auto &s : streams) {
        leaks.push_back("AEGP stream of position " + std::to_string(s.second) + " not disposed");
    }
}
