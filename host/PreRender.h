// The host's smart pre-render road for one frame: builds the PF_PreRenderExtra with the
// output request (the input layer's rectangle at the current downsample, the host's field and
// channel mask, preserve_rgb_of_zero_alpha false), sends PF_Cmd_SMART_PRE_RENDER, serves
// checkout_layer for the input layer (index 0) and the texture "Layer", records the checkouts
// by ID for the smart render of the same frame, and keeps the PreRenderData block until the
// host frees it with the delete function the effect gave.
//
//   PreRenderResult frame = RunPreRender(host);    // or host.Get<PreRender>().Run(options)
//   ... frame.output.pre_render_data goes to the smart render of this frame ...
//   FreeBlock(host, frame);                        // always, whatever frame.err says
//
// checkout_layer: the result rectangle is the part of the request the layer covers, the
// maximum rectangle the layer's whole bounds, both at the current downsample (sizes scaled by
// the factor and truncated); ref_width and ref_height are the layer's full-resolution size.
// An empty texture layer checks out nothing: the result stays zero and the checkout is
// recorded with `empty` set. A checkout ID used twice in one pre-render is refused.
//
// Faults: "checkout_layer:<index>", e.g. "checkout_layer:0" (input) and "checkout_layer:27"
// (texture): the checkout answers the fault's code and records nothing.
// SetCheckoutResult(index, result) makes the checkout of that layer answer the given
// rectangles and reference size instead of its own (a layer the host has trimmed or moved).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Host.h"

struct PreRenderOptions {
    short bitDepth = 8;
    std::optional<PF_LRect> request;  // default: the input layer at the current downsample
    PF_ChannelMask channelMask = PF_ChannelMask_ARGB;
    // The output's rectangles as the host hands them in, before the effect adds its own.
    PF_LRect resultRect{};
    PF_LRect maxResultRect{};
};

struct LayerCheckout {
    A_long checkoutId;
    PF_ParamIndex index;  // 0 the input layer, otherwise the texture "Layer"
    PF_RenderRequest request;
    A_long time;
    A_long timeStep;
    A_u_long timeScale;
    PF_CheckoutResult result;
    bool empty;  // the layer had no pixels: nothing was checked out
};

struct PreRenderResult {
    PF_Err err = PF_Err_NONE;
    PF_RenderRequest request{};    // as the host sent it
    PF_PreRenderOutput output{};   // rectangles, flags, pre_render_data, delete function
    std::vector<LayerCheckout> checkouts;

    const LayerCheckout *Find(A_long checkoutId) const;
};

class PreRender : public HostComponent {
public:
    explicit PreRender(Host &host);
    ~PreRender() override;  // frees blocks still held (they are reported as leaks before)

    PreRenderResult Run(const PreRenderOptions &options = {});
    // Frees the frame's block with the effect's delete function; safe to call twice.
    void FreeBlock(PreRenderResult &frame);

    // Every later checkout of the layer at `index` answers `result` (ClearCheckoutResults undoes).
    void SetCheckoutResult(PF_ParamIndex index, const PF_CheckoutResult &result);
    void ClearCheckoutResults();

    size_t LiveBlocks() const;
    int BlocksFreed() const;
    void ReportLeaks(std::vector<std::string> &leaks) const override;

    // A layer's bounds at a downsample: (0, 0, width * x, height * y), truncated.
    static PF_LRect ScaledBounds(A_long width, A_long height, PF_RationalScale x, PF_RationalScale y);

private:
    static PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                                const PF_RenderRequest *req, A_long what_time, A_long time_step,
                                A_u_long time_scale, PF_CheckoutResult *checkout_result);

    Host &host;
    mutable std::mutex mutex;
    std::map<void *, PF_DeletePreRenderDataFunc> live;
    std::map<PF_ParamIndex, PF_CheckoutResult> answers;
    int freed = 0;
};

PreRenderResult RunPreRender(Host &host, const PreRenderOptions &options = {});
void FreeBlock(Host &host, PreRenderResult &frame);
