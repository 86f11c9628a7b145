// Global set-up and set-down through the host, on real OpenGL through the stand-in.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstring>
#include <string>

#include "EffectInfo.h"
#include "EffectMain.h"
#include "ForcedRenderer.h"
#include "GLContext.h"
#include "GlobalData.h"
#include "host/GlobalLifecycle.h"
#include "host/Host.h"
#include "win32/StandIn.h"

namespace {

constexpr const char *kClassName = "Lumaveil_OpenGL_Win_Class";

// A host driving the effect's entry linked into the test; nothing may be left behind.
class GlobalSetupTest : public testing::Test {
protected:
    void SetUp() override {
        tbwin32::ClearFaults();
        ASSERT_TRUE(tbwin32::Outstanding().empty()) << tbwin32::Outstanding()[0];
        host.entryOverride = &EffectMain;
    }
    // Set-down comes first, and only if the test has not done it, so that the leak checks at the
    // end see what remains after a complete life cycle.
    void TearDown() override {
        if (global.IsSetUp()) global.Setdown();
        global.CloseHostGLContext();
        tbwin32::ClearFaults();
        wglMakeCurrent(nullptr, nullptr);
        const auto leaks = host.Leaks();
        EXPECT_TRUE(leaks.empty()) << leaks[0];
        const auto left = tbwin32::Outstanding();
        EXPECT_TRUE(left.empty()) << left[0];
    }
    // Good only between a successful Setup and its Setdown, which disposes of the handle; fetch
    // the pointer again after another Setup.
    GlobalData *Block() { return static_cast<GlobalData *>(host.Handles().Block(host.GlobalData())); }

    Host host;
    // Bound to an object held by host, so host must stay declared above it: members are
    // initialised in order of declaration.
    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
};

// Also applied to set-ups that fail, so these fields have to be written before the first step that
// can fail.
void ExpectFlagsWritten(const PF_OutData &out) {
    EXPECT_EQ(out.my_version, 0x00092801u);
    EXPECT_EQ(out.out_flags, 0x04000000);
    EXPECT_EQ(out.out_flags2, 0x08001408);
}

}  // namespace

TEST_F(GlobalSetupTest, HostContextCurrentBeforeIsCurrentAfterAndSetdownLeavesNone) {
    HostGLContext &hostGL = global.OpenHostGLContext();
    ASSERT_EQ(global.Setup(), PF_Err_NONE);
    ExpectFlagsWritten(host.OutData());
    EXPECT_EQ(global.ShownMessage(), "");
    EXPECT_EQ(wglGetCurrentContext(), hostGL.Context());
    EXPECT_EQ(wglGetCurrentDC(), hostGL.DC());

    ASSERT_NE(host.GlobalData(), nullptr);
    EXPECT_EQ(host.Handles().Size(host.GlobalData()), 128u);
    GlobalData *block = Block();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->rendererKnown, 0);
    EXPECT_STREQ(block->rendererName, "");
    ASSERT_TRUE(HasGLContext(block->glContext));
    EXPECT_NE(block->glContext->window, nullptr);
    EXPECT_EQ(tbwin32::LiveWindowCount(kClassName), 1);
    // The suites are given back.
    EXPECT_TRUE(host.Suites().Outstanding().empty());

    ASSERT_EQ(global.Setdown(), PF_Err_NONE);
    // Unlike Setup, Setdown does not bring the host's context back: it was current just before the
    // call, and none is afterwards.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(host.Handles().LiveCount(), 0u);
    EXPECT_EQ(tbwin32::LiveWindowCount(kClassName), 0);
    EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));
}

TEST_F(GlobalSetupTest, NoContextCurrentBeforeLeavesNoneAfterSetupAndSetdown) {
    ASSERT_EQ(global.Setup(), PF_Err_NONE);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    ASSERT_TRUE(HasGLContext(Block()->glContext));
    ASSERT_EQ(global.Setdown(), PF_Err_NONE);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST_F(GlobalSetupTest, NoContextMadeStillSucceedsWithoutOne) {
    HostGLContext &hostGL = global.OpenHostGLContext();
    // Armed after the host's context is open, so the call that fails is the one made by Setup.
    tbwin32::FailCall("wglCreateContext", ERROR_INVALID_PIXEL_FORMAT, 1, 1);
    testing::internal::CaptureStdout();
    const PF_Err err = global.Setup();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot create OPENGL Context.\n");
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_EQ(global.ShownMessage(), "");
    ASSERT_NE(Block(), nullptr);
    EXPECT_EQ(Block()->glContext, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), hostGL.Context());
    // Set-down has to accept a block whose glContext is null.
    EXPECT_EQ(global.Setdown(), PF_Err_NONE);
    EXPECT_EQ(host.Handles().LiveCount(), 0u);
}

