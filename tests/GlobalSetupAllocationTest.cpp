// Global set-up of the built module when an allocation of its own fails, at each allocation
// in turn: the command ends with 512 and leaves nothing behind.
#include <gtest/gtest.h>

#include "RenderFixture.h"
#include "host/AllocationFaults.h"
#include "win32/StandIn.h"
#include "win32/Windows.h"

using namespace renderfixture;

// The handle is disposed of, the host's own context is current again and no window of the
// effect's is left, whichever allocation fails (the capture of the host's context, the record
// of the context just made and current, or any other on the way).
TEST(GlobalSetupAllocation, AFailedAllocationLeavesNothingBehind) {
    ModuleHost m(false);
    GlobalLifecycle &global = m.host.Get<GlobalLifecycle>();
    HostGLContext &hostGL = global.OpenHostGLContext();
    int failures = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        AllocationFaults::FailModuleAllocations(*m.host.LoadedModule(), n);
        const PF_Err err = global.Setup();
        const bool failed = AllocationFaults::Failed() > 0;
        AllocationFaults::Clear();
        if (!failed) {
            EXPECT_EQ(err, PF_Err_NONE);  // set-up made fewer than n allocations
            break;
        }
        ++failures;
        EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(m.host.GlobalData(), nullptr);
        EXPECT_EQ(m.host.Handles().LiveCount(), 0u);
        EXPECT_EQ(wglGetCurrentContext(), hostGL.Context());
        EXPECT_EQ(wglGetCurrentDC(), hostGL.DC());
        EXPECT_EQ(tbwin32::LiveWindowCount("Lumaveil_OpenGL_Win_Class"), 0);
        const auto leaks = m.host.Leaks();
        EXPECT_TRUE(leaks.empty()) << leaks[0];
        ASSERT_LT(n, 50);
    }
    // At least the two records of set-up: the host's context captured, the effect's made.
    EXPECT_GE(failures, 2);
    EXPECT_TRUE(global.IsSetUp());
}
