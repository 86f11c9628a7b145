/*
 * Renders one frame: it checks the layers and the output out of the host, plans the shadow, runs
 * the GPU passes and composites the result. RenderState carries everything between those stages,
 * so it is filled before a planner runs, and the planner's results are in it before the passes
 * read them. The shadow type picks both planner and pass sequence. The output is cleared before
 * any pass draws, and the thread's GL resources must be ready before the first GL call.
 */
#include <GL/glew.h>

#include "Commands.h"
#include "CompositeLayers.h"
#include "DebugLog.h"
#include "GlobalData.h"
#include "HostSuiteSet.h"
#include "InnerShadow.h"
#include "NormalShadow.h"
#include "ParamSnapshot.h"
#include "RadialPlan.h"
#include "RadialShadow.h"
#include "RenderState.h"
#include "ShadowPlan.h"
#include "ThreadGLResources.h"

namespace {

constexpr A_long kNormal = 1, kInner = 2, kRadial = 3;

// Checkout IDs that smart pre-render gave the two layers.
constexpr A_long kInputCheckoutId = 0;
constexpr A_long kTextureCheckoutId = 32;

using PassSequence = PF_Err (*)(RenderState &, HostSuiteSet &, PF_InData *, PF_OutData *);

// The pass sequence of each shadow type; 3 and above are planned as Radial.
PassSequence PassesOf(A_long shadowType) {
    if (shadowType == kNormal) return &RenderNormalShadow;
    if (shadowType == kInner) return &RenderInnerShadow;
    // A type below 1 gets no passes: 0, for example, is planned by BuildShadowPlan, skips the pass
    // call and still reaches CompositeLayers.
    return shadowType >= kRadial ? &RenderRadialShadow : nullptr;
}

PF_Err ClearOutput(PF_InData *in_data, PF_EffectWorld *output) {
    return in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, output);
}

}  // namespace

PF_Err SmartRender(PF_InData *in_data, PF_OutData *out_data, PF_SmartRenderExtra *extra) {
    DebugLogScope logScope;
    ParamSnapshot snapshot{};
    PF_Err err = TakeParamSnapshot(in_data, snapshot);
    RenderState rs;

    PF_EffectWorld *input = nullptr, *texture = nullptr, *output = nullptr;
    // The first error skips the remaining checkouts, leaving their pointers null.
    if (!err) err = extra->cb->checkout_layer_pixels(in_data->effect_ref, kInputCheckoutId, &input);
    if (!err) err = extra->cb->checkout_layer_pixels(in_data->effect_ref, kTextureCheckoutId, &texture);
    if (!err) err = extra->cb->checkout_output(in_data->effect_ref, &output);

    const void *preRenderData = extra->input->pre_render_data;
    if (err) {
        // The checkout's error wins over the clearing's.
        if (output) ClearOutput(in_data, output);
        return err;
    }
    if (!input) return output ? ClearOutput(in_data, output) : PF_Err_NONE;
    if (!output) return PF_Err_NONE;
    if (!preRenderData) return ClearOutput(in_data, output);

    HostSuiteSet suites(in_data);
    rs.inputWorld = input;
    // May be null: RenderInnerShadow then skips its texture transfer.
    rs.textureWorld = texture;
    rs.outputWorld = output;
    rs.inData = in_data;
    rs.suites = &suites;
    rs.bitDepth = static_cast<A_u_short>(extra->input->bitdepth);
    rs.preRender = *static_cast<const PreRenderData *>(preRenderData);
    rs.shadowType = snapshot[kShadowType].u.pd.value;
    // Percent to fraction: 50 becomes 0.5, which RenderInnerShadow turns into opacity floor(127.5)
    // = 127.
    rs.textureStrength = snapshot[kTextureStrength].u.fs_d.value * 0.01;
    rs.textureMode.xfer = TextureTransferMode(snapshot[kTextureBlendMode].u.pd.value);

    if (rs.shadowType < kRadial) {
        err = BuildShadowPlan(rs, suites, snapshot);
    } else {
        err = BuildRadialPlan(rs, in_data, input, output, snapshot,
                              static_cast<const PreRenderData *>(preRenderData));
    }

    // Cleared whatever the planner said; a clearing error only shows when nothing else failed.
    const PF_Err cleared = ClearOutput(in_data, output);
    if (!err) err = cleared;

    // Runs even after a planning error, and a failure here replaces that error. The pass sequences
    // rely on it, as RenderInnerShadow dereferences tlsGLResources without a test.
    if (!EnsureThreadGLResources(GlobalDataOf(in_data->global_data))) return PF_Err_INTERNAL_STRUCT_DAMAGED;

    if (GlobalData *global = GlobalDataOf(out_data->global_data)) {
        // The thread's own context is current: this is the renderer the effect draws with.
        StoreRendererNameOnce(*global, [] { return reinterpret_cast<const char *>(glGetString(GL_RENDERER)); });
    }

    if (!err) {
        if (PassSequence passes = PassesOf(rs.shadowType)) err = passes(rs, suites, in_data, out_data);
    }
    // RenderInnerShadow has already composited layer, shadow and alpha into the output itself.
    if (!err && rs.shadowType != kInner) err = CompositeLayers(in_data, rs, suites);
    return err;
}
