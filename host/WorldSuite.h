// "PF World Suite" 2, "PF Iterate8 Suite" 1 and "PF iterateFloat Suite" 1: images that the
// effect asks the host for, and the per-pixel iteration over images.
//
// A new world is all zero when its clear flag is set, and junk (NaN in floats) otherwise.
// Faults: "PF_NewWorld" (the new world is refused with the fault's code, nothing is made),
// "PF_DisposeWorld", "iterate" (8-bit) and "iterateFloat" (the iteration answers the fault's
// code before any pixel is visited).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Host.h"
#include "HostImage.h"
#include "WorkerPool.h"
#include "hostapi/PF_Suites.h"

class WorldSuite : public HostComponent {
public:
    explicit WorldSuite(Host &host);
    ~WorldSuite() override;

    // A host-owned image of a pixel format, cleared; not counted against the effect.
    // An unknown format gives an empty image.
    static HostImage MakeWorld(A_long width, A_long height, PF_PixelFormat format);
    // The pixel format a world's flags say it has.
    static PF_PixelFormat FormatOf(const PF_EffectWorld &world);

    // Worlds the effect made through the suite and has not disposed of.
    size_t LiveWorlds() const;
    bool IsLive(const PF_EffectWorld &world) const;

    // Rows of one iteration are shared among this many threads (at least 1): the caller's and
    // workers kept for the host's lifetime.
    void SetWorkerThreads(int count);
    int WorkerThreads() const { return workerThreads; }

    void ReportLeaks(std::vector<std::string> &leaks) const override;

private:
    static PF_Err NewWorld(PF_ProgPtr effect_ref, A_long width, A_long height, PF_Boolean clear,
                           PF_PixelFormat format, PF_EffectWorld *world);
    static PF_Err DisposeWorld(PF_ProgPtr effect_ref, PF_EffectWorld *world);
    static PF_Err GetPixelFormat(const PF_EffectWorld *world, PF_PixelFormat *format);
    static PF_Err Iterate8(PF_InData *in_data, A_long progress_base, A_long progress_final,
                           PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                           PF_IteratePixel8Func pix_fn, PF_EffectWorld *dst);
    static PF_Err IterateFloat(PF_InData *in_data, A_long progress_base, A_long progress_final,
                               PF_EffectWorld *src, const PF_Rect *area, void *refcon,
                               PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld *dst);

    template <class Pixel, class Func>
    PF_Err Iterate(const char *faultName, PF_PixelFormat format, PF_EffectWorld *src,
                   const PF_Rect *area, void *refcon, Func pix_fn, PF_EffectWorld *dst);

    Host &host;
    PF_WorldSuite2 worldTable;
    PF_Iterate8Suite1 iterate8Table;
    PF_iterateFloatSuite1 iterateFloatTable;
    int workerThreads;
    mutable std::mutex mutex;
    // Worlds made for the effect, by their pixel block.
    std::map<const void *, std::unique_ptr<HostImage>> live;
    WorkerPool pool;
};
