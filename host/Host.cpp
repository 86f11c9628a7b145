/*
 * Builds the host's tables and components, fills an input record for each command and passes it to
 * the effect's entry point. Services that get no host reference find it through currentHost, set
 * from early in construction until the components are gone. The output record outlives each
 * command, and MakeInData copies its global data into the next input, which is how the effect gets
 * its own state back. Leaks gathers what the suites, the handles and the components still count as
 * held.
 */
#include "Host.h"

#include "FrameSettings.h"
#include "Guarded.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

Host *currentHost = nullptr;

PF_ANSICallbacks StandardAnsi() {
    PF_ANSICallbacks a{};
    // The maths functions are overloaded in C++; a lambda without captures picks the double
    // version and still converts to a plain function pointer.
    a.atan = [](double x) { return std::atan(x); };
    a.atan2 = [](double y, double x) { return std::atan2(y, x); };
    a.ceil = [](double x) { return std::ceil(x); };
    a.cos = [](double x) { return std::cos(x); };
    a.exp = [](double x) { return std::exp(x); };
    a.fabs = [](double x) { return std::fabs(x); };
    a.floor = [](double x) { return std::floor(x); };
    a.fmod = [](double x, double y) { return std::fmod(x, y); };
    a.hypot = [](double x, double y) { return std::hypot(x, y); };
    a.log = [](double x) { return std::log(x); };
    a.log10 = [](double x) { return std::log10(x); };
    a.pow = [](double x, double y) { return std::pow(x, y); };
    a.sin = [](double x) { return std::sin(x); };
    a.sqrt = [](double x) { return std::sqrt(x); };
    a.tan = [](double x) { return std::tan(x); };
    a.sprintf = &std::sprintf;
    a.asin = [](double x) { return std::asin(x); };
    a.acos = [](double x) { return std::acos(x); };
    return a;
}

}  // namespace

Host::Host() : suites(faults), handles(faults) {
    if (currentHost) throw std::logic_error("only one host per process at a time");
    currentHost = this;
    utils.ansi = StandardAnsi();
    // StandardAnsi leaves strcpy null; this one also logs the copied text.
    utils.ansi.strcpy = &Guarded<&AnsiStrcpy>::Call;
    suites.Register(kPFHandleSuite, kPFHandleSuiteVersion2, handles.Table());
    suites.Register(kPFANSISuite, kPFANSISuiteVersion1, &utils.ansi);
    // Made last, because component constructors write into this host, as ImageOps does with
    // utils.fill and utils.copy.
    components = MakeHostComponents(*this);
}

Host::~Host() {
    // Last made, first gone: render threads end before the services they used.
    while (!components.empty()) components.pop_back();
    // Cleared only now: GlobalLifecycle's destructor may still send set-down, and the effect may
    // then call services that need Current().
    currentHost = nullptr;
}

Host &Host::Current() {
    if (!currentHost) throw std::logic_error("no host");
    return *currentHost;
}

Module &Host::LoadModule(const std::string &path, PF_Err registrationAnswer) {
    // The new module is built before the old one is released, so a throw here keeps the old one.
    // After success, references to the old one dangle.
    module = std::make_unique<Module>(path, registrationAnswer);
    return *module;
}

PF_InData Host::MakeInData() {
    PF_InData in{};
    in.inter = interact;
    in.utils = &utils;
    in.effect_ref = EffectRefOf(*this);
    in.quality = settings.quality;
    in.version = PF_SpecVersion{13, 25};
    in.appl_id = 0x46584520;  // 'FXE '
    // A frame rendered with its own settings has its own time.
    const FrameSettings *frame = FrameSettings::OnThisThread();
    // The frame's time wins only when it is set; every other setting here comes from the shared
    // settings.
    in.current_time = frame && frame->time ? *frame->time : settings.currentTime;
    in.time_step = settings.timeStep;
    in.total_time = settings.totalTime;
    in.local_time_step = settings.timeStep;
    in.time_scale = settings.timeScale;
    in.field = settings.field;
    in.width = settings.width;
    in.height = settings.height;
    // The hint covers the full-resolution size whatever the downsampling: 1920 x 1080 at one half
    // still gives 0, 0, 1920, 1080.
    in.extent_hint = PF_LRect{0, 0, settings.width, settings.height};
    in.downsample_x = settings.downsampleX;
    in.downsample_y = settings.downsampleY;
    in.pixel_aspect_ratio = PF_RationalScale{1, 1};
    in.global_data = outData.global_data;
    in.pica_basicP = suites.Basic();
    return in;
}

PF_Err Host::Send(PF_Cmd cmd, PF_InData &in, PF_OutData &out, PF_ParamDef *params[],
                  PF_LayerDef *output, void *extra) {
    // The override wins even when a module is loaded.
    PF_CmdEntryFunc entry = entryOverride ? entryOverride : module ? module->Entry() : nullptr;
    if (!entry) throw std::logic_error("no module loaded");
    return entry(cmd, &in, &out, params, output, extra);
}

PF_Err Host::Send(PF_Cmd cmd, PF_ParamDef *params[], PF_LayerDef *output, void *extra) {
    PF_InData in = MakeInData();
    return Send(cmd, in, outData, params, output, extra);
}

// The copy is made first: only the host's own record of it can fail (its guard answers null).
A_char *Host::AnsiStrcpy(A_char *dst, const A_char *src) {
    A_char *copied = std::strcpy(dst, src);
    // Without a host the copy is still made, just not recorded.
    if (currentHost) {
        std::lock_guard<std::mutex> lock(currentHost->ansiMutex);
        currentHost->ansiCopies.emplace_back(src);
    }
    return copied;
}

std::vector<std::string> Host::AnsiCopies() const {
    std::lock_guard<std::mutex> lock(ansiMutex);
    return ansiCopies;
}

std::vector<std::string> Host::Leaks() const {
    std::vector<std::string> leaks = suites.Outstanding();
    for (const std::string &h : handles.Outstanding()) leaks.push_back(h);
    for (const auto &c : components) c->ReportLeaks(leaks);
    return leaks;
}
