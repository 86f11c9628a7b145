/*
 * Runs the smart pre-render command for one frame and answers the layer checkouts made while it
 * runs. Run points a thread-local at its own result, which is how the static callback finds the
 * frame to record in; the smart render later looks those records up by ID. A block handed over by
 * the effect goes into a map shared by the threads under the mutex, and FreeBlock takes it out
 * again to delete it. Run therefore comes first, FreeBlock after the frame's render, and the
 * destructor deletes what remains.
 */
#include "PreRender.h"

#include <algorithm>

#include "Guarded.h"
#include "LayerStore.h"
#include "ParamStore.h"

namespace {

// The pre-render running on this thread; checkout_layer is only valid inside one.
thread_local PreRenderResult *activeFrame = nullptr;

// Clears the pointer on an exception too, so that no later callback on this thread writes to a
// frame that is gone. Scopes must not nest on one thread, since leaving one sets null and not the
// outer frame.
struct ActiveFrame {
    explicit ActiveFrame(PreRenderResult &frame) { activeFrame = &frame; }
    ~ActiveFrame() { activeFrame = nullptr; }
};

A_long Scaled(A_long size, PF_RationalScale s) {
    if (s.den == 0) return 0;
    // Multiplied in 64 bits before dividing, so a large size times num does not overflow; 1921 at
    // 1/2 gives 960.
    return static_cast<A_long>(static_cast<int64_t>(size) * s.num / static_cast<int64_t>(s.den));
}

}  // namespace

// The pointer leads into the checkouts vector, so appending another checkout may invalidate it.
const LayerCheckout *PreRenderResult::Find(A_long checkoutId) const {
    for (const LayerCheckout &c : checkouts) {
        if (c.checkoutId == checkoutId) return &c;
    }
    return nullptr;
}

PreRender::PreRender(Host &host) : host(host) {}

PreRender::~PreRender() {
    // No lock is taken, so frames on other threads must have ended by now.
    for (auto &entry : live) {
        if (entry.second) entry.second(entry.first);
    }
}

PF_LRect PreRender::ScaledBounds(A_long width, A_long height, PF_RationalScale x, PF_RationalScale y) {
    return PF_LRect{0, 0, Scaled(width, x), Scaled(height, y)};
}

PreRenderResult PreRender::Run(const PreRenderOptions &options) {
    PreRenderResult frame;
    const HostSettings &s = host.settings;
    frame.request.rect = options.request ? *options.request
                                         : ScaledBounds(s.width, s.height, s.downsampleX, s.downsampleY);
    frame.request.field = s.field;
    frame.request.channel_mask = options.channelMask;
    frame.request.preserve_rgb_of_zero_alpha = false;

    PF_PreRenderInput input{};
    input.output_request = frame.request;
    input.bitdepth = options.bitDepth;
    PF_PreRenderOutput output{};
    output.result_rect = options.resultRect;
    output.max_result_rect = options.maxResultRect;
    PF_PreRenderCallbacks callbacks{&Guarded<&CheckoutLayer>::Call};
    PF_PreRenderExtra extra{&input, &output, &callbacks};

    PF_InData in = host.MakeInData();
    PF_OutData out = host.OutData();  // a copy: frames may run on several threads at once
    {
        // The scope closes as soon as the command returns; a checkout_layer call after that finds
        // no frame and is refused.
        ActiveFrame active(frame);
        frame.err = host.Send(PF_Cmd_SMART_PRE_RENDER, in, out, nullptr, nullptr, &extra);
    }
    frame.output = output;
    // Registered whatever frame.err says, so a block from a failed pre-render is still tracked and
    // must be freed too.
    if (output.pre_render_data) {
        std::lock_guard<std::mutex> lock(mutex);
        live[output.pre_render_data] = output.delete_pre_render_data_func;
    }
    return frame;
}

