// The host's world suite (new, dispose, pixel format) and its 8-bit and float iterate.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HostSuiteSet.h"
#include "host/Host.h"
#include "host/WorldSuite.h"

namespace {

// Ties each pixel format to the bytes of one pixel: four channels of 1, 2 or 4 bytes each.
struct WorldCase {
    PF_PixelFormat format;
    int bytesPerPixel;
};
const WorldCase kWorldCases[] = {
    {PF_PixelFormat_ARGB32, 4},
    {PF_PixelFormat_ARGB64, 8},
    {PF_PixelFormat_ARGB128, 16},
};

// Steps from row to row by rowbytes, counted in bytes, but looks at just the first width x
// bytesPerPixel of each row. The padding behind them may hold anything without changing the
// answer, and a world with no rows counts as zero.
bool AllZero(const PF_EffectWorld &w, int bytesPerPixel) {
    for (A_long y = 0; y < w.height; ++y) {
        const char *row = reinterpret_cast<const char *>(w.data) + y * w.rowbytes;
        if (!std::all_of(row, row + w.width * bytesPerPixel, [](char c) { return c == 0; })) return false;
    }
    return true;
}

}  // namespace

// Runs one world per format through its whole life and checks the component's own count at each
// stage, so an account that is not closed in one pass shows up as a wrong count in the next.
TEST(WorldSuite, NewWorldsAreClearedInTheirFormatAndDisposeEndsTheAccount) {
    Host host;
    PF_InData in = host.MakeInData();
    HostSuiteSet suites(&in);
    const PF_WorldSuite2 *ws = suites.Get<PF_WorldSuite2>();
    WorldSuite &component = host.Get<WorldSuite>();
    for (const WorldCase &c : kWorldCases) {
        PF_EffectWorld w{};
        // The width of 7 makes the two smaller formats need padding: 28 bytes become 32 and 56
        // become 64, while 112 is already a multiple of 16. The assertion ends the test on
        // failure, because the checks below read through w.
        ASSERT_EQ(ws->PF_NewWorld(in.effect_ref, 7, 5, true, c.format, &w), PF_Err_NONE);
        EXPECT_EQ(w.width, 7);
        EXPECT_EQ(w.height, 5);
        // Rows carry the host's padding to 16 bytes, so row bytes may exceed width x pixel size.
        EXPECT_EQ(w.rowbytes, (7 * c.bytesPerPixel + 15) & ~15);
        EXPECT_TRUE(AllZero(w, c.bytesPerPixel));
        // Starts as INVALID so that a call which reports success without writing the format fails
        // the comparison below.
        PF_PixelFormat format = PF_PixelFormat_INVALID;
        EXPECT_EQ(ws->PF_GetPixelFormat(&w, &format), PF_Err_NONE);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(component.LiveWorlds(), 1u);
        // A new list in each pass, so its size speaks for this one world and not for those of
        // earlier passes.
        std::vector<std::string> worldLeaks;
        component.ReportLeaks(worldLeaks);
        EXPECT_EQ(worldLeaks.size(), 1u);

        EXPECT_EQ(ws->PF_DisposeWorld(in.effect_ref, &w), PF_Err_NONE);
        EXPECT_EQ(component.LiveWorlds(), 0u);
        // A second dispose of the same record is refused, not a double free.
        EXPECT_EQ(ws->PF_DisposeWorld(in.effect_ref, &w), PF_Err_BAD_CALLBACK_PARAM);
    }
    // Without the clear flag no pixel is zero: what was in the memory before shows.
    for (const WorldCase &c : kWorldCases) {
        PF_EffectWorld w{};
        ASSERT_EQ(ws->PF_NewWorld(in.effect_ref, 7, 5, false, c.format, &w), PF_Err_NONE);
        // Get reads a pixel of whatever depth as floats, so the raw bytes are copied into an image
        // of the same depth. The copy goes row by row, since the two row lengths in bytes need not
        // agree.
        HostImage view(7, 5, HostImage::DepthOf(c.format));
        for (A_long y = 0; y < w.height; ++y)
            std::copy_n(reinterpret_cast<const char *>(w.data) + y * w.rowbytes, w.width * c.bytesPerPixel,
                        reinterpret_cast<char *>(view.World().data) + y * view.World().rowbytes);
        // Alpha alone is tested here; it is enough to show that the pixel is not all zero. The
        // trace after it names the format and the position that failed.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_FALSE(view.Get(x, y).alpha == 0.f) << c.format << " " << x << "," << y;
        EXPECT_EQ(ws->PF_DisposeWorld(in.effect_ref, &w), PF_Err_NONE);
    }
    // The host's own images report their format too.
    HostImage image = WorldSuite::MakeWorld(3, 2, PF_PixelFormat_ARGB128);
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    EXPECT_EQ(ws->PF_GetPixelFormat(&image.World(), &format), PF_Err_NONE);
    EXPECT_EQ(format, PF_PixelFormat_ARGB128);
    // An image from MakeWorld is owned by the HostImage and is not entered in the account of live
    // worlds, so it needs no dispose call.
    EXPECT_EQ(component.LiveWorlds(), 0u);
}

