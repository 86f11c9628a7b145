#include "RenderCommand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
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
#include "CommandLine.h"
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

UsageError BadValue(const std::string &option, const std::string &typed, const std::string &why) {
    return UsageError("bad " + option + " \"" + typed + "\": " + why);
}

// "N<separator>D" as two whole numbers from 1 to max, written in digits only.
bool ParsePair(const std::string &text, char separator, long max, long &first, long &second) {
    long parts[2] = {0, 0};
    size_t part = 0;
    for (const char c : text) {
        if (c == separator && part == 0 && parts[0] > 0) {
            part = 1;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + (c - '0');
            if (parts[part] > max) return false;
        } else {
            return false;
        }
    }
    first = parts[0];
    second = parts[1];
    return part == 1 && first >= 1 && second >= 1;
}

// A picture tbhost writes is PNG: a name that says another format would mislead whatever
// opens it.
struct OtherFormat {
    const char *extension, *format;
};

constexpr OtherFormat kOtherFormats[] = {
    {".jpg", "JPEG"}, {".jpeg", "JPEG"}, {".gif", "GIF"},   {".bmp", "BMP"},
    {".tif", "TIFF"}, {".tiff", "TIFF"}, {".webp", "WebP"}, {".exr", "OpenEXR"},
};

void RefuseOtherFormat(const std::string &output) {
    std::string extension = std::filesystem::path(output).extension().string();
    for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const OtherFormat &f : kOtherFormats)
        if (extension == f.extension)
            throw UsageError("the name " + output + " says " + f.format +
                             ", but tbhost writes PNG: give the output a .png name");
}

RenderOptions ParseRender(const CommandLine &line, const std::string &defaultModule) {
    RenderOptions o;
    o.module = line.Value("--module", defaultModule);
    o.output = line.Value("-o");
    o.texture = line.Value("--texture");
    o.assignments = line.Values("--set");
    if (line.Given("--depth")) {
        const std::string d = line.Value("--depth");
        if (d != "8" && d != "32") throw BadValue("--depth", d, "it takes 8 or 32");
        o.depth = short(std::stoi(d));
    }
    if (line.Given("--downsample")) {
        const std::string d = line.Value("--downsample");
        long n = 0, den = 0;
        if (!ParsePair(d, '/', 1000000, n, den))
            throw BadValue("--downsample", d, "it takes N/D, whole numbers from 1 to 1000000");
        if (n > den) throw BadValue("--downsample", d, "it enlarges; N must be at most D");
        o.downsample = PF_RationalScale{A_long(n), A_u_long(den)};
        o.downsampleText = d;
    }
    if (line.Operands().empty()) throw UsageError("render needs a layer PNG");
    o.layer = line.Operands().front();
    if (o.output.empty()) throw UsageError("render needs -o OUT.png");
    RefuseOtherFormat(o.output);
    return o;
}

// The host scales each layer by the factor and truncates (PreRender::ScaledBounds): a factor
// that leaves no whole pixel in either direction leaves nothing to render.
void RefuseVanishing(const Png::Header &image, const char *role, const RenderOptions &o) {
    const PF_LRect scaled = PreRender::ScaledBounds(image.width, image.height, o.downsample, o.downsample);
    if (scaled.right < 1 || scaled.bottom < 1)
        throw UsageError("--downsample " + o.downsampleText + " leaves the " + std::to_string(image.width) + " x " +
                         std::to_string(image.height) + " " + role + " smaller than one pixel");
}

// "A has", "A and B have", "A, B and C have".
std::string Have(const std::vector<std::string> &names) { return Listed(names) + (names.size() > 1 ? " have" : " has"); }