void PreRender::FreeBlock(PreRenderResult &frame) {
    void *block = frame.output.pre_render_data;
    // Cleared first, so a second call with the same frame returns at the next line.
    frame.output.pre_render_data = nullptr;
    if (!block) return;
    PF_DeletePreRenderDataFunc deleter = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = live.find(block);
        // A block without a delete function stays in the map, where ReportLeaks can still name it.
        if (it == live.end() || !it->second) return;  // already freed, or no way to free it
        deleter = it->second;
        // Taken out under the lock, so two copies of one frame cannot both delete the block; the
        // deleter itself runs after the lock is released.
        live.erase(it);
        ++freed;
    }
    deleter(block);
}

void PreRender::SetCheckoutResult(PF_ParamIndex index, const PF_CheckoutResult &result) {
    std::lock_guard<std::mutex> lock(mutex);
    answers[index] = result;
}

void PreRender::ClearCheckoutResults() {
    std::lock_guard<std::mutex> lock(mutex);
    answers.clear();
}

size_t PreRender::LiveBlocks() const {
    std::lock_guard<std::mutex> lock(mutex);
    return live.size();
}

int PreRender::BlocksFreed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return freed;
}

void PreRender::ReportLeaks(std::vector<std::string> &leaks) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &entry : live) {
        leaks.push_back(entry.second ? "pre-render block not freed"
                                     : "pre-render block handed over without a delete function");
    }
}

PF_Err PreRender::CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                                const PF_RenderRequest *req, A_long what_time, A_long time_step,
                                A_u_long time_scale, PF_CheckoutResult *checkout_result) {
    Host &host = Host::Current();
    if (const PF_Err err = host.Fault().Check("checkout_layer:" + std::to_string(index))) return err;
    PreRenderResult *frame = activeFrame;
    if (!frame || effect_ref != EffectRefOf(host) || !req || !checkout_result) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Index 0 is the input layer and needs no parameter entry; another index must be within the
    // store's count and be a layer parameter.
    if (index != 0) {
        ParamStore &store = host.Get<ParamStore>();
        if (index < 0 || index >= store.Count() || store.Definition(index).param_type != PF_Param_LAYER) {
            return PF_Err_BAD_CALLBACK_PARAM;
        }
    }
    // Find returns the first match, so a second record under the same ID could not be reached by
    // the render.
    if (frame->Find(checkout_id)) return PF_Err_BAD_CALLBACK_PARAM;

    const HostImage &layer = host.Get<LayerStore>().LayerAt(index);
    PF_CheckoutResult result{};
    const bool empty = layer.Empty();
    if (!empty) {
        const HostSettings &s = host.settings;
        const PF_LRect bounds = ScaledBounds(layer.Width(), layer.Height(), s.downsampleX, s.downsampleY);
        // The overlap of request and layer: a request from 100 to 500 on bounds from 0 to 300
        // gives 100 to 300.
        PF_LRect covered{std::max(req->rect.left, bounds.left), std::max(req->rect.top, bounds.top),
                         std::min(req->rect.right, bounds.right), std::min(req->rect.bottom, bounds.bottom)};
        // Without overlap the edges cross, which would read as a negative size, so the rectangle
        // becomes all zero while the maximum keeps the layer's bounds.
        if (covered.left >= covered.right || covered.top >= covered.bottom) covered = PF_LRect{0, 0, 0, 0};
        result.result_rect = covered;
        result.max_result_rect = bounds;
        result.par = PF_RationalScale{1, 1};
        result.ref_width = layer.Width();
        result.ref_height = layer.Height();
    }
    {
        PreRender &self = host.Get<PreRender>();
        std::lock_guard<std::mutex> lock(self.mutex);
        auto answer = self.answers.find(index);
        // A set answer replaces the whole result, even for an empty layer, but the recorded empty
        // flag still tells of the real layer.
        if (answer != self.answers.end()) result = answer->second;
    }
    *checkout_result = result;
    // Keeps the result as the effect received it, because the smart render cuts the layer's pixels
    // to this rectangle.
    frame->checkouts.push_back(
        LayerCheckout{checkout_id, index, *req, what_time, time_step, time_scale, result, empty});
    return PF_Err_NONE;
}

PreRenderResult RunPreRender(Host &host, const PreRenderOptions &options) {
    return host.Get<PreRender>().Run(options);
}

void FreeBlock(Host &host, PreRenderResult &frame) { host.Get<PreRender>().FreeBlock(frame); }
