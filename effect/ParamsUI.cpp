/*
 * Brings the visibility and enabled state of the controls in line with the chosen shadow type.
 * UpdateParamsUI obtains an effect handle and applies rule tables in order: kAlways, then kInner
 * or kNotInner, then kAngled or kRadial, so a later rule overrides an earlier one for the same
 * control. Apply sends each rule to one of three setters; visibility goes through the effect's
 * streams, the other two through an altered copy of the parameter definition. The first error ends
 * the rules, and the handle is disposed all the same.
 */
#include "ParamsUI.h"

#include "Commands.h"
#include "ParamPositions.h"

namespace {

constexpr AEGP_PluginID kPluginId = 0;

// Disposes a stream on the way out when an exception (a refused suite) passes.
class StreamHolder {
public:
    // Takes over the stream but not the suite, which has to stay valid until the stream is
    // disposed. A null stream is accepted and leaves nothing to do.
    StreamHolder(const AEGP_StreamSuite7 *suite, AEGP_StreamRefH stream) : suite(suite), stream(stream) {}
    ~StreamHolder() {
        if (stream) suite->AEGP_DisposeStream(stream);
    }
    StreamHolder(const StreamHolder &) = delete;
    StreamHolder &operator=(const StreamHolder &) = delete;
    PF_Err Dispose() {
        // Cleared before the call, so the destructor cannot dispose the same stream again even
        // when the host reports an error here.
        AEGP_StreamRefH s = stream;
        stream = nullptr;
        return s ? suite->AEGP_DisposeStream(s) : PF_Err_NONE;
    }

private:
    const AEGP_StreamSuite7 *suite;
    AEGP_StreamRefH stream;
};

// Disposes the effect handle on every way out of UpdateParamsUI.
class EffectHolder {
public:
    explicit EffectHolder(HostSuiteSet &suites) : suites(suites) {}
    ~EffectHolder() {
        if (!effect) return;
        // Get can throw, and an exception leaving a destructor would end the program.
        try {
            suites.Get<AEGP_EffectSuite2>()->AEGP_DisposeEffect(effect);
        } catch (...) {
            // The host refused the suite; nothing is left to dispose with.
        }
    }
    EffectHolder(const EffectHolder &) = delete;
    EffectHolder &operator=(const EffectHolder &) = delete;
    PF_Err Dispose() {
        if (!effect) return PF_Err_NONE;
        // Fetched before the member is cleared: if Get throws, the handle is still held and the
        // destructor tries once more.
        const AEGP_EffectSuite2 *suite = suites.Get<AEGP_EffectSuite2>();
        AEGP_EffectRefH e = effect;
        effect = nullptr;
        return suite->AEGP_DisposeEffect(e);
    }
    AEGP_EffectRefH effect = nullptr;

private:
    HostSuiteSet &suites;
};

enum class UiOp { Hide, Show, Enable, Disable, Collapse };

struct UiRule {
    UiOp op;
    int position;
    PF_ParamType type;  // for Enable, Disable and Collapse
};

constexpr UiRule kAlways[] = {
    {UiOp::Hide, kDebugStart, 0},  {UiOp::Hide, kDebugLeft, 0},     {UiOp::Hide, kDebugTop, 0},
    {UiOp::Hide, kDebugRight, 0},  {UiOp::Hide, kDebugBottom, 0},   {UiOp::Hide, kBufferOpacity, 0},
    {UiOp::Hide, kDebugEnd, 0},    {UiOp::Hide, kPrioritise, 0},
};
constexpr UiRule kInner[] = {
    {UiOp::Show, kShadowBlendMode, 0},
    {UiOp::Disable, kSourceOpacity, PF_Param_FLOAT_SLIDER},
    {UiOp::Disable, kOffsetShadow, PF_Param_FLOAT_SLIDER},
};
// Undoes kInner control by control. The host keeps the state it was last given, so a control
// changed in one table needs its opposite in the other, or it stays as the previous shadow type
// left it.
constexpr UiRule kNotInner[] = {
    {UiOp::Hide, kShadowBlendMode, 0},
    {UiOp::Enable, kSourceOpacity, PF_Param_FLOAT_SLIDER},
    {UiOp::Enable, kOffsetShadow, PF_Param_FLOAT_SLIDER},
};
// Runs after kInner, so for Inner the offset control is first disabled, then enabled here, and
// ends enabled.
constexpr UiRule kAngled[] = {  // Normal and Inner
    {UiOp::Show, kAngle, 0},
    {UiOp::Hide, kOrigin, 0},
    {UiOp::Enable, kOffsetShadow, PF_Param_FLOAT_SLIDER},
};
constexpr UiRule kRadial[] = {
    {UiOp::Collapse, kAngle, PF_Param_ANGLE},
    {UiOp::Hide, kAngle, 0},
    {UiOp::Show, kOrigin, 0},
    {UiOp::Disable, kOffsetShadow, PF_Param_FLOAT_SLIDER},
};

// Popup items count from 1, so Normal is 1.
constexpr A_long kInnerType = 2;
constexpr A_long kRadialType = 3;

struct RuleContext {
    PF_InData *in_data;
    HostSuiteSet &suites;
    PF_ParamDef **params;
    AEGP_EffectRefH effect;
};

// The last argument follows each setter's own sense: Show passes hide = false, and Enable passes
// disabled = false.
PF_Err Apply(const RuleContext &c, const UiRule &rule) {
    switch (rule.op) {
    case UiOp::Hide: return SetParamVisible(c.suites, rule.position, c.effect, true);
    case UiOp::Show: return SetParamVisible(c.suites, rule.position, c.effect, false);
    case UiOp::Enable: return SetParamEnabled(c.in_data, c.suites, c.params, rule.type, rule.position, false);
    case UiOp::Disable: return SetParamEnabled(c.in_data, c.suites, c.params, rule.type, rule.position, true);
    case UiOp::Collapse:
        return SetParamCollapsed(c.in_data, c.suites, c.params, rule.type, rule.position, true);
    }
    return PF_Err_NONE;
}

// N comes from the array itself, so a table can gain or lose rows without a count to keep in step.
template <size_t N>
PF_Err ApplyAll(const RuleContext &c, const UiRule (&rules)[N]) {
    for (const UiRule &rule : rules) {
        if (const PF_Err err = Apply(c, rule)) return err;
    }
    return PF_Err_NONE;
}

}  // namespace