TEST_F(GlobalSetupTest, HandleFailures) {
    struct Row {
        const char *why;
        std::string fault;
        PF_Err result;
        const char *shown;
    };
    // The injected error is the same in each row, yet the result differs: a refused suite gives
    // PF_Err_BAD_CALLBACK_PARAM, a missing handle or block PF_Err_INTERNAL_STRUCT_DAMAGED. Only
    // the failed lock shows a message.
    const Row rows[] = {
        {"handle suite refused", SuiteRegistry::FaultName(kPFHandleSuite), PF_Err_BAD_CALLBACK_PARAM, ""},
        {"no handle", "host_new_handle", PF_Err_INTERNAL_STRUCT_DAMAGED, ""},
        {"lock gives no block", "host_lock_handle", PF_Err_INTERNAL_STRUCT_DAMAGED,
         "Tenebrel 2 Error 5: couldn't create global data"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // The host is shared by the rows; without this reset, flags written in an earlier row
        // would satisfy ExpectFlagsWritten.
        host.OutData() = PF_OutData{};
        host.Fault().Fail(row.fault, PF_Err_OUT_OF_MEMORY, 1, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(global.Setup(), row.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        host.Fault().ClearAll();
        EXPECT_EQ(global.ShownMessage(), row.shown);
        ExpectFlagsWritten(host.OutData());
        EXPECT_EQ(host.GlobalData(), nullptr);
        EXPECT_EQ(host.Handles().LiveCount(), 0u);  // disposed of, or never made
        EXPECT_EQ(tbwin32::LiveContextCount(), 0);
        EXPECT_TRUE(host.Leaks().empty());
    }
}

TEST_F(GlobalSetupTest, SetdownWithAFailedLockDisposesNothing) {
    ASSERT_EQ(global.Setup(), PF_Err_NONE);
    // Kept because global_data is filled in again from it before the second Setdown.
    const PF_Handle handle = host.GlobalData();
    host.Fault().Fail("host_lock_handle", PF_Err_OUT_OF_MEMORY, 1, 1);
    EXPECT_EQ(global.Setdown(), PF_Err_NONE);
    EXPECT_TRUE(host.Handles().IsLive(handle));
    // The context record is reached through the block, so without a lock the window stays too.
    EXPECT_EQ(tbwin32::LiveWindowCount(kClassName), 1);

    // Once the lock works again, set-down releases it all.
    host.OutData().global_data = handle;
    EXPECT_EQ(global.Setdown(), PF_Err_NONE);
    EXPECT_FALSE(host.Handles().IsLive(handle));
}

TEST_F(GlobalSetupTest, SetdownWithoutGlobalDataAnswersZero) {
    EXPECT_EQ(global.Setdown(), PF_Err_NONE);
    EXPECT_TRUE(host.Leaks().empty());
}

// Smart render stores the first render thread's GL_RENDERER; a 200-character name keeps its
// first 106 characters and a terminator, once for the life of the block.
TEST_F(GlobalSetupTest, RendererNameOfTwoHundredCharactersIsCut) {
    const std::string longName(200, 'R');
    // Without a forced name the test hands itself to RunCurrentTestWith and checks only that it
    // answers 0; the steps below run where a name is forced.
    if (!forced_renderer::Name()) {
        EXPECT_EQ(forced_renderer::RunCurrentTestWith(longName), 0);
        return;
    }
    ASSERT_EQ(global.Setup(), PF_Err_NONE);
    // glGetString needs a current context, and Setup leaves none here.
    auto renderThread = CreateGLContext();
    ASSERT_TRUE(renderThread);
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(std::string(renderer), longName);

    GlobalData *block = Block();
    // Filled with non-zero bytes so that the terminator at index 106 must come from
    // StoreRendererName and not from a block that was already zero.
    std::memset(block->rendererName, 0x7F, sizeof block->rendererName);
    EXPECT_TRUE(StoreRendererName(*block, renderer));
    EXPECT_EQ(block->rendererKnown, 1);
    EXPECT_EQ(std::string(block->rendererName), longName.substr(0, 106));
    EXPECT_EQ(block->rendererName[106], 0);
    // With rendererKnown at 1, a second store is refused and the first name stays.
    EXPECT_FALSE(StoreRendererName(*block, "another"));
    EXPECT_EQ(std::string(block->rendererName), longName.substr(0, 106));
    DestroyGLContext(renderThread.get());
}
