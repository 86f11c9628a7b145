#include "RenderCommand.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <stdexcept>

#include "host/AegpSuites.h"
#include "host/GlobalLifecycle.h"
#include "host/Host.h"
#include "host/LayerStore.h"
#include "host/ParamStore.h"
#include "host/ParamValueParser.h"
#include "host/Png.h"
#include "host/PreRender.h"
#include "host/RenderRoad.h"
#include "OutputFile.h"
#include "RendererLimit.h"
#include "ToolErrors.h"

namespace {

struct RenderOptions {
    std::string layer, output, texture, module;
    std::vector<std::string> assignments;
    short depth = 8;
    PF_RationalScale downsample{1, 1};
    std::string downsampleText = "1/1";  // as typed
};

long ParseCount(const std::string &text, const std::string &what) {
    size_t used = 0;
    long v = 0;
    try {
        v = std::stol(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used != text.size() || v < 1 || v > 1000000) throw UsageError("bad " + what + " \"" + text + "\"");
    return v;
}

RenderOptions ParseRender(const std::vector<std::string> &args, const std::string &defaultModule) {
    RenderOptions o;
    o.module = defaultModule;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "-o") o.output = value();
        else if (a == "--texture") o.texture = value();
        else if (a == "--set") o.assignments.push_back(value());
        else if (a == "--module") o.module = value();
        else if (a == "--depth") {
            const std::string &d = value();
            if (d != "8" && d != "32") throw UsageError("--depth must be 8 or 32, not \"" + d + "\"");
            o.depth = short(std::stoi(d));
        } else if (a == "--downsample") {
            const std::string &d = value();
            const size_t slash = d.find('/');
            if (slash == std::string::npos) throw UsageError("--downsample takes N/D, not \"" + d + "\"");
            const long n = ParseCount(d.substr(0, slash), "downsample"), den = ParseCount(d.substr(slash + 1), "downsample");
            if (n > den) throw UsageError("--downsample " + d + " enlarges; use N <= D");
            o.downsample = PF_RationalScale{A_long(n), A_u_long(den)};
            o.downsampleText = d;
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (o.layer.empty()) {
            o.layer = a;
        } else {
            throw UsageError("unexpected argument " + a);
        }
    }
    if (o.layer.empty()) throw UsageError("render needs a layer PNG");
    if (o.output.empty()) throw UsageError("render needs -o OUT.png");
    return o;
}

// The host scales each layer by the factor and truncates (PreRender::ScaledBounds): a factor
// that leaves no whole pixel in either direction leaves nothing to render.
void RefuseVanishing(const HostImage &image, const char *role, const RenderOptions &o) {
    const PF_LRect scaled = PreRender::ScaledBounds(image.Width(), image.Height(), o.downsample, o.downsample);
    if (scaled.right < 1 || scaled.bottom < 1)
        throw UsageError("--downsample " + o.downsampleText + " leaves the " + std::to_string(image.Width()) + " x " +
                         std::to_string(image.Height()) + " " + role + " smaller than one pixel");
}

// One line for the controls set that the effect's own UI rules, in the update just sent, hide
// or disable for this shadow type: they render as set, and change nothing.
void WarnOfControlsWithoutEffect(Host &host, const std::vector<int> &positions) {
    const ParamStore &store = host.Get<ParamStore>();
    const AegpSuites &aegp = host.Get<AegpSuites>();
    const ParamValueParser parser(store);
    std::vector<std::string> names;
    std::set<int> named;
    for (int p : positions) {
        const AegpSuites::ControlState state = aegp.State(p);
        if ((state.hidden || state.disabled) && named.insert(p).second) names.push_back("\"" + parser.DisplayName(p) + "\"");
    }
    if (names.empty()) return;
    std::string list = names.front();
    for (size_t i = 1; i < names.size(); ++i) list += (i + 1 == names.size() ? " and " : ", ") + names[i];
    const int typePosition = parser.Find("Shadow Type");
    const A_long item = store.ValueAt(typePosition, host.settings.currentTime, host.settings.timeScale).u.pd.value;
    const std::string type = store.PopupItems(typePosition).at(size_t(item) - 1);
    std::cerr << "tbhost: warning: " << list << (names.size() > 1 ? " have" : " has") << " no effect on "
              << (std::string("AEIOU").find(type[0]) != std::string::npos ? "an " : "a ") << type << " shadow\n";
}

// What is known of a failed frame's cause, as a clause after the error.
std::string Cause(const FrameResult &frame, int textureLimit) {
    const long w = long(frame.outputRect.right) - frame.outputRect.left;
    const long h = long(frame.outputRect.bottom) - frame.outputRect.top;
    if (w <= textureLimit && h <= textureLimit) return "";
    return ": the output would be " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, larger than the renderer's texture limit of " + std::to_string(textureLimit);
}

}  // namespace

