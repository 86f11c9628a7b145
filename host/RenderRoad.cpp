#include "RenderRoad.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include "Guarded.h"
#include "ImageOps.h"
#include "LayerStore.h"
#include "ParamStore.h"

// What one smart render may check out; lives on the stack of the frame's thread.
struct RenderRoad::FrameContext {
    // The references point at locals and arguments of RenderOnThisThread, so the context must not
    // outlive that call.
    Host &host;
    const FrameOptions &options;
    const PreRenderResult &preRender;
    std::map<A_long, std::unique_ptr<HostImage>> layers;  // null entry: an empty layer
    HostImage output;
    bool outputCheckedOut = false;
};

namespace {

// One per thread, so frames rendering at the same time each reach their own context.
thread_local RenderRoad::FrameContext *activeFrame = nullptr;

// The road whose frame observer runs on this thread. The observer may not end the road's
// threads (a render thread would join itself), render frames on them (it would wait on
// itself) or render one here (it would be observed again, without end).
thread_local const RenderRoad *observing = nullptr;

struct Observing {
    const RenderRoad *const before;
    explicit Observing(const RenderRoad *road) : before(observing) { observing = road; }
    ~Observing() { observing = before; }
};

void RefuseObserverCall(const RenderRoad *road) {
    if (observing == road) throw std::logic_error("RenderRoad: an observer may not call back into the render road");
}

struct ActiveFrame {
    explicit ActiveFrame(RenderRoad::FrameContext &frame) { activeFrame = &frame; }
    ~ActiveFrame() { activeFrame = nullptr; }
};

// At 1/2, pixel 0 reads source 1 and pixel 1 reads source 3; at 1/3 they read 1 and 4. Positions
// past an edge repeat the edge pixel, so size must be at least 1.
A_long SourceIndex(A_long x, PF_RationalScale s, A_long size) {
    // The full-resolution pixel under the centre of downsampled pixel x.
    const int64_t i = ((2 * int64_t(x) + 1) * int64_t(s.den)) / (2 * int64_t(std::max<A_long>(s.num, 1)));
    return A_long(std::clamp<int64_t>(i, 0, size - 1));
}

// The world's origin at the cut's top-left corner.
HostImage Placed(HostImage pixels, const PF_LRect &rect) {
    pixels.World().origin_x = rect.left;
    pixels.World().origin_y = rect.top;
    return pixels;
}

}  // namespace

RenderRoad::RenderRoad(Host &h) : host(h) {}

// Joins the workers while the members their jobs use, such as the mutex and the observer, still
// exist.
RenderRoad::~RenderRoad() { EndRenderThreads(); }

int RenderRoad::RenderThreadCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return int(workers.size());
}

void RenderRoad::RunOn(int thread, std::function<void()> job) {
    // Made and taken in one step, and held: threads ended meanwhile run this job before joining.
    std::shared_ptr<JobThread> worker;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Fills the list up to the index asked for: with one worker present, asking for thread 3
        // starts 1, 2 and 3. The fault is checked once per new thread, not for those already
        // running.
        while (int(workers.size()) <= thread) {
            if (host.Fault().Check("render_thread") != PF_Err_NONE)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "render thread refused");
            workers.push_back(std::make_shared<JobThread>());
        }
        worker = workers[size_t(thread)];
    }
    // Posted outside the lock, since running frames need the same mutex to read the observer.
    worker->Post(std::move(job));
}

void RenderRoad::EndRenderThreads() {
    RefuseObserverCall(this);
    std::vector<std::shared_ptr<JobThread>> ending;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ending.swap(workers);
    }
    ending.clear();  // each worker finishes its jobs and joins
}

FrameResult RenderRoad::RenderFrame(const FrameOptions &options) {
    std::vector<FrameResult> frames = RenderFrames(1, 1, options);
    return std::move(frames.front());
}

std::vector<FrameResult> RenderRoad::RenderFrames(int count, int threads, const FrameOptions &options) {
    // A negative count becomes zero frames and gives an empty result.
    return RenderFrames(std::vector<FrameOptions>(size_t(std::max(count, 0)), options), threads);
}

std::vector<FrameResult> RenderRoad::RenderFrames(const std::vector<FrameOptions> &frames, int threads) {
    RefuseObserverCall(this);
    const int count = int(frames.size());
    std::vector<FrameResult> results(frames.size());
    threads = std::max(1, threads);
    std::atomic<int> next{0};
    std::vector<std::future<void>> done;
    // The posted renders use this call's locals: every way out, a thread refused midway too,
    // waits for them (a task never posted is destroyed unrun, which readies its future).
    struct WaitForPosted {
        std::vector<std::future<void>> &done;
        ~WaitForPosted() {
            for (std::future<void> &f : done)
                if (f.valid()) f.wait();
        }
    } waitForPosted{done};
    for (int t = 0; t < threads; ++t) {
        auto task = std::make_shared<std::packaged_task<void()>>([&] {
            for (int i = next++; i < count; i = next++) results[size_t(i)] = RenderOnThisThread(frames[size_t(i)]);
        });
        done.push_back(task->get_future());
        RunOn(t, [task] { (*task)(); });
    }
    for (std::future<void> &f : done) f.wait();
    for (std::future<void> &f : done) f.get();  // rethrows what a render thread raised
    return results;
}

