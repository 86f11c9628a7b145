// Each render thread's context, programs and quad: made once, refused without a global
// context, never retried after a failure, and destroyed on the thread as it ends.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "DebugLog.h"
#include "GLTestFixture.h"
#include "GlobalData.h"
#include "ThreadGLResources.h"
#include "win32/StandIn.h"

namespace {

// A global context as global set-up leaves it: made on the test's thread, then not current.
class ThreadGLResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        tbwin32::ClearFaults();
        globalContext = CreateGLContext();
        ASSERT_TRUE(globalContext);
        MakeGLContextCurrent(nullptr);
        global.glContext = globalContext.get();
        baseWindows = tbwin32::LiveWindowCount();
        baseContexts = tbwin32::LiveContextCount();
    }
    void TearDown() override {
        tbwin32::ClearFaults();
        EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows) << "a render thread left its window";
        EXPECT_EQ(tbwin32::LiveContextCount(), baseContexts);
        DestroyGLContext(globalContext.get());
    }

    template <class F>
    static void OnThread(F &&body) {
        std::thread thread(std::forward<F>(body));
        thread.join();
    }

    std::unique_ptr<GLContext> globalContext;
    GlobalData global{};
    int baseWindows = 0;
    int baseContexts = 0;
};

}  // namespace

TEST_F(ThreadGLResourcesTest, FirstRenderMakesEverythingAndTheSecondOnlyMakesCurrent) {
    OnThread([&] {
        DebugLogScope log;
        EXPECT_FALSE(tlsGLResources);
        const int windowsBefore = tbwin32::CallCount("CreateWindowExA");
        ThreadGLResources *first = EnsureThreadGLResources(&global);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, tlsGLResources.get());
        ASSERT_TRUE(HasGLContext(first->glContext.get()));
        EXPECT_NE(first->glContext->context, globalContext->context);
        EXPECT_EQ(wglGetCurrentContext(), first->glContext->context);
        EXPECT_EQ(tbwin32::CallCount("CreateWindowExA"), windowsBefore + 1);
        EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows + 1);
        for (Program &program : first->programs) {
            EXPECT_TRUE(program.initialised);
            EXPECT_TRUE(glIsProgram(program.id));
        }
        EXPECT_TRUE(glIsVertexArray(first->quadVAO));
        EXPECT_TRUE(glIsBuffer(first->quadVBO));
        EXPECT_EQ(gltest::LinesWith(tbwin32::TakeDebuggerOutput(), "SHADER::PROGRAM::GENERATED").size(), 5u);

        const GLuint vao = first->quadVAO;
        const GLuint mask = first->programs[MaskProgram].id;
        MakeGLContextCurrent(nullptr);
        ThreadGLResources *second = EnsureThreadGLResources(&global);
        EXPECT_EQ(second, first);
        EXPECT_EQ(wglGetCurrentContext(), first->glContext->context);
        EXPECT_EQ(tbwin32::CallCount("CreateWindowExA"), windowsBefore + 1);
        EXPECT_EQ(first->quadVAO, vao);
        EXPECT_EQ(first->programs[MaskProgram].id, mask);
        EXPECT_TRUE(tbwin32::TakeDebuggerOutput().empty());
    });
}

TEST_F(ThreadGLResourcesTest, WithoutAGlobalContextNothingIsMadeOrKept) {
    OnThread([&] {
        const int windowsBefore = tbwin32::CallCount("CreateWindowExA");
        GlobalData failedSetUp{};
        EXPECT_EQ(EnsureThreadGLResources(nullptr), nullptr);
        EXPECT_EQ(EnsureThreadGLResources(&failedSetUp), nullptr);
        EXPECT_FALSE(tlsGLResources);
        EXPECT_EQ(tbwin32::CallCount("CreateWindowExA"), windowsBefore);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        // Nothing was remembered: once a global context exists the thread gets its resources.
        EXPECT_NE(EnsureThreadGLResources(&global), nullptr);
    });
}

TEST_F(ThreadGLResourcesTest, ThreadWhoseContextFailedNeverTriesAgain) {
    struct Case {
        const char *call;
        int nth;  // counted from the thread's first render
        const char *printed;
    };
    // The window of the context itself; then the making current after creation (the third
    // context made current: the temporary one, the new one, then the render's own).
    for (const Case &c : {Case{"CreateWindowExA", 1, "Window Creation Failed\n"},
                          Case{"wglMakeCurrent", 3, "Cannot Set OpenGL Context\n"}}) {
        OnThread([&] {
            tbwin32::FailCall(c.call, 0, c.nth, 1);
            testing::internal::CaptureStdout();
            EXPECT_EQ(EnsureThreadGLResources(&global), nullptr) << c.call;
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
            ASSERT_TRUE(tlsGLResources);
            EXPECT_EQ(tlsGLResources->glContext, nullptr);
            EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows);

            const int windows = tbwin32::CallCount("CreateWindowExA");
            const int makeCurrent = tbwin32::CallCount("wglMakeCurrent");
            for (int render = 0; render < 3; ++render) EXPECT_EQ(EnsureThreadGLResources(&global), nullptr);
            EXPECT_EQ(tbwin32::CallCount("CreateWindowExA"), windows);
            EXPECT_EQ(tbwin32::CallCount("wglMakeCurrent"), makeCurrent);
        });
        EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows);
        tbwin32::ClearFaults();
    }
}

