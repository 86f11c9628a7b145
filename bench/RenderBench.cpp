// One frame end to end through the host (smart pre-render and smart render of the built
// module) at 1920 x 1080, the frame rate of 64 frames on several host render threads, and
// the gain of scissored draws over whole-target draws (TB2_FULL_DRAWS=1) for each shadow type.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/GlobalLifecycle.h"
#include "host/Host.h"
#include "host/LayerStore.h"
#include "host/ParamStore.h"
#include "host/ParamValueParser.h"
#include "host/RenderRoad.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSamplesPosition = 32;  // "Samples"

// A layer with the alpha of real footage: soft-edged shapes, holes, thin strokes and a
// semi-transparent gradient, most of the frame empty.
HostImage RealisticLayer() {
    HostImage image(kWidth, kHeight, 8);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - 700.0, dy = y - 540.0;
            const double r = std::hypot(dx, dy);
            double a = std::clamp((300.0 - r) / 2.0, 0.0, 1.0) * std::clamp((r - 140.0) / 2.0, 0.0, 1.0);
            if (x > 1150 && x < 1500 && y > 250 && y < 850) a = std::max(a, std::clamp((y - 250.0) / 600.0, 0.2, 1.0));
            if (std::abs(y - 950) < 2 && x > 200 && x < 1700) a = 1.0;
            if (std::abs(x - 1650) < 1 && y > 150 && y < 900) a = 0.8;
            image.Set(x, y, PF_PixelFloat{float(a), 0.9f, 0.6f, 0.2f});
        }
    return image;
}

// One host for the process, with the module set up and the layer in place.
struct BenchHost {
    Host host;
    BenchHost() {
        host.LoadModule(TB2_MODULE_PATH);
        host.Get<GlobalLifecycle>().Setup();
        host.Get<ParamStore>().SetupParams();
        host.Get<LayerStore>().SetInput(RealisticLayer());
        host.settings.outputTestPattern = false;  // as tbhost renders
    }
    ~BenchHost() {
        host.Get<RenderRoad>().EndRenderThreads();
        host.Get<GlobalLifecycle>().Setdown();
    }
    void Set(const std::vector<std::string> &assignments) { ApplyAssignments(host.Get<ParamStore>(), assignments); }
    void SetSamples(int samples) {
        ParamStore &store = host.Get<ParamStore>();
        store.SetFloat(kSamplesPosition, samples > 0 ? samples : store.Definition(kSamplesPosition).u.fs_d.dephault);
    }
};

BenchHost &Bench() {
    static BenchHost bench;
    return bench;
}

// Arguments: bits per channel, "Samples" (0 = the default).
void BM_Frame(benchmark::State &state) {
    BenchHost &bench = Bench();
    bench.SetSamples(int(state.range(1)));
    FrameOptions options;
    options.bitDepth = short(state.range(0));
    RenderRoad &road = bench.host.Get<RenderRoad>();
    road.RenderFrame(options);  // the thread's first frame makes its context and programs
    for (auto _ : state) {
        FrameResult frame = road.RenderFrame(options);
        if (frame.renderErr != PF_Err_NONE) state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(frame.output.World().data);
    }
    state.SetLabel(std::to_string(state.range(0)) + " bits, samples " +
                   (state.range(1) ? std::to_string(state.range(1)) : std::string("default")));
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{8, 32}, {0, 1, 8, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 64 frames at the defaults shared among N host render threads; "frames/s" is the rate.
void BM_ThreadedFrames(benchmark::State &state) {
    BenchHost &bench = Bench();
    bench.SetSamples(0);
    RenderRoad &road = bench.host.Get<RenderRoad>();
    const int threads = int(state.range(0));
    road.RenderFrames(threads, threads);  // every thread makes its context first
    for (auto _ : state) {
        std::vector<FrameResult> frames = road.RenderFrames(64, threads);
        benchmark::DoNotOptimize(frames.data());
    }
    state.counters["frames/s"] = benchmark::Counter(64.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThreadedFrames)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A layer whose alpha fills the frame: no draw can be bounded below its whole target.
HostImage FilledLayer() {
    HostImage image(kWidth, kHeight, 8);
    image.Fill(PF_PixelFloat{1.f, 0.9f, 0.6f, 0.2f});
    return image;
}

// The default frame of one shadow type, drawn bounded and drawn whole in turn; "ratio" is
// bounded time over whole time. Arguments: shadow type (1 Normal, 2 Inner, 3 Radial), layer
// (0 the realistic layer, 1 alpha filling the frame).
void BM_ScissorGain(benchmark::State &state) {
    BenchHost &bench = Bench();
    const char *types[] = {"", "Normal", "Inner", "Radial"};
    const bool filled = state.range(1) != 0;
    bench.SetSamples(0);
    bench.Set({std::string("Shadow Type=") + types[state.range(0)], "Origin=960,540"});
    bench.host.Get<LayerStore>().SetInput(filled ? FilledLayer() : RealisticLayer());
    RenderRoad &road = bench.host.Get<RenderRoad>();
    road.RenderFrame();  // the thread's first frame makes its context and programs
    auto timed = [&](bool whole) {
        if (whole) setenv("TB2_FULL_DRAWS", "1", 1);
        else unsetenv("TB2_FULL_DRAWS");
        const auto start = std::chrono::steady_clock::now();
        const FrameResult frame = road.RenderFrame();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        unsetenv("TB2_FULL_DRAWS");
        if (frame.renderErr != PF_Err_NONE) state.SkipWithError("the render failed");
        return seconds;
    };
    double bounded = 0, whole = 0;
    for (auto _ : state) {
        const double b = timed(false), w = timed(true);
        bounded += b;
        whole += w;
        state.SetIterationTime(b + w);
    }
    const double n = double(state.iterations());
    state.counters["bounded ms"] = bounded / n * 1e3;
    state.counters["whole ms"] = whole / n * 1e3;
    state.counters["ratio"] = bounded / whole;
    state.SetLabel(std::string(types[state.range(0)]) + (filled ? ", alpha fills the frame" : ", realistic layer"));
    bench.Set({"Shadow Type=Normal", "Origin=0,0"});
    bench.host.Get<LayerStore>().SetInput(RealisticLayer());
}
BENCHMARK(BM_ScissorGain)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