void RenderRoad::ObserveFrames(std::function<void(const FrameResult &)> fn) {
    std::lock_guard<std::mutex> lock(mutex);
    observer = std::move(fn);
}

FrameResult RenderRoad::RenderOnThisThread(const FrameOptions &options) {
    RefuseObserverCall(this);
    host.Get<ParamStore>().CheckFrameValues(options.settings);
    std::function<void(const FrameResult &)> observe;
    {
        std::lock_guard<std::mutex> lock(mutex);
        observe = observer;
    }
    const FrameSettings::Scope frameScope(options.settings);
    FrameResult result;
    PreRenderOptions preOptions;
    preOptions.bitDepth = options.bitDepth;
    PreRender &preRender = host.Get<PreRender>();
    PreRenderResult pre = preRender.Run(preOptions);
    result.preRenderErr = pre.err;
    result.preRender = pre.output;
    result.outputRect = pre.output.result_rect;
    if (const LayerCheckout *input = pre.Find(0)) result.inputRect = input->result.result_rect;

    if (pre.err == PF_Err_NONE) {
        PF_SmartRenderInput input{};
        input.output_request = pre.request;
        input.bitdepth = options.bitDepth;
        input.pre_render_data = options.handBackPreRenderData ? pre.output.pre_render_data : nullptr;
        PF_SmartRenderCallbacks callbacks{&Guarded<&CheckoutLayerPixels>::Call, &Guarded<&CheckinLayerPixels>::Call,
                                          &Guarded<&CheckoutOutput>::Call};
        PF_SmartRenderExtra extra{&input, &callbacks};

        FrameContext frame{host, options, pre, {}, {}, false};
        PF_InData in = host.MakeInData();
        PF_OutData out = host.OutData();  // a copy: frames may run on several threads at once
        {
            ActiveFrame active(frame);
            result.renderErr = host.Send(PF_Cmd_SMART_RENDER, in, out, nullptr, nullptr, &extra);
        }
        result.rendered = true;
        result.outputCheckedOut = frame.outputCheckedOut;
        if (frame.outputCheckedOut) result.output = std::move(frame.output);
    }
    // The host takes back every checkout when the command returns, and frees the block.
    preRender.FreeBlock(pre);
    if (observe) {
        const Observing scope(this);
        observe(result);
    }
    return result;
}

// Works out the source column of each target column once, then fills row by row in one of three
// ways: a single copy of the covered run, a copy per pixel, or a conversion through floats.
HostImage RenderRoad::LayerPixels(const HostImage &layer, PF_RationalScale dx, PF_RationalScale dy,
                                  const PF_LRect &rect, int bitDepth) {
    const A_long w = std::max<A_long>(rect.right - rect.left, 0), h = std::max<A_long>(rect.bottom - rect.top, 0);
    HostImage pixels(w, h, bitDepth);
    // Compares numerator with denominator, so 2/2 counts as full size too. At full size, positions
    // outside the layer stay clear; at a downsample SourceIndex clamps them to the edge.
    const bool whole = dx.num == A_long(dx.den) && dy.num == A_long(dy.den);
    // The layer's column under each column of the cut; -1 beyond the layer, left clear.
    std::vector<A_long> columns(static_cast<size_t>(w));
    // Starts as an empty range, which is still empty after the loop when no column meets the
    // layer. A full-size cut from -10 to 90 of a layer 50 wide ends with first 10 and last 59.
    A_long first = w, last = -1;
    for (A_long x = 0; x < w; ++x) {
        const A_long sx = whole ? rect.left + x : SourceIndex(rect.left + x, dx, layer.Width());
        columns[size_t(x)] = sx >= 0 && sx < layer.Width() ? sx : -1;
        if (columns[size_t(x)] >= 0) first = std::min(first, x), last = x;
    }
    if (first > last) return Placed(std::move(pixels), rect);
    // At one depth the pixels go across as they are; 16-bit channels are clamped on the way,
    // so those, and a change of depth, go through floats.
    const bool asBytes = layer.BitDepth() == bitDepth && bitDepth != 16;
    const size_t bytes = size_t(HostImage::BytesPerPixel(bitDepth));
    const PF_EffectWorld &from = layer.World();
    PF_EffectWorld &to = pixels.World();
    std::vector<PF_PixelFloat> line(asBytes ? 0 : size_t(layer.Width())), out(asBytes ? 0 : size_t(w));
    for (A_long y = 0; y < h; ++y) {
        const A_long sy = whole ? rect.top + y : SourceIndex(rect.top + y, dy, layer.Height());
        if (sy < 0 || sy >= layer.Height()) continue;
        // Rows are stepped by rowbytes, which may be more than the width times the pixel size.
        const char *src = reinterpret_cast<const char *>(from.data) + ptrdiff_t(sy) * from.rowbytes;
        char *dst = reinterpret_cast<char *>(to.data) + ptrdiff_t(y) * to.rowbytes;
        if (asBytes && whole) {
            // At full size the covered columns are consecutive in the source, so one copy takes
            // the whole run.
            std::memcpy(dst + size_t(first) * bytes, src + size_t(columns[size_t(first)]) * bytes,
                        size_t(last - first + 1) * bytes);
        } else if (asBytes) {
            // Downsampled columns skip source pixels, so each one is copied by itself.
            for (A_long x = first; x <= last; ++x)
                if (columns[size_t(x)] >= 0) std::memcpy(dst + size_t(x) * bytes, src + size_t(columns[size_t(x)]) * bytes, bytes);
        } else {
            // Reads the layer's whole row, since the columns index into it from 0; the loop below
            // sets each element of out, so nothing carries over from the previous row.
            ImageOps::ReadRow(from, 0, sy, layer.Width(), line.data());
            for (A_long x = 0; x < w; ++x)
                out[size_t(x)] = columns[size_t(x)] >= 0 ? line[size_t(columns[size_t(x)])] : PF_PixelFloat{0, 0, 0, 0};
            ImageOps::WriteRow(to, 0, y, w, out.data());
        }
    }
    return Placed(std::move(pixels), rect);
}