// One line for each reason the controls set change nothing, though they render as set: they
// are the texture's and there is no texture, or the effect's own UI rules, in the update just
// sent, hide or disable them for this shadow type.
void WarnOfControlsWithoutEffect(Host &host, const std::vector<int> &positions, bool hasTexture) {
    const ParamStore &store = host.Get<ParamStore>();
    const AegpSuites &aegp = host.Get<AegpSuites>();
    const ParamValueParser parser(store);
    // The texture's controls share the group of its layer, the one layer control.
    std::string textureGroup;
    for (int p = 1; p < store.Count() && textureGroup.empty(); ++p)
        if (store.Definition(p).param_type == PF_Param_LAYER) textureGroup = store.GroupOf(p);
    std::vector<std::string> untextured, ruled;
    std::set<int> named;
    for (int p : positions) {
        if (!named.insert(p).second) continue;
        const AegpSuites::ControlState state = aegp.State(p);
        // The texture's are named with their group, which says why.
        if (!hasTexture && !textureGroup.empty() && store.GroupOf(p) == textureGroup)
            untextured.push_back("\"" + textureGroup + "/" + store.Definition(p).name + "\"");
        else if (state.hidden || state.disabled)
            ruled.push_back("\"" + parser.DisplayName(p) + "\"");
    }
    if (!ruled.empty()) {
        const int typePosition = parser.Find("Shadow Type");
        const A_long item = store.ValueAt(typePosition, host.settings.currentTime, host.settings.timeScale).u.pd.value;
        const std::string type = store.PopupItems(typePosition).at(size_t(item) - 1);
        std::cerr << "tbhost: warning: " << Have(ruled) << " no effect on "
                  << (std::string("AEIOU").find(type[0]) != std::string::npos ? "an " : "a ") << type << " shadow\n";
    }
    if (!untextured.empty()) std::cerr << "tbhost: warning: " << Have(untextured) << " no effect without --texture\n";
}

// What is known of a failed frame's cause, as a clause after the error.
std::string Cause(const FrameResult &frame, int textureLimit) {
    // Widened before the subtraction, so that where long is wider than the rectangle's fields two
    // far-apart edges do not overflow.
    const long w = long(frame.outputRect.right) - frame.outputRect.left;
    const long h = long(frame.outputRect.bottom) - frame.outputRect.top;
    // A side equal to the limit still fits. The empty text adds nothing to the error, so the size
    // is blamed only when it is really over: 16385 against a limit of 16384, for example.
    if (w <= textureLimit && h <= textureLimit) return "";
    return ": the output would be " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, larger than the renderer's texture limit of " + std::to_string(textureLimit);
}

}  // namespace

int RenderCommand(const CommandLine &line, const std::string &defaultModule) {
    const RenderOptions o = ParseRender(line, defaultModule);
    // Cheap checks come before expensive steps, so that a mistake is told before a large layer
    // is decoded. The output decides at once (it never waits for a reader here).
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
    RefuseVanishing(Png::ReadHeader(o.layer, o.depth, limits), "layer", o);
    if (!o.texture.empty()) RefuseVanishing(Png::ReadHeader(o.texture, o.depth, limits), "texture", o);

    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
    PF_Err err = global.Setup();
    if (err != PF_Err_NONE) {
        if (!global.ShownMessage().empty()) std::cerr << global.ShownMessage() << "\n";
        throw std::runtime_error("global set-up failed with " + ErrorText(err));
    }
    ParamStore &store = host.Get<ParamStore>();
    if ((err = store.SetupParams()) != PF_Err_NONE)
        throw std::runtime_error("control set-up failed with " + ErrorText(err));
    std::vector<int> assigned;
    try {
        err = ApplyAssignments(store, o.assignments, &assigned);
    } catch (const ParamValueError &e) {
        global.Setdown();
        throw UsageError(e.what());
    }
    if (err != PF_Err_NONE) throw std::runtime_error("the control update failed with " + ErrorText(err));
    WarnOfControlsWithoutEffect(host, assigned, !o.texture.empty());

    // Only now the steps that may wait or take long: a pipe's reader, then the decoding.
    output.Open();
    HostImage layer = Png::Read(o.layer, o.depth, limits);
    HostImage texture = o.texture.empty() ? HostImage() : Png::Read(o.texture, o.depth, limits);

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
    // Radii scale with the shorter side and positions with each side, so circles stay round in a
    // wide picture. At 480 x 320 the ring has its centre at (144, 144), an outer radius of 89.6
    // and a hole of 44.8.
    const double s = std::min(w, h);
    auto circle = [&](double cx, double cy, double r) { return std::hypot(x - cx, y - cy) <= r; };
    const double cx = w * 0.3, cy = h * 0.45;
    const bool ring = circle(cx, cy, s * 0.28) && !circle(cx, cy, s * 0.14);
    const bool bar = x > w * 0.58 && x < w * 0.82 && y > h * 0.15 && y < h * 0.75 && !circle(w * 0.7, h * 0.35, s * 0.06);
    const bool thin1 = std::fabs(y - h * 0.88) < 1.0 && x > w * 0.1 && x < w * 0.9;              // 2 px line
    const bool thin2 = std::fabs(x - w * 0.9) < 2.0 && y > h * 0.1 && y < h * 0.8;               // 4 px line
    // A stroke at 45 degrees, 3 pixels wide measured along x. Its ends are set by x alone: at 480
    // x 320 it runs from about (216, 112) to (274, 170).
    const bool diagonal = std::fabs((x - w * 0.55) - (y - h * 0.5)) < 1.5 && x > w * 0.45 && x < w * 0.57;
    const bool dot = circle(w * 0.52, h * 0.15, s * 0.025);
    return ring || bar || thin1 || thin2 || diagonal || dot;
}

