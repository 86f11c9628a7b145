/*
 * Gives the effect pixel worlds owned by the host and runs its per-pixel callbacks over them. Each
 * world made through the suite is kept in a map under the address of its pixels until it is
 * disposed of, and what remains there is reported as a leak. Iteration checks formats and bounds,
 * then splits the rows into bands that run on the calling thread and the pool's workers, with an
 * atomic holding the first error. The callbacks are static and find their instance through the
 * current host; a mutex guards the map, but not the pixels.
 */
#include "WorldSuite.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "Guarded.h"

namespace {

// hardware_concurrency may answer 0 when the count is unknown, and the clamp turns that into 2; a
// machine with 16 threads gets 4.
int DefaultWorkerThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return int(std::clamp(n, 2u, 4u));
}

bool KnownFormat(PF_PixelFormat format) { return HostImage::DepthOf(format) != 0; }

}  // namespace

// The pool is given the host's faults so that a worker's failure to start can be provoked as well.
WorldSuite::WorldSuite(Host &h) : host(h), workerThreads(DefaultWorkerThreads()), pool(&h.Fault()) {
    worldTable = PF_WorldSuite2{&Guarded<&NewWorld>::Call, &Guarded<&DisposeWorld>::Call,
                                &Guarded<&GetPixelFormat>::Call};
    iterate8Table = PF_Iterate8Suite1{&Guarded<&Iterate8>::Call};
    iterateFloatTable = PF_iterateFloatSuite1{&Guarded<&IterateFloat>::Call};
    host.Suites().Register(kPFWorldSuite, kPFWorldSuiteVersion2, &worldTable);
    host.Suites().Register(kPFIterate8Suite, kPFIterate8SuiteVersion1, &iterate8Table);
    host.Suites().Register(kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, &iterateFloatTable);
}

// Members go in reverse order of declaration, so the pool joins its workers before the remaining
// images are freed.
WorldSuite::~WorldSuite() = default;

// A zero width or height passes here, while NewWorld insists on at least 1.
HostImage WorldSuite::MakeWorld(A_long width, A_long height, PF_PixelFormat format) {
    if (!KnownFormat(format) || width < 0 || height < 0) return HostImage();
    return HostImage(width, height, HostImage::DepthOf(format));
}

// Float is tested first, so a world with both flags counts as float; one with neither is 8-bit.
PF_PixelFormat WorldSuite::FormatOf(const PF_EffectWorld &world) {
    if (world.world_flags & PF_WorldFlag_FLOAT) return PF_PixelFormat_ARGB128;
    if (world.world_flags & PF_WorldFlag_DEEP) return PF_PixelFormat_ARGB64;
    return PF_PixelFormat_ARGB32;
}

size_t WorldSuite::LiveWorlds() const {
    std::lock_guard<std::mutex> lock(mutex);
    return live.size();
}

// The pixel address decides, so a copy of a world's record counts as the same live world.
bool WorldSuite::IsLive(const PF_EffectWorld &world) const {
    std::lock_guard<std::mutex> lock(mutex);
    return world.data && live.count(world.data) != 0;
}

// The floor of 1 matters to Iterate, which divides the rows by this count.
void WorldSuite::SetWorkerThreads(int count) { workerThreads = std::max(count, 1); }

void WorldSuite::ReportLeaks(std::vector<std::string> &leaks) const {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &entry : live) {
        const HostImage &image = *entry.second;
        leaks.push_back("world of " + std::to_string(image.Width()) + " x " +
                        std::to_string(image.Height()) + " at " + std::to_string(image.BitDepth()) +
                        " bits not disposed");
    }
}

PF_Err WorldSuite::NewWorld(PF_ProgPtr effect_ref, A_long width, A_long height, PF_Boolean clear,
                            PF_PixelFormat format, PF_EffectWorld *world) {
    Host &host = Host::Current();
    WorldSuite &self = host.Get<WorldSuite>();
    // The fault is checked before the arguments, so an injected code is answered even for a call
    // that would be refused anyway.
    if (const PF_Err err = host.Fault().Check("PF_NewWorld")) return err;
    if (!world || effect_ref != EffectRefOf(host)) return PF_Err_BAD_CALLBACK_PARAM;
    if (width < 1 || height < 1 || !KnownFormat(format)) return PF_Err_BAD_CALLBACK_PARAM;
    // A world asked for without clearing holds junk, as fresh memory may.
    auto image = std::make_unique<HostImage>(MakeWorld(width, height, format));
    if (!clear) image->FillWithJunk();
    *world = image->World();
    // Locked only once the image is built and filled, so slow allocations do not hold up other
    // threads. Moving the pointer leaves the HostImage itself where it is.
    std::lock_guard<std::mutex> lock(self.mutex);
    self.live[world->data] = std::move(image);
    return PF_Err_NONE;
}