int RenderCommand(const std::vector<std::string> &args, const std::string &defaultModule) {
    const RenderOptions o = ParseRender(args, defaultModule);
    // Everything the user gave is read and checked before the module runs.
    OutputFile output(o.output);
    output.RefuseSameFileAs(o.layer, "layer");
    if (!o.texture.empty()) output.RefuseSameFileAs(o.texture, "texture");
    output.RefuseSameFileAs(o.module, "module");
    // The module is loaded (registration only) before the renderer is first asked anything: a
    // context made and deleted before the driver meets the module leaves allocations inside
    // the driver that the leak checker cannot place.
    Host host;
    host.LoadModule(o.module);
    const int textureLimit = RendererTextureLimit();
    const Png::Limits limits = Png::Limits::ForThisMachine(textureLimit);
    HostImage layer = Png::Read(o.layer, o.depth, limits);
    HostImage texture = o.texture.empty() ? HostImage() : Png::Read(o.texture, o.depth, limits);
    RefuseVanishing(layer, "layer", o);
    if (!texture.Empty()) RefuseVanishing(texture, "texture", o);

    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
    PF_Err err = global.Setup();
    if (err != PF_Err_NONE) {
        if (!global.ShownMessage().empty()) std::cerr << global.ShownMessage() << "\n";
        throw std::runtime_error("global set-up failed with " + ErrorText(err));
    }
    ParamStore &store = host.Get<ParamStore>();
    if ((err = store.SetupParams()) != PF_Err_NONE)
        throw std::runtime_error("parameter set-up failed with " + ErrorText(err));
    std::vector<int> assigned;
    try {
        err = ApplyAssignments(store, o.assignments, &assigned);
    } catch (const ParamValueError &e) {
        global.Setdown();
        throw UsageError(e.what());
    }
    if (err != PF_Err_NONE) throw std::runtime_error("the parameter update failed with " + ErrorText(err));
    WarnOfControlsWithoutEffect(host, assigned);
    output.Open();

    LayerStore &layers = host.Get<LayerStore>();
    layers.SetInput(std::move(layer));
    layers.SetTexture(std::move(texture));
    host.settings.downsampleX = host.settings.downsampleY = o.downsample;
    host.settings.outputTestPattern = false;  // the effect writes every pixel it hands back

    RenderRoad &road = host.Get<RenderRoad>();
    FrameOptions frameOptions;
    frameOptions.bitDepth = o.depth;
    FrameResult frame = road.RenderFrame(frameOptions);
    road.EndRenderThreads();
    global.Setdown();
    if (frame.preRenderErr != PF_Err_NONE)
        throw std::runtime_error("smart pre-render failed with " + ErrorText(frame.preRenderErr) + Cause(frame, textureLimit));
    if (frame.renderErr != PF_Err_NONE)
        throw std::runtime_error("smart render failed with " + ErrorText(frame.renderErr) + Cause(frame, textureLimit));
    if (frame.output.Empty()) throw std::runtime_error("the effect produced no output image");

    output.Write(frame.output);
    const PF_LRect &in = frame.inputRect;
    std::ostream &report = output.IsStandardOutput() ? std::cerr : std::cout;  // not into the picture
    report << "wrote " << o.output << ": " << frame.output.Width() << " x " << frame.output.Height() << " at "
              << o.depth << " bits per channel" << (o.depth == 32 ? " (saved as 16-bit PNG)" : "") << "\n"
              << "the layer (" << (in.right - in.left) << " x " << (in.bottom - in.top) << ") sits at x "
              << frame.InputX() << ", y " << frame.InputY() << " inside it\n";
    return 0;
}

