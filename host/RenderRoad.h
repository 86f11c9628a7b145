// The host's road of a whole frame: smart pre-render, then smart render with its
// PF_SmartRenderExtra (bit depth, the pre-render block, checkout_layer_pixels and
// checkout_output), on one of the host's render threads. The render threads are real threads
// that live until the host is done with them (EndRenderThreads, or the host going), so that
// what the effect keeps per thread is made once and destroyed as each thread ends.
//
//   RenderRoad &road = host.Get<RenderRoad>();
//   FrameResult frame = road.RenderFrame({32});           // on render thread 0
//   std::vector<FrameResult> all = road.RenderFrames(64, 8, {8});  // 64 frames on 8 threads
//   std::vector<FrameResult> own = road.RenderFrames(frames, 8);   // each its own FrameOptions
//   road.EndRenderThreads();
//
// Each frame may carry settings of its own (FrameSettings.h): its time and parameter values,
// seen by that frame's pre-render and render alone, as when a host renders different frames
// of a composition at once. A value for a position that holds none is refused
// (std::invalid_argument) before the frame is sent.
//
// checkout_layer_pixels(id): the layer checked out under that ID at pre-render, at the current
// downsample (nearest pixel), cut to its result rectangle, as a world of the frame's depth with
// origin_x/origin_y = the rectangle's left/top; null for an empty texture layer; an ID that
// pre-render did not use is refused. checkout_output: a world of the pre-render's result
// rectangle (origin the rectangle's left/top, extent_hint the whole world), filled with junk
// (NaN at 32 bits) so that a pixel the effect never writes shows, or cleared when
// HostSettings::outputTestPattern is off. Both hold until the frame ends.
//
// Faults: "checkout_layer_pixels:<id>" ("checkout_layer_pixels:0" input,
// "checkout_layer_pixels:32" texture) and "checkout_output": the call answers the fault's code.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "FrameSettings.h"
#include "Host.h"
#include "HostImage.h"
#include "JobThread.h"
#include "PreRender.h"

struct FrameOptions {
    short bitDepth = 8;
    bool handBackPreRenderData = true;  // false: the render gets no pre_render_data
    bool handBackOutput = true;         // false: checkout_output succeeds with no image
    FrameSettings settings;             // the frame's own time and parameter values
};

struct FrameResult {
    PF_Err preRenderErr = PF_Err_NONE;
    PF_Err renderErr = PF_Err_NONE;
    bool rendered = false;         // smart render was sent (pre-render succeeded)
    bool outputCheckedOut = false;
    HostImage output;              // the output world as the effect left it
    PF_LRect outputRect{};         // its place in layer coordinates (the pre-render's result)
    PF_LRect inputRect{};          // the input layer's pixels, in layer coordinates
    PF_PreRenderOutput preRender{};
    // Where the input layer's pixels sit inside the output image.
    A_long InputX() const { return inputRect.left - outputRect.left; }
    A_long InputY() const { return inputRect.top - outputRect.top; }
};

class RenderRoad : public HostComponent {
public:
    explicit RenderRoad(Host &host);
    ~RenderRoad() override;

    // One frame on render thread 0 (started on first use); waits for it.
    FrameResult RenderFrame(const FrameOptions &options = {});
    // `count` frames shared among render threads 0 to threads - 1; results in frame order.
    std::vector<FrameResult> RenderFrames(int count, int threads, const FrameOptions &options = {});
    // Every frame with its own options, shared among render threads 0 to threads - 1.
    std::vector<FrameResult> RenderFrames(const std::vector<FrameOptions> &frames, int threads);
    // Ends every render thread (each joins after its last frame); later frames start new ones.
    void EndRenderThreads();
    int RenderThreadCount() const;
    // Called on the rendering thread at the end of each frame, with the context the effect
    // left current on that thread, so that a test can look at the thread's GL state. A frame
    // keeps the observer it started with; an empty function removes it. The observer may not
    // render frames or end the render threads: such a call raises std::logic_error, which
    // reaches the caller of the frame call as any exception of the frame does.
    void ObserveFrames(std::function<void(const FrameResult &)> observer);

    // The whole road on the calling thread, for a host that renders on its own threads.
    FrameResult RenderOnThisThread(const FrameOptions &options);

    // A layer at a downsample and depth, cut to rect (in downsampled coordinates).
    static HostImage LayerPixels(const HostImage &layer, PF_RationalScale dx, PF_RationalScale dy,
                                 const PF_LRect &rect, int bitDepth);

    // What one smart render may check out (RenderRoad.cpp).
    struct FrameContext;

private:
    void RunOn(int thread, std::function<void()> job);

    static PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld **pixels);
    static PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id);
    static PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld **output);

    Host &host;
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<JobThread>> workers;
    std::function<void(const FrameResult &)> observer;
};