// Only a world found in the map can be disposed of. The caller's record is zeroed on success, so
// disposing of the same record again finds null data and is refused.
PF_Err WorldSuite::DisposeWorld(PF_ProgPtr effect_ref, PF_EffectWorld *world) {
    Host &host = Host::Current();
    WorldSuite &self = host.Get<WorldSuite>();
    if (const PF_Err err = host.Fault().Check("PF_DisposeWorld")) return err;
    if (!world || effect_ref != EffectRefOf(host)) return PF_Err_BAD_CALLBACK_PARAM;
    // Declared outside the locked block so that the pixels are freed after the mutex is released.
    std::unique_ptr<HostImage> image;
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        auto it = world->data ? self.live.find(world->data) : self.live.end();
        if (it == self.live.end()) return PF_Err_BAD_CALLBACK_PARAM;  // never made, or disposed
        image = std::move(it->second);
        self.live.erase(it);
    }
    *world = PF_EffectWorld{};
    return PF_Err_NONE;
}

// Answers from the flags alone without looking in the map, so it also serves worlds that this
// suite did not make.
PF_Err WorldSuite::GetPixelFormat(const PF_EffectWorld *world, PF_PixelFormat *format) {
    if (!world || !format) return PF_Err_BAD_CALLBACK_PARAM;
    *format = FormatOf(*world);
    return PF_Err_NONE;
}

// Pixel must be the type that matches format, because rows are cast to it; the format check on
// both worlds is what makes the cast valid.
template <class Pixel, class Func>
PF_Err WorldSuite::Iterate(const char *faultName, PF_PixelFormat format, PF_EffectWorld *src,
                           const PF_Rect *area, void *refcon, Func pix_fn, PF_EffectWorld *dst) {
    if (const PF_Err err = host.Fault().Check(faultName)) return err;
    if (!src || !dst || !pix_fn || !src->data || !dst->data) return PF_Err_BAD_CALLBACK_PARAM;
    if (FormatOf(*src) != format || FormatOf(*dst) != format) return PF_Err_BAD_CALLBACK_PARAM;
    // Without an area the whole destination is visited, and it must still fit the source: a
    // destination 100 wide over a source 80 wide is refused.
    const PF_Rect whole{0, 0, dst->width, dst->height};
    const PF_Rect r = area ? *area : whole;
    // The area lies in the destination's coordinates and must lie inside both images.
    if (r.left < 0 || r.top < 0 || r.right > dst->width || r.bottom > dst->height ||
        r.right > src->width || r.bottom > src->height) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const A_long rows = r.bottom - r.top;
    // An empty area within the bounds succeeds without calling pix_fn.
    if (rows <= 0 || r.right <= r.left) return PF_Err_NONE;

    std::atomic<PF_Err> failure{PF_Err_NONE};
    auto runRows = [&](A_long first, A_long last) {
        for (A_long y = first; y < last; ++y) {
            // Rows are stepped in bytes, since rowbytes may include padding. Widening y first
            // keeps the product from being computed in a narrower type.
            auto *in = reinterpret_cast<Pixel *>(reinterpret_cast<char *>(src->data) + ptrdiff_t(y) * src->rowbytes);
            auto *out = reinterpret_cast<Pixel *>(reinterpret_cast<char *>(dst->data) + ptrdiff_t(y) * dst->rowbytes);
            for (A_long x = r.left; x < r.right; ++x) {
                // Lets the other bands stop soon after an error; pixels already written stay
                // written. Relaxed order is enough because the flag guards no other data.
                if (failure.load(std::memory_order_relaxed) != PF_Err_NONE) return;
                if (const PF_Err err = pix_fn(refcon, x, y, &in[x], &out[x])) {
                    // The exchange succeeds only while no error is stored, so the first one wins.
                    // It needs a local because a failed exchange overwrites the expected value.
                    PF_Err none = PF_Err_NONE;
                    failure.compare_exchange_strong(none, err);
                    return;
                }
            }
        }
    };

    // Contiguous bands of rows, one per worker; the calling thread takes the first band, and
    // any band whose worker could not be started.
    const A_long workers = std::min<A_long>(workerThreads, rows);
    // Bands run at the same time, so pix_fn and whatever refcon points to must cope with calls
    // from several threads.
    pool.Run(int(workers), [&](int band) {
        // Each band ends where the next begins, without gaps or overlaps: 10 rows among 4 split at
        // 0, 2, 5, 7 and 10.
        runRows(r.top + rows * band / workers, r.top + rows * (band + 1) / workers);
    });
    // Run has waited for all the bands, so this value is final.
    return failure.load();
}

// The progress range and in_data are ignored; only the pixel type, format and fault name differ
// from the float version.
PF_Err WorldSuite::Iterate8(PF_InData *, A_long, A_long, PF_EffectWorld *src, const PF_Rect *area,
                            void *refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld *dst) {
    WorldSuite &self = Host::Current().Get<WorldSuite>();
    return self.Iterate<PF_Pixel>("iterate", PF_PixelFormat_ARGB32, src, area, refcon, pix_fn, dst);
}

PF_Err WorldSuite::IterateFloat(PF_InData *, A_long, A_long, PF_EffectWorld *src,
                                const PF_Rect *area, void *refcon, PF_IteratePixelFloatFunc pix_fn,
                                PF_EffectWorld *dst) {
    WorldSuite &self = Host::Current().Get<WorldSuite>();
    return self.Iterate<PF_PixelFloat>("iterateFloat", PF_PixelFormat_ARGB128, src, area, refcon,
                                       pix_fn, dst);
}