namespace {

// Coverage of a point by the sample shape: a thick ring with two holes, a bar with a round
// hole, thin strokes and a dot, so that the shadow's reach and softness are easy to judge.
bool InShape(double x, double y, double w, double h) {
    const double s = std::min(w, h);
    auto circle = [&](double cx, double cy, double r) { return std::hypot(x - cx, y - cy) <= r; };
    const double cx = w * 0.3, cy = h * 0.45;
    const bool ring = circle(cx, cy, s * 0.28) && !circle(cx, cy, s * 0.14);
    const bool bar = x > w * 0.58 && x < w * 0.82 && y > h * 0.15 && y < h * 0.75 && !circle(w * 0.7, h * 0.35, s * 0.06);
    const bool thin1 = std::fabs(y - h * 0.88) < 1.0 && x > w * 0.1 && x < w * 0.9;              // 2 px line
    const bool thin2 = std::fabs(x - w * 0.9) < 2.0 && y > h * 0.1 && y < h * 0.8;               // 4 px line
    const bool diagonal = std::fabs((x - w * 0.55) - (y - h * 0.5)) < 1.5 && x > w * 0.45 && x < w * 0.57;
    const bool dot = circle(w * 0.52, h * 0.15, s * 0.025);
    return ring || bar || thin1 || thin2 || diagonal || dot;
}

HostImage SampleLayer(int w, int h) {
    HostImage image(w, h, 8);
    constexpr int kSub = 4;  // 4 x 4 samples per pixel for smooth edges
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int in = 0;
            for (int j = 0; j < kSub; ++j)
                for (int i = 0; i < kSub; ++i) in += InShape(x + (i + 0.5) / kSub, y + (j + 0.5) / kSub, w, h);
            const float a = float(in) / (kSub * kSub);
            image.Set(x, y, PF_PixelFloat{a, 0.95f, 0.75f - 0.4f * float(y) / float(h), 0.2f});
        }
    return image;
}

HostImage SampleTexture(int w, int h) {
    HostImage image(w, h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool stripe = ((x + y) / 12) % 2 == 0;
            const float t = float(x) / float(w);
            image.Set(x, y, stripe ? PF_PixelFloat{1, 0.1f + 0.8f * t, 0.3f, 0.9f - 0.6f * t}
                                   : PF_PixelFloat{1, 0.95f, 0.95f, 0.85f});
        }
    return image;
}

}  // namespace

int SampleCommand(const std::vector<std::string> &args) {
    std::string kind, output;
    int w = 480, h = 320;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--size") {
            if (i + 1 >= args.size()) throw UsageError("--size needs a value");
            const std::string &s = args[++i];
            const size_t x = s.find('x');
            if (x == std::string::npos) throw UsageError("--size takes WxH, not \"" + s + "\"");
            w = int(ParseCount(s.substr(0, x), "width"));
            h = int(ParseCount(s.substr(x + 1), "height"));
            if (w > 16384 || h > 16384) throw UsageError("--size " + s + " is too large");
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw UsageError("unknown option " + args[i]);
        } else if (kind.empty()) {
            kind = args[i];
        } else if (output.empty()) {
            output = args[i];
        } else {
            throw UsageError("unexpected argument " + args[i]);
        }
    }
    if (kind != "layer" && kind != "texture") throw UsageError("sample makes a layer or a texture");
    if (output.empty()) throw UsageError("sample needs an output PNG");
    OutputFile file(output);
    file.Write(kind == "layer" ? SampleLayer(w, h) : SampleTexture(w, h));
    (file.IsStandardOutput() ? std::cerr : std::cout) << "wrote " << output << " (" << w << " x " << h << ")\n";
    return 0;
}
