// The worker pool hands a band's exception back to the caller, on a worker or on the calling
// thread, once the other bands are done, and stays usable afterwards.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>

#include "host/Faults.h"
#include "host/WorkerPool.h"

namespace {

constexpr int kBands = 4;

struct Case {
    const char *why;
    int throwing;          // the band that raises
    int startingWorkers;   // workers the system lets start
};

const Case kCases[] = {
    {"a band on a worker", 2, kBands - 1},
    {"the last band, on the last worker", 3, kBands - 1},
    {"the caller's own band", 0, kBands - 1},
    {"a band whose worker could not start, run on the caller", 3, 1},
};

}  // namespace

TEST(WorkerPool, ABandsExceptionReachesTheCallerAndThePoolStaysUsable) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.why);
        Faults faults;
        faults.Fail("worker_thread", PF_Err_OUT_OF_MEMORY, c.startingWorkers + 1);
        WorkerPool pool(&faults);
        std::array<std::atomic<int>, kBands> runs{};
        const auto band = [&](int i) {
            ++runs[size_t(i)];
            if (i == c.throwing) throw std::runtime_error("band " + std::to_string(i));
        };
        try {
            pool.Run(kBands, band);
            ADD_FAILURE() << "no exception came back";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), "band " + std::to_string(c.throwing));
        }
        EXPECT_EQ(runs[size_t(c.throwing)].load(), 1);
        // Every band posted to a worker has run by the time the caller has the exception.
        for (int i = 1; i <= c.startingWorkers; ++i) EXPECT_EQ(runs[size_t(i)].load(), 1) << i;

        std::array<std::atomic<int>, kBands> again{};
        pool.Run(kBands, [&](int i) { ++again[size_t(i)]; });
        for (int i = 0; i < kBands; ++i) EXPECT_EQ(again[size_t(i)].load(), 1) << i;
        EXPECT_EQ(pool.Workers(), c.startingWorkers);
    }
}
