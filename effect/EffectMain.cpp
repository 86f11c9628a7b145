/*
 * Receives the host's calls and passes each command on to its handler. EffectMain packs its
 * arguments into a CommandArgs, searches kRoutes for the selector and runs the matching lambda,
 * which hands the handler just the arguments it takes. The search and the handler both run inside
 * CommandGuard, so an exception comes back as an error code. PluginDataEntryFunction is separate:
 * it registers the effect through the host's callback.
 */
#include "EffectMain.h"

#include "Commands.h"
#include "EffectInfo.h"

namespace {

struct CommandArgs {
    PF_InData *in;
    PF_OutData *out;
    PF_ParamDef **params;
    PF_LayerDef *output;
    void *extra;
};

struct CommandRoute {
    uint32_t cmd;
    // A plain function pointer: the lambdas in the table capture nothing, so they convert to it
    // and the table can be constexpr.
    PF_Err (*handler)(const CommandArgs &);
};

constexpr CommandRoute kRoutes[] = {
    {PF_Cmd_ABOUT, [](const CommandArgs &a) { return About(a.in, a.out, a.params, a.output); }},
    {PF_Cmd_GLOBAL_SETUP,
     [](const CommandArgs &a) { return GlobalSetup(a.in, a.out, a.params, a.output); }},
    {PF_Cmd_GLOBAL_SETDOWN, [](const CommandArgs &a) { return GlobalSetdown(a.in); }},
    {PF_Cmd_PARAMS_SETUP,
     [](const CommandArgs &a) { return ParamsSetup(a.in, a.out, a.params, a.output); }},
    {PF_Cmd_UPDATE_PARAMS_UI,
     [](const CommandArgs &a) { return UpdateParamsUI(a.in, a.out, a.params, a.output); }},
    {PF_Cmd_SMART_PRE_RENDER,
     [](const CommandArgs &a) {
         // The type behind extra depends on the command, so this cast holds only for the
         // pre-render selector.
         return SmartPreRender(a.in, a.out, static_cast<PF_PreRenderExtra *>(a.extra));
     }},
    {PF_Cmd_SMART_RENDER,
     [](const CommandArgs &a) {
         return SmartRender(a.in, a.out, static_cast<PF_SmartRenderExtra *>(a.extra));
     }},
};

}  // namespace

TB2_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                             PF_ParamDef *params[], PF_LayerDef *output, void *extra) {
    // Compared unsigned, so a negative selector is simply unknown.
    const uint32_t selector = static_cast<uint32_t>(cmd);
    // No exception may cross into the host. A suite refused inside a handler, for instance, is
    // thrown as 516 and returned from here as 516.
    return CommandGuard([&]() -> PF_Err {
        for (const CommandRoute &route : kRoutes) {
            if (route.cmd == selector) return route.handler({in_data, out_data, params, output, extra});
        }
        // A command without a route counts as success and changes nothing.
        return PF_Err_NONE;
    });
}

TB2_EXPORT PF_Err PluginDataEntryFunction(void *inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                          SPBasicSuite *, const char *, const char *) {
    return inPluginDataCallBackPtr(
        inPtr, reinterpret_cast<const A_u_char *>(EffectInfo::kName),
        reinterpret_cast<const A_u_char *>(EffectInfo::kMatchName),
        reinterpret_cast<const A_u_char *>(EffectInfo::kCategory), EffectInfo::kEntryPoint,
        EffectInfo::kKind, EffectInfo::kApiMajor, EffectInfo::kApiMinor,
        EffectInfo::kRegistrationReservedInfo);
}