PF_Err RenderRoad::CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld **pixels) {
    Host &host = Host::Current();
    if (const PF_Err err = host.Fault().Check("checkout_layer_pixels:" + std::to_string(checkout_id))) return err;
    FrameContext *frame = activeFrame;
    if (!frame || !pixels || effect_ref != EffectRefOf(host)) return PF_Err_BAD_CALLBACK_PARAM;
    *pixels = nullptr;
    const LayerCheckout *checkout = frame->preRender.Find(checkout_id);
    if (!checkout) return PF_Err_BAD_CALLBACK_PARAM;  // pre-render never asked for it
    auto it = frame->layers.find(checkout_id);
    // The cut is made at the first request and kept, so asking again under the same ID returns the
    // same world with its pixels as they are.
    if (it == frame->layers.end()) {
        std::unique_ptr<HostImage> image;
        if (!checkout->empty) {
            const HostSettings &s = host.settings;
            // Uses the rectangle recorded at pre-render, which may be one given through
            // SetCheckoutResult.
            image = std::make_unique<HostImage>(LayerPixels(host.Get<LayerStore>().LayerAt(checkout->index),
                                                            s.downsampleX, s.downsampleY,
                                                            checkout->result.result_rect, frame->options.bitDepth));
        }
        // An empty layer is stored as a null entry, and the call succeeds with a null world.
        it = frame->layers.emplace(checkout_id, std::move(image)).first;
    }
    *pixels = it->second ? &it->second->World() : nullptr;
    return PF_Err_NONE;
}

// Only validates the call: nothing is released or counted, so a checkout after the checkin still
// finds the same pixels.
PF_Err RenderRoad::CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id) {
    Host &host = Host::Current();
    FrameContext *frame = activeFrame;
    if (!frame || effect_ref != EffectRefOf(host) || !frame->preRender.Find(checkout_id))
        return PF_Err_BAD_CALLBACK_PARAM;
    return PF_Err_NONE;  // the pixels stay until the frame ends, as the host keeps them
}

PF_Err RenderRoad::CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld **output) {
    Host &host = Host::Current();
    if (const PF_Err err = host.Fault().Check("checkout_output")) return err;
    FrameContext *frame = activeFrame;
    if (!frame || !output || effect_ref != EffectRefOf(host)) return PF_Err_BAD_CALLBACK_PARAM;
    // Leaves outputCheckedOut false, so the frame's result carries no output image.
    if (!frame->options.handBackOutput) {
        *output = nullptr;
        return PF_Err_NONE;
    }
    // A repeated checkout returns the same world and keeps what the effect has already written, as
    // the fill happens only once.
    if (!frame->outputCheckedOut) {
        const PF_LRect r = frame->preRender.output.result_rect;
        // An empty or inverted rectangle gives sides of zero, not negative ones.
        frame->output = HostImage(std::max<A_long>(r.right - r.left, 0), std::max<A_long>(r.bottom - r.top, 0),
                                  frame->options.bitDepth);
        if (host.settings.outputTestPattern) frame->output.FillWithJunk();
        PF_EffectWorld &world = frame->output.World();
        world.origin_x = r.left;
        world.origin_y = r.top;
        frame->outputCheckedOut = true;
    }
    *output = &frame->output.World();
    return PF_Err_NONE;
}
