// A failed allocation anywhere inside the module during a frame: the command ends with its
// code (4 for the pre-render block, 512 for any other), nothing is left half made, and the
// next frame on the same thread is whole.
#include <gtest/gtest.h>

#include <string>

#include "RenderFixture.h"
#include "host/AllocationFaults.h"

using namespace renderfixture;

TEST(AllocationFailures, EachOneEndsItsFrameAndTheNextFrameIsWhole) {
    for (const char *type : {"Normal", "Inner", "Radial"}) {
        ModuleHost m;
        m.Layer(Square(24, 20, 6, 5, 18, 15));
        m.Texture(Square(24, 20, 0, 0, 24, 20));
        m.Set({std::string("Shadow Type=") + type, "Samples=2", "Style/Distance=6", "Style/Softness=2"});
        ASSERT_EQ(m.Frame().renderErr, PF_Err_NONE) << type << ": the thread's GPU resources are made";
        int failures = 0;
        for (int n = 1;; ++n) {
            AllocationFaults::FailModuleAllocations(*m.host.LoadedModule(), n);
            const FrameResult frame = m.Frame();
            const bool failed = AllocationFaults::Failed() > 0;
            AllocationFaults::Clear();
            if (!failed) break;
            ++failures;
            const std::string why = std::string(type) + ", allocation " + std::to_string(n);
            if (n == 1) {
                EXPECT_EQ(frame.preRenderErr, PF_Err_OUT_OF_MEMORY) << why;
            } else {
                EXPECT_EQ(frame.preRenderErr, PF_Err_NONE) << why;
                EXPECT_EQ(frame.renderErr, PF_Err_INTERNAL_STRUCT_DAMAGED) << why;
            }
            const FrameResult next = m.Frame();
            EXPECT_EQ(next.preRenderErr, PF_Err_NONE) << why;
            EXPECT_EQ(next.renderErr, PF_Err_NONE) << why;
        }
        EXPECT_GT(failures, 1) << type;
    }
}
