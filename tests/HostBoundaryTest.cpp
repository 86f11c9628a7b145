// No C++ exception crosses from the host into the module: every service answers as a host
// that could not do the work.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "RenderFixture.h"
#include "host/Guarded.h"

using namespace renderfixture;

namespace {

PF_Err NoMemory() { throw std::bad_alloc(); }
PF_Err Broken() { throw std::runtime_error("raised"); }
void *RaisePointer() { throw std::bad_alloc(); }
A_u_longlong RaiseSize() { throw std::runtime_error("raised"); }
void RaiseNothing(int *touched) {
    *touched = 1;
    throw std::logic_error("raised");
}
PF_Err Answer(A_long x) { return x + 1; }

}  // namespace

TEST(HostBoundary, GuardedServicesAnswerInsteadOfThrowing) {
    EXPECT_EQ(Guarded<&NoMemory>::Call(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(Guarded<&Broken>::Call(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(Guarded<&RaisePointer>::Call(), nullptr);
    EXPECT_EQ(Guarded<&RaiseSize>::Call(), 0u);
    int touched = 0;
    Guarded<&RaiseNothing>::Call(&touched);
    EXPECT_EQ(touched, 1);
    EXPECT_EQ(Guarded<&Answer>::Call(41), 42);
    static_assert(noexcept(Guarded<&Answer>::Call(0)), "a guarded service throws nothing");
}

// "Origin" far out makes the Radial output tens of gigabytes: the host cannot hold it, answers
// the output checkout with 4, and the render ends with that 4. Nothing is left behind.
TEST(HostBoundary, AnOutputTooLargeToHoldIsOutOfMemory) {
    ModuleHost m;
    m.Layer(Square(40, 40, 10, 10, 30, 30));
    m.Set({"Shadow Type=Radial", "Origin=32767,32767"});
    const FrameResult frame = m.Frame();
    ASSERT_EQ(frame.preRenderErr, PF_Err_NONE);
    const PF_LRect r = frame.outputRect;
    EXPECT_GT(uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top) * 4, HostImage::kMaxBytes);
    EXPECT_EQ(frame.renderErr, PF_Err_OUT_OF_MEMORY);
    EXPECT_FALSE(frame.outputCheckedOut);
    m.host.Get<RenderRoad>().EndRenderThreads();
    ASSERT_EQ(m.host.Get<GlobalLifecycle>().Setdown(), PF_Err_NONE);
    const auto leaks = m.host.Leaks();
    EXPECT_TRUE(leaks.empty()) << leaks[0];
}