PF_Err SetParamVisible(HostSuiteSet &suites, int position, AEGP_EffectRefH effect, bool hide) {
    const AEGP_StreamSuite7 *streams = suites.Get<AEGP_StreamSuite7>();
    AEGP_StreamRefH stream = nullptr;
    PF_Err err = streams->AEGP_GetNewEffectStreamByIndex(kPluginId, effect, position, &stream);
    if (err != PF_Err_NONE) return err;
    StreamHolder holder(streams, stream);
    // The false makes the change not undoable, so keeping the panel up to date adds no step to the
    // user's undo list.
    err = suites.Get<AEGP_DynamicStreamSuite2>()->AEGP_SetDynamicStreamFlag(
        stream, AEGP_DynStreamFlag_HIDDEN, false, hide);
    const PF_Err disposed = holder.Dispose();
    // An error from setting the flag takes precedence over one from the disposal.
    return err != PF_Err_NONE ? err : disposed;
}

PF_Err SetParamEnabled(PF_InData *in_data, HostSuiteSet &suites, PF_ParamDef *params[],
                       PF_ParamType paramType, int position, bool disabled) {
    // Only the copy changes. The host's element keeps its flags, so a later setter in the same
    // pass starts from those and not from what an earlier one sent.
    PF_ParamDef copy = *params[position];
    copy.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    copy.param_type = paramType;
    if (disabled) copy.ui_flags |= PF_PUI_DISABLED;
    else copy.ui_flags &= ~PF_PUI_DISABLED;
    return suites.Get<PF_ParamUtilsSuite3>()->PF_UpdateParamUI(in_data->effect_ref, position, &copy);
}

PF_Err SetParamCollapsed(PF_InData *in_data, HostSuiteSet &suites, PF_ParamDef *params[],
                         PF_ParamType paramType, int position, bool collapsed) {
    PF_ParamDef copy = *params[position];
    copy.param_type = paramType;
    if (collapsed) copy.flags |= PF_ParamFlag_COLLAPSE_TWIRLY;
    else copy.flags &= ~PF_ParamFlag_COLLAPSE_TWIRLY;
    return suites.Get<PF_ParamUtilsSuite3>()->PF_UpdateParamUI(in_data->effect_ref, position, &copy);
}

PF_Err UpdateParamsUI(PF_InData *in_data, PF_OutData *, PF_ParamDef *params[], PF_LayerDef *) {
    // The rules read the host's array; without it there is nothing sound to do.
    if (!params || !params[kShadowType] || !params[kAngle] || !params[kSourceOpacity] ||
        !params[kOffsetShadow])
        return PF_Err_BAD_CALLBACK_PARAM;
    HostSuiteSet suites(in_data);
    EffectHolder effect(suites);
    // On failure the error skips all three rule steps below, so no rule runs without a valid
    // handle.
    PF_Err err = suites.Get<AEGP_PFInterfaceSuite1>()->AEGP_GetNewEffectForEffect(
        kPluginId, in_data->effect_ref, &effect.effect);
    const RuleContext context{in_data, suites, params, effect.effect};
    const A_long shadowType = params[kShadowType]->u.pd.value;
    if (!err) err = ApplyAll(context, kAlways);
    if (!err) err = shadowType == kInnerType ? ApplyAll(context, kInner) : ApplyAll(context, kNotInner);
    // Values 1 and 2 take the angled rules; 3 and anything above it take the radial ones.
    if (!err) err = shadowType < kRadialType ? ApplyAll(context, kAngled) : ApplyAll(context, kRadial);
    // Called explicitly because a destructor could not report the disposal's error.
    const PF_Err disposed = effect.Dispose();
    return err != PF_Err_NONE ? err : disposed;
}