HostImage SampleLayer(int w, int h) {
    HostImage image(w, h, 8);
    constexpr int kSub = 4;  // 4 x 4 samples per pixel for smooth edges
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Counts the samples inside the shape, from 0 to 16. They lie at 0.125, 0.375, 0.625
            // and 0.875 of the pixel on each axis, and 8 hits give an alpha of 0.5.
            int in = 0;
            for (int j = 0; j < kSub; ++j)
                for (int i = 0; i < kSub; ++i) in += InShape(x + (i + 0.5) / kSub, y + (j + 0.5) / kSub, w, h);
            const float a = float(in) / (kSub * kSub);
            // The colour is not multiplied by alpha and is set even where the pixel is empty.
            // Green falls from 0.75 in the top row towards 0.35 at the bottom.
            image.Set(x, y, PF_PixelFloat{a, 0.95f, 0.75f - 0.4f * float(y) / float(h), 0.2f});
        }
    return image;
}

HostImage SampleTexture(int w, int h) {
    HostImage image(w, h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Diagonal bands 12 pixels wide: x + y from 0 to 11 is coloured, 12 to 23 is pale, and
            // so on.
            const bool stripe = ((x + y) / 12) % 2 == 0;
            // Runs from 0 to just under 1, so along a coloured band red rises from 0.1 towards 0.9
            // and blue falls from 0.9 towards 0.3. Alpha is 1 all over.
            const float t = float(x) / float(w);
            image.Set(x, y, stripe ? PF_PixelFloat{1, 0.1f + 0.8f * t, 0.3f, 0.9f - 0.6f * t}
                                   : PF_PixelFloat{1, 0.95f, 0.95f, 0.85f});
        }
    return image;
}

}  // namespace

int SampleCommand(const CommandLine &line) {
    const std::vector<std::string> &operands = line.Operands();
    const std::string kind = operands.empty() ? "" : operands[0];
    const std::string output = operands.size() < 2 ? "" : operands[1];
    long w = 480, h = 320;
    if (line.Given("--size") && !ParsePair(line.Value("--size"), 'x', 16384, w, h))
        throw BadValue("--size", line.Value("--size"), "it takes WxH, whole numbers from 1 to 16384");
    if (kind != "layer" && kind != "texture") throw UsageError("sample makes a layer or a texture");
    if (output.empty()) throw UsageError("sample needs an output PNG");
    RefuseOtherFormat(output);
    OutputFile file(output);
    file.Write(kind == "layer" ? SampleLayer(int(w), int(h)) : SampleTexture(int(w), int(h)));
    (file.IsStandardOutput() ? std::cerr : std::cout) << "wrote " << output << " (" << w << " x " << h << ")\n";
    return 0;
}