TEST_F(ThreadGLResourcesTest, EndingThreadDeletesItsObjectsOnItsContextAndLeavesNoneCurrent) {
    // A context sharing the render thread's objects watches them go when the thread ends.
    std::promise<ThreadGLResources *> made;
    std::promise<void> watching;
    std::thread render([&] {
        DebugLogScope log;
        made.set_value(EnsureThreadGLResources(&global));
        watching.get_future().wait();
    });
    ThreadGLResources *record = made.get_future().get();
    ASSERT_NE(record, nullptr);
    std::unique_ptr<GLContext> watcher = CreateGLContext(record->glContext.get());
    ASSERT_TRUE(watcher);
    std::vector<GLuint> programs;
    for (Program &program : record->programs) programs.push_back(program.id);
    const GLuint vbo = record->quadVBO;
    for (GLuint id : programs) EXPECT_TRUE(glIsProgram(id));
    EXPECT_TRUE(glIsBuffer(vbo));
    EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows + 2);

    watching.set_value();
    render.join();
    for (GLuint id : programs) EXPECT_FALSE(glIsProgram(id)) << id;
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows + 1);  // only the watcher's
    DestroyGLContext(watcher.get());

    // The same clean-up run on a thread leaves that thread with no current context.
    OnThread([&] {
        ASSERT_NE(EnsureThreadGLResources(&global), nullptr);
        ASSERT_NE(wglGetCurrentContext(), nullptr);
        tlsGLResources.reset();
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows);
    });
}

// A record whose context exists keeps it when one make-current fails: that render gets none,
// the next one makes the same context current again, with nothing made anew.
TEST_F(ThreadGLResourcesTest, FailedMakeCurrentOfALaterRenderKeepsTheRecordForTheNext) {
    OnThread([&] {
        DebugLogScope log;
        ThreadGLResources *record = EnsureThreadGLResources(&global);
        ASSERT_NE(record, nullptr);
        const HGLRC context = record->glContext->context;
        const GLuint vao = record->quadVAO;
        MakeGLContextCurrent(nullptr);
        const int windows = tbwin32::CallCount("CreateWindowExA");

        tbwin32::FailCall("wglMakeCurrent", 0, 1, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(EnsureThreadGLResources(&global), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot Set OpenGL Context\n");
        ASSERT_EQ(tlsGLResources.get(), record);
        ASSERT_TRUE(HasGLContext(record->glContext.get()));
        EXPECT_EQ(record->glContext->context, context);

        EXPECT_EQ(EnsureThreadGLResources(&global), record);
        EXPECT_EQ(wglGetCurrentContext(), context);
        EXPECT_EQ(record->quadVAO, vao);
        EXPECT_TRUE(glIsVertexArray(vao));
        EXPECT_EQ(tbwin32::CallCount("CreateWindowExA"), windows);
        EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows + 1);
    });
}

// When the ending thread cannot make its context current, the context and its window are
// still destroyed on that thread and the thread is left with none current.
TEST_F(ThreadGLResourcesTest, DeleterWhoseContextCannotBeMadeCurrentStillDestroysIt) {
    OnThread([&] {
        ASSERT_NE(EnsureThreadGLResources(&global), nullptr);
        EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows + 1);
        const int deletions = tbwin32::CallCount("wglDeleteContext");
        const int windowsDestroyed = tbwin32::CallCount("DestroyWindow");
        tbwin32::FailCall("wglMakeCurrent", 0, 1, 1);
        testing::internal::CaptureStdout();
        tlsGLResources.reset();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot Set OpenGL Context\n");
        EXPECT_EQ(tbwin32::CallCount("wglDeleteContext"), deletions + 1);
        EXPECT_EQ(tbwin32::CallCount("DestroyWindow"), windowsDestroyed + 1);
        EXPECT_EQ(tbwin32::LiveWindowCount(), baseWindows);
        EXPECT_EQ(tbwin32::LiveContextCount(), baseContexts);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    });
}