// Each refusal must leave the account untouched, which is why the live count and the leak list are
// read once at the end, after all the bad requests.
TEST(WorldSuite, RefusedAndInvalidRequestsMakeNothing) {
    Host host;
    PF_InData in = host.MakeInData();
    HostSuiteSet suites(&in);
    const PF_WorldSuite2 *ws = suites.Get<PF_WorldSuite2>();
    PF_EffectWorld w{};

    // The fault has to be used up by the one call below: the requests after it expect a different
    // error code.
    host.Fault().Fail("PF_NewWorld", PF_Err_OUT_OF_MEMORY, 1, 1);
    EXPECT_EQ(ws->PF_NewWorld(in.effect_ref, 4, 4, true, PF_PixelFormat_ARGB32, &w), PF_Err_OUT_OF_MEMORY);
    // The record was zeroed at the start, so a null pointer here means the failed call left no
    // pixel memory behind in it.
    EXPECT_EQ(w.data, nullptr);

    struct Bad {
        A_long width, height;
        PF_PixelFormat format;
    };
    // Each entry breaks one thing and keeps the rest valid, so a refusal can be put down to that
    // one thing: no width, a negative height, the INVALID format, and a number that is no format
    // the suite accepts.
    for (const Bad &b : {Bad{0, 4, PF_PixelFormat_ARGB32}, Bad{4, -1, PF_PixelFormat_ARGB32},
                         Bad{4, 4, PF_PixelFormat_INVALID}, Bad{4, 4, 99}}) {
        EXPECT_EQ(ws->PF_NewWorld(in.effect_ref, b.width, b.height, true, b.format, &w), PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_EQ(ws->PF_NewWorld(nullptr, 4, 4, true, PF_PixelFormat_ARGB32, &w), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(ws->PF_NewWorld(in.effect_ref, 4, 4, true, PF_PixelFormat_ARGB32, nullptr), PF_Err_BAD_CALLBACK_PARAM);

    // A world the suite never made cannot be disposed of through it.
    HostImage image = WorldSuite::MakeWorld(2, 2, PF_PixelFormat_ARGB32);
    EXPECT_EQ(ws->PF_DisposeWorld(in.effect_ref, &image.World()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host.Get<WorldSuite>().LiveWorlds(), 0u);
    std::vector<std::string> worldLeaks;
    host.Get<WorldSuite>().ReportLeaks(worldLeaks);
    EXPECT_TRUE(worldLeaks.empty());
}

// The world record and the host both outlive the suite set, so the leak is still known to the host
// after the set is gone.
TEST(WorldSuite, UndisposedWorldIsReportedAsLeak) {
    Host host;
    PF_InData in = host.MakeInData();
    PF_EffectWorld w{};
    {
        HostSuiteSet suites(&in);
        ASSERT_EQ(suites.Get<PF_WorldSuite2>()->PF_NewWorld(in.effect_ref, 9, 3, true, PF_PixelFormat_ARGB64, &w),
                  PF_Err_NONE);
    }
    const std::vector<std::string> leaks = host.Leaks();
    ASSERT_EQ(leaks.size(), 1u);
    // The text is compared whole. The 16 bits are those of one channel, not of the 64-bit pixel.
    EXPECT_EQ(leaks[0], "world of 9 x 3 at 16 bits not disposed");
}

namespace {

// Counts the visits of every pixel and which thread made them.
struct VisitLog {
    // The counters get their number here because atomics can be neither copied nor moved, so the
    // vector could not grow later. They start at zero.
    explicit VisitLog(A_long w, A_long h) : width(w), visits(size_t(w * h)) {}
    A_long width;
    std::vector<std::atomic<int>> visits;
    // Guards rowThreads alone. The counters beside it are atomic and need no lock.
    std::mutex mutex;
    std::map<A_long, std::set<std::thread::id>> rowThreads;
    std::atomic<int> total{0};
    // No pixel has the position -1, so a log fails nothing unless a test sets these. They are read
    // without a lock and must be set before the iteration starts.
    A_long failX = -1, failY = -1;
    PF_Err failCode = PF_Err_NONE;
};

// The pixel callback for both depths, called from several threads at once with the VisitLog as
// refcon. It counts before it decides on the error, so the failing pixel is part of the total.
template <class Pixel>
PF_Err Visit(void *refcon, A_long x, A_long y, Pixel *in, Pixel *out) {
    auto *log = static_cast<VisitLog *>(refcon);
    // Rows follow each other in the vector: in a log 4 wide, pixel (1, 1) is entry 5. The log must
    // be as large as the world, as the index is not checked.
    ++log->visits[size_t(x + y * log->width)];
    ++log->total;
    {
        // Inserting can rearrange the map, so even threads working on different rows must take
        // turns.
        std::lock_guard<std::mutex> lock(log->mutex);
        log->rowThreads[y].insert(std::this_thread::get_id());
    }
    // The destination is written from the source, to show both are the pixel (x, y).
    *out = *in;
    out->alpha = in->alpha;
    return (x == log->failX && y == log->failY) ? log->failCode : PF_Err_NONE;
}

}  // namespace

TEST(WorldSuite, IterateVisitsEveryPixelOnceWithRowsSplitAcrossWorkers) {
    Host host;
    host.Get<WorldSuite>().SetWorkerThreads(4);
    PF_InData in = host.MakeInData();
    HostSuiteSet suites(&in);

    HostImage src8 = WorldSuite::MakeWorld(13, 17, PF_PixelFormat_ARGB32);
    HostImage dst8 = WorldSuite::MakeWorld(13, 17, PF_PixelFormat_ARGB32);
    HostImage srcF = WorldSuite::MakeWorld(13, 17, PF_PixelFormat_ARGB128);
    HostImage dstF = WorldSuite::MakeWorld(13, 17, PF_PixelFormat_ARGB128);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 13; ++x) {
            // The largest sum is 12 + 3 x 16 = 60, so nothing wraps. A pixel differs from its
            // right neighbour by 1/255 and from the one below by 3/255, and a copy shifted by one
            // pixel would be noticed.
            const float a = float((x + 3 * y) % 256) / 255.f;
            src8.Set(x, y, {a, 0, 0, 0});
            srcF.Set(x, y, {a, 0, 0, 0});
        }

    // Called after iterate has returned, so the log is read without its lock. Exact equality holds
    // for the alphas because Visit copies pixels and computes nothing.
    auto check = [&](VisitLog &log, HostImage &src, HostImage &dst) {
        EXPECT_EQ(log.total.load(), 13 * 17);
        for (const auto &v : log.visits) EXPECT_EQ(v.load(), 1);
        std::set<std::thread::id> threads;
        for (const auto &row : log.rowThreads) {
            EXPECT_EQ(row.second.size(), 1u) << "row " << row.first << " was shared";
            threads.insert(row.second.begin(), row.second.end());
        }
        // The calling thread is one of the four. With 17 rows there is work for each of them.
        EXPECT_EQ(threads.size(), 4u);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 13; ++x) EXPECT_EQ(dst.Get(x, y).alpha, src.Get(x, y).alpha);
    };
    {
        VisitLog log(13, 17);
        EXPECT_EQ(suites.Get<PF_Iterate8Suite1>()->iterate(&in, 0, 17, &src8.World(), nullptr, &log,
                                                           &Visit<PF_Pixel>, &dst8.World()),
                  PF_Err_NONE);
        check(log, src8, dst8);
    }
    {
        VisitLog log(13, 17);
        EXPECT_EQ(suites.Get<PF_iterateFloatSuite1>()->iterate(&in, 0, 17, &srcF.World(), nullptr, &log,
                                                               &Visit<PF_PixelFloat>, &dstF.World()),
                  PF_Err_NONE);
        check(log, srcF, dstF);
    }
}

// The same pixel error is tried with one worker, where the number of visits is exact, and with
// four, where only a bound can be given.
TEST(WorldSuite, CallbackErrorStopsTheIterationAndComesBack) {
    Host host;
    PF_InData in = host.MakeInData();
    HostSuiteSet suites(&in);
    HostImage image = WorldSuite::MakeWorld(10, 8, PF_PixelFormat_ARGB32);

    // With one worker the stop is exact: nothing after the failing pixel is visited.
    host.Get<WorldSuite>().SetWorkerThreads(1);
    VisitLog one(10, 8);
    one.failX = 3, one.failY = 2, one.failCode = 1234;
    EXPECT_EQ(suites.Get<PF_Iterate8Suite1>()->iterate(&in, 0, 8, &image.World(), nullptr, &one,
                                                       &Visit<PF_Pixel>, &image.World()),
              1234);
    // Rows 0 and 1 are complete, and row 2 is visited from x = 0 to the failing x = 3: 20 + 4 =
    // 24.
    EXPECT_EQ(one.total.load(), 2 * 10 + 4);

    host.Get<WorldSuite>().SetWorkerThreads(4);
    VisitLog many(10, 8);
    // The failing pixel opens the last row. The other nine of that row stay unvisited however far
    // the other workers get, so the total is below 80 on each run.
    many.failX = 0, many.failY = 7, many.failCode = 77;
    EXPECT_EQ(suites.Get<PF_Iterate8Suite1>()->iterate(&in, 0, 8, &image.World(), nullptr, &many,
                                                       &Visit<PF_Pixel>, &image.World()),
              77);
    EXPECT_LT(many.total.load(), 80);
}

TEST(WorldSuite, IterateFaultsAndMismatchedWorldsVisitNothing) {
    Host host;
    PF_InData in = host.MakeInData();
    HostSuiteSet suites(&in);
    HostImage image8 = WorldSuite::MakeWorld(4, 4, PF_PixelFormat_ARGB32);
    HostImage imageF = WorldSuite::MakeWorld(4, 4, PF_PixelFormat_ARGB128);
    HostImage small8 = WorldSuite::MakeWorld(2, 2, PF_PixelFormat_ARGB32);
    const PF_Iterate8Suite1 *it8 = suites.Get<PF_Iterate8Suite1>();
    const PF_iterateFloatSuite1 *itF = suites.Get<PF_iterateFloatSuite1>();
    // One log serves all the calls, so the zero total further down covers the faults and the
    // refusals together.
    VisitLog log(4, 4);

    // The two iterate functions answer to separate fault names. The odd codes 9 and 11 show that
    // the error set here comes back unchanged.
    host.Fault().Fail("iterate", 9, 1, 1);
    EXPECT_EQ(it8->iterate(&in, 0, 4, &image8.World(), nullptr, &log, &Visit<PF_Pixel>, &image8.World()), 9);
    host.Fault().Fail("iterateFloat", 11, 1, 1);
    EXPECT_EQ(itF->iterate(&in, 0, 4, &imageF.World(), nullptr, &log, &Visit<PF_PixelFloat>, &imageF.World()), 11);

    // An 8-bit iterate over a float world, or a source smaller than the area, is refused.
    EXPECT_EQ(it8->iterate(&in, 0, 4, &imageF.World(), nullptr, &log, &Visit<PF_Pixel>, &imageF.World()),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(it8->iterate(&in, 0, 4, &small8.World(), nullptr, &log, &Visit<PF_Pixel>, &image8.World()),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(log.total.load(), 0);

    // With an area, only its pixels are visited.
    const PF_Rect area{1, 1, 3, 4};
    // Right and bottom are exclusive: x runs over 1 and 2, y over 1 to 3, which makes 6 pixels.
    EXPECT_EQ(it8->iterate(&in, 0, 4, &image8.World(), &area, &log, &Visit<PF_Pixel>, &image8.World()), PF_Err_NONE);
    EXPECT_EQ(log.total.load(), 6);
    // Entry 0 is the corner (0, 0) outside the area; the next line reads (1, 1), the first pixel
    // inside it.
    EXPECT_EQ(log.visits[0].load(), 0);
    EXPECT_EQ(log.visits[1 + 1 * 4].load(), 1);
}

namespace {

// Threads of this process, from the kernel's own count.
int ProcessThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    // Reached when the file cannot be opened or has no such line. The test that uses the count
    // asserts that it is above zero, so this ends it early.
    return -1;
}

// The kernel may still count a thread for a moment after its join returned: the count is read
// again until it reaches `expected` or a second has passed.
int ProcessThreadsSettlingAt(int expected) {
    int count = ProcessThreads();
    // If the expected number is never reached, the last count is returned and the caller's
    // comparison reports it.
    for (int i = 0; i < 1000 && count != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ProcessThreads();
    }
    return count;
}

// Touches neither the log nor the pixels, so it can be given a null refcon.
PF_Err Nothing(void *, A_long, A_long, PF_Pixel *, PF_Pixel *) { return PF_Err_NONE; }

}  // namespace

TEST(WorldSuite, IterateWorkersAreStartedOnceAndEndWithTheHost) {
    // Taken before the host exists, so threads that belong to the test program itself cancel out
    // in the comparisons.
    const int before = ProcessThreads();
    ASSERT_GT(before, 0);
    {
        Host host;
        host.Get<WorldSuite>().SetWorkerThreads(4);
        PF_InData in = host.MakeInData();
        HostSuiteSet suites(&in);
        HostImage image = WorldSuite::MakeWorld(8, 8, PF_PixelFormat_ARGB32);
        const PF_Iterate8Suite1 *iterate = suites.Get<PF_Iterate8Suite1>();
        ASSERT_EQ(iterate->iterate(&in, 0, 8, &image.World(), nullptr, nullptr, &Nothing, &image.World()), PF_Err_NONE);
        const int running = ProcessThreads();
        EXPECT_EQ(running, before + 3);  // the caller takes the first band
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(iterate->iterate(&in, 0, 8, &image.World(), nullptr, nullptr, &Nothing, &image.World()), PF_Err_NONE);
        // Five more runs leave the count where the first one put it, so workers do not pile up
        // from call to call.
        EXPECT_EQ(ProcessThreads(), running);
    }
    EXPECT_EQ(ProcessThreadsSettlingAt(before), before);
}

// A worker the system will not start leaves its band to the calling thread: every pixel is
// still visited once, on the caller and the workers that did start.
TEST(WorldSuite, ABandWhoseWorkerCannotStartRunsOnTheCaller) {
    Host host;
    host.Get<WorldSuite>().SetWorkerThreads(4);
    // Must be set before the first iterate, which is when workers are started. The 2 is the first
    // start to fail, and with no number after it the third start fails too.
    host.Fault().Fail("worker_thread", PF_Err_OUT_OF_MEMORY, 2);  // only the first worker starts
    PF_InData in = host.MakeInData();
    HostSuiteSet suites(&in);
    HostImage src = WorldSuite::MakeWorld(5, 9, PF_PixelFormat_ARGB32);
    HostImage dst = WorldSuite::MakeWorld(5, 9, PF_PixelFormat_ARGB32);
    VisitLog log(5, 9);
    EXPECT_EQ(suites.Get<PF_Iterate8Suite1>()->iterate(&in, 0, 9, &src.World(), nullptr, &log, &Visit<PF_Pixel>,
                                                       &dst.World()),
              PF_Err_NONE);
    EXPECT_EQ(log.total.load(), 5 * 9);
    for (const auto &v : log.visits) EXPECT_EQ(v.load(), 1);
    std::set<std::thread::id> threads;
    for (const auto &row : log.rowThreads) threads.insert(row.second.begin(), row.second.end());
    // The caller and the one worker that started. The bands of the two missing workers add no
    // thread of their own.
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_TRUE(threads.count(std::this_thread::get_id()));
}
