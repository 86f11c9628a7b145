// OpenGL contexts in hidden windows, on real OpenGL through the Win32/WGL stand-in.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <future>
#include <thread>

#include "GLContext.h"
#include "host/HostGLContext.h"
#include "win32/StandIn.h"
#include "win32/WGLEW.h"

namespace {

// Must equal the string the code under test registers, since every class lookup and per-class
// window count here goes through it. With a different name the checks that nothing is left would
// pass without proving anything.
constexpr const char *kClassName = "Lumaveil_OpenGL_Win_Class";

// Every test starts and must end with no class, window or context of the stand-in alive.
class GLContextTest : public testing::Test {
protected:
    // The streamed [0] is evaluated only when the assertion fails, that is when the list has an
    // element, so an empty list is never indexed. A failed ASSERT here also skips the test body.
    void SetUp() override {
        tbwin32::ClearFaults();
        ASSERT_TRUE(tbwin32::Outstanding().empty()) << tbwin32::Outstanding()[0];
    }
    // Faults are cleared first so that one left armed by a test cannot hit the wglMakeCurrent
    // below, which releases whatever the test left current before the leftovers are listed.
    void TearDown() override {
        tbwin32::ClearFaults();
        wglMakeCurrent(nullptr, nullptr);
        const auto left = tbwin32::Outstanding();
        EXPECT_TRUE(left.empty()) << left[0];
    }
    // Runs f with standard output captured and returns what it printed.
    template <class F>
    static std::string Printed(F &&f) {
        // googletest allows one stdout capture at a time, so calls to Printed must not nest.
        // Results of f have to leave through variables captured by reference.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
};

// Uses EXPECT because ASSERT needs a function returning void. If the context is unknown the test
// is marked failed and the caller compares against whatever info holds.
std::vector<int> AttributesOf(HGLRC context) {
    tbwin32::ContextInfo info;
    EXPECT_TRUE(tbwin32::DescribeContext(context, &info));
    return info.attributes;
}

}  // namespace

TEST_F(GLContextTest, CreatesACoreContextInAHiddenWindowAndDestroysItAll) {
    std::unique_ptr<GLContext> gl;
    // The empty string matters: a successful creation prints nothing, so any output points to a
    // failed step.
    EXPECT_EQ(Printed([&] { gl = CreateGLContext(); }), "");
    ASSERT_TRUE(gl);
    ASSERT_TRUE(gl->window && gl->context && gl->dc);
    EXPECT_TRUE(HasGLContext(gl.get()));
    EXPECT_EQ(wglGetCurrentContext(), gl->context);
    EXPECT_EQ(wglGetCurrentDC(), gl->dc);

    // The 4.1 forward-compatible core list was granted, on real OpenGL.
    EXPECT_EQ(AttributesOf(gl->context),
              (std::vector<int>{WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                                WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0}));
    // The attribute list shows only what was asked for. These queries ask the context itself,
    // which works because creation left it current.
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Encodes 4.1 as 4 * 10 + 1 = 41. A driver may grant a later compatible version, such as 4.6
    // giving 46, hence at least rather than equal.
    EXPECT_GE(major * 10 + minor, 41);
    EXPECT_EQ(profile & GL_CONTEXT_CORE_PROFILE_BIT, GL_CONTEXT_CORE_PROFILE_BIT);
    // GLEW entry points are function pointers, null until loaded, so the comparison is a real
    // check.
    ASSERT_NE(glGenFramebuffers, nullptr) << "GLEW loaded the core entry points";

    // The class and the window as registered and made.
    tbwin32::WindowClassInfo wc;
    ASSERT_TRUE(tbwin32::DescribeClass(kClassName, &wc));
    // Size of WNDCLASSEXA in a 64-bit build: four 4-byte fields and eight pointer-sized ones, 16 +
    // 64 = 80.
    EXPECT_EQ(wc.fields.cbSize, 80u);
    EXPECT_EQ(wc.fields.style, UINT(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.fields.style, 3u);
    EXPECT_EQ(wc.fields.lpfnWndProc, &DefWindowProcA);
    EXPECT_EQ(wc.fields.cbClsExtra, 0);
    EXPECT_EQ(wc.fields.cbWndExtra, 0);
    EXPECT_EQ(wc.fields.hInstance, nullptr);
    EXPECT_EQ(wc.fields.hIcon, nullptr);
    EXPECT_EQ(wc.fields.hIconSm, nullptr);
    EXPECT_FALSE(wc.hasMenuName);
    EXPECT_EQ(wc.fields.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(static_cast<HGDIOBJ>(wc.fields.hbrBackground), GetStockObject(BLACK_BRUSH));

    tbwin32::WindowInfo w;
    ASSERT_TRUE(tbwin32::DescribeWindow(gl->window, &w));
    EXPECT_EQ(w.className, kClassName);
    EXPECT_EQ(w.title, "OpenGL-using FBOs in AE");
    EXPECT_EQ(w.exStyle, 0u);
    EXPECT_EQ(w.style, 0u);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 50);
    EXPECT_EQ(w.height, 50);
    EXPECT_FALSE(w.hasParent || w.hasMenu || w.hasInstance || w.hasParam);
    // Pixel format indexes start at 1, so 0 means that none was set on the window's device
    // context.
    EXPECT_NE(w.pixelFormat, 0);
    // Zeroed first because the whole structure is compared byte by byte: a field set by the code
    // under test but not listed here makes the comparison fail. The structure is 40 bytes without
    // padding, so no stray bytes take part.
    PIXELFORMATDESCRIPTOR expected{};
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    expected.iPixelType = PFD_TYPE_RGBA;
    expected.cColorBits = 32;
    expected.cDepthBits = 8;
    EXPECT_EQ(std::memcmp(&w.chosen, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&w.set, &expected, sizeof expected), 0);

    // Only the new context is left: the temporary legacy one is gone.
    EXPECT_EQ(tbwin32::LiveContextCount(), 1);
    EXPECT_EQ(tbwin32::LiveWindowCount(), 1);

    // Destroying empties the record but does not free it, so its handles can still be read
    // afterwards. As this was the last window of the class, the class goes too.
    EXPECT_EQ(Printed([&] { DestroyGLContext(gl.get()); }), "");
    EXPECT_FALSE(gl->window || gl->context || gl->dc);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));
}

namespace {

// One failure row: the stand-in call made to fail, and what CreateGLContext must say and
// leave current (the context current before, or none once the temporary was made current).
struct FailureRow {
    const char *why;
    // A plain name makes the call itself fail; the "load:" prefix makes the lookup of that entry
    // point fail instead.
    const char *call;
    DWORD error;
    // nth is the first call to fail, counted from 1 when the fault is set, and times is how many
    // fail in a row. So 1, 2 refuses both the 4.1 and the 3.2 attempt, while 2, 1 lets the first
    // glewInit pass and fails the second.
    int nth, times;
    // Without the newline, which the test appends.
    const char *message;
    bool keepsCurrent;
};

// Rows roughly follow the steps of a creation. Two pairs share a message because the earlier
// step's failure is only noticed at the next one: SetPixelFormat at the legacy context, and the
// second wglMakeCurrent at the second glewInit.
const FailureRow kFailureRows[] = {
    {"class refused for another reason", "RegisterClassExA", ERROR_NOT_ENOUGH_MEMORY, 1, 1,
     "Can't Register Window Class", true},
    {"no window", "CreateWindowExA", ERROR_NOT_ENOUGH_MEMORY, 1, 1, "Window Creation Failed", true},
    {"no device context", "GetDC", ERROR_INVALID_WINDOW_HANDLE, 1, 1, "Cannot create Drawing Context.", true},
    {"no pixel format shows as no legacy context", "SetPixelFormat", ERROR_INVALID_PIXEL_FORMAT, 1, 1,
     "Cannot create OPENGL Context.", true},
    {"no legacy context", "wglCreateContext", ERROR_INVALID_PIXEL_FORMAT, 1, 1,
     "Cannot create OPENGL Context.", true},
    {"temporary context not made current", "wglMakeCurrent", ERROR_INVALID_PARAMETER, 1, 1,
     "Cannot Make Temp Context Current.", false},
    {"first glewInit fails", "glewInit", 0, 1, 1, "Glew isn't initialized.", false},
    {"no wglCreateContextAttribsARB", "load:wglCreateContextAttribsARB", 0, 1, 1,
     "WGL Create Context Attrib isn't supported.", false},
    {"4.1 and 3.2 both refused", "wglCreateContextAttribsARB", 0, 1, 2,
     "OpenGL 4.1/3.2 Ctx can't be initialized.", false},
    {"second glewInit fails", "glewInit", 0, 2, 1, "Core Profile Glew isn't initialized.", false},
    {"new context not made current shows as the second glewInit", "wglMakeCurrent", ERROR_INVALID_PARAMETER,
     2, 1, "Core Profile Glew isn't initialized.", false},
};

}  // namespace

TEST_F(GLContextTest, EveryFailureSaysWhyAndLeavesNothingBehind) {
    // The checks in the loop are EXPECTs, so one bad row does not hide the others, and the trace
    // names the row in each failure.
    for (const FailureRow &row : kFailureRows) {
        SCOPED_TRACE(row.why);
        // A context of someone else's, current before the call.
        auto before = std::make_unique<HostGLContext>();
        // Counted after the host context exists, so the later comparison covers only what
        // CreateGLContext made.
        const int contextsBefore = tbwin32::LiveContextCount();
        // Set after the host context is made, otherwise its own calls could use up the count meant
        // for CreateGLContext.
        tbwin32::FailCall(row.call, row.error, row.nth, row.times);
        std::unique_ptr<GLContext> gl;
        EXPECT_EQ(Printed([&] { gl = CreateGLContext(); }), std::string(row.message) + "\n");
        // Cleared before the host context is destroyed, so that no unused failure reaches its
        // cleanup.
        tbwin32::ClearFaults();
        EXPECT_FALSE(gl);
        EXPECT_EQ(tbwin32::LiveWindowCount(kClassName), 0);
        EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));
        EXPECT_EQ(tbwin32::LiveContextCount(), contextsBefore);
        // The outcome turns on whether the failing step comes before the first wglMakeCurrent of
        // the creation. From that call on, even when it is the one refused, nothing is current
        // afterwards.
        EXPECT_EQ(wglGetCurrentContext(), row.keepsCurrent ? before->Context() : nullptr);
        EXPECT_EQ(wglGetCurrentDC(), row.keepsCurrent ? before->DC() : nullptr);
        before.reset();
    }
}

TEST_F(GLContextTest, RefusedFourOneFallsBackToThreeTwoWithTheSameShareContext) {
    auto first = CreateGLContext();
    ASSERT_TRUE(first);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // A generated name becomes a buffer object only once bound; without this glIsBuffer would
    // return false even with sharing in place.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);

    // Fails just the next call, so the 4.1 request is refused and the 3.2 request that follows
    // goes through.
    tbwin32::FailCall("wglCreateContextAttribsARB", 0, 1, 1);
    auto second = CreateGLContext(first.get());
    ASSERT_TRUE(second);
    // One call for the first context and two for the second, refused and then granted, make 3.
    EXPECT_EQ(tbwin32::CallCount("wglCreateContextAttribsARB") >= 3, true);
    tbwin32::ContextInfo info;
    ASSERT_TRUE(tbwin32::DescribeContext(second->context, &info));
    EXPECT_EQ(info.attributes, (std::vector<int>{WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 2,
                                                 WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0}));
    EXPECT_EQ(info.share, first->context);
    GLint profile = 0, flags = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_EQ(profile & GL_CONTEXT_CORE_PROFILE_BIT, GL_CONTEXT_CORE_PROFILE_BIT);
    // The 3.2 list carries no flags entry, unlike the 4.1 one, so the bit has to be off.
    EXPECT_EQ(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT, 0);
    // The objects of the first context are the second's too.
    EXPECT_EQ(glIsBuffer(buffer), GL_TRUE);

    // Two independent windows; the class stays while either exists.
    EXPECT_NE(first->window, second->window);
    EXPECT_EQ(tbwin32::LiveWindowCount(kClassName), 2);
    // The second window still uses the class, so the unregistration has no effect until the second
    // record is destroyed.
    DestroyGLContext(first.get());
    EXPECT_TRUE(tbwin32::IsClassRegistered(kClassName));
    DestroyGLContext(second.get());
    EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));

    // The next creation registers it again.
    auto third = CreateGLContext();
    ASSERT_TRUE(third);
    EXPECT_TRUE(tbwin32::IsClassRegistered(kClassName));
    DestroyGLContext(third.get());
}

TEST_F(GLContextTest, MakeCurrentOfNothingAndOfACaptureOfNothing) {
    auto host = std::make_unique<HostGLContext>();
    GLContext empty;
    const GLContext *records[] = {nullptr, &empty};
    for (const GLContext *record : records) {
        // Made current anew for each record, so that finding none current afterwards proves the
        // call released it.
        ASSERT_TRUE(host->MakeCurrent());
        bool made = false;
        EXPECT_EQ(Printed([&] { made = MakeGLContextCurrent(record); }), "");
        EXPECT_TRUE(made);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    }
    EXPECT_FALSE(HasGLContext(nullptr));
    EXPECT_FALSE(HasGLContext(&empty));

    // With nothing current the capture still returns a record, one whose handles are all null, and
    // making that current means releasing.
    auto none = CaptureCurrentGLContext();
    EXPECT_FALSE(none->window || none->context || none->dc);
    ASSERT_TRUE(host->MakeCurrent());
    EXPECT_TRUE(MakeGLContextCurrent(none.get()));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    ASSERT_TRUE(host->MakeCurrent());
    auto captured = CaptureCurrentGLContext();
    // A capture takes only the context and device context. The host object still holds both, so
    // the captured record is never passed to DestroyGLContext here.
    EXPECT_EQ(captured->window, nullptr);
    EXPECT_EQ(captured->context, host->Context());
    EXPECT_EQ(captured->dc, host->DC());
    // Released first, so the next call has to bring the context back rather than find it in place.
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_TRUE(MakeGLContextCurrent(captured.get()));
    EXPECT_EQ(wglGetCurrentContext(), host->Context());
    EXPECT_EQ(wglGetCurrentDC(), host->DC());
}

TEST_F(GLContextTest, RefusedMakeCurrentSaysSoAndLeavesNoneCurrent) {
    auto gl = CreateGLContext();
    ASSERT_TRUE(gl);
    tbwin32::FailCall("wglMakeCurrent", ERROR_INVALID_PARAMETER, 1, 1);
    // Starts as the opposite of the expected result, so the false must come from the call.
    bool made = true;
    EXPECT_EQ(Printed([&] { made = MakeGLContextCurrent(gl.get()); }), "Cannot Set OpenGL Context\n");
    EXPECT_FALSE(made);
    // The context was current since its creation: a refused switch loses it rather than keeping
    // it. The fault covers one call, so the retry below succeeds.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(MakeGLContextCurrent(gl.get()));
    EXPECT_EQ(wglGetCurrentContext(), gl->context);
    DestroyGLContext(gl.get());
}

TEST_F(GLContextTest, DestroyLeavesNoneCurrentWhateverWasCurrent) {
    auto a = CreateGLContext();
    auto b = CreateGLContext();
    ASSERT_TRUE(a && b);
    // Makes the other context current, to show that destroying a releases the thread's current
    // context even when it is not a's own.
    ASSERT_TRUE(MakeGLContextCurrent(b.get()));
    DestroyGLContext(a.get());
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // A record destroyed already only tries the unregistration, silently.
    EXPECT_EQ(Printed([&] { DestroyGLContext(a.get()); }), "");
    EXPECT_TRUE(tbwin32::IsClassRegistered(kClassName));  // b's window still uses it
    DestroyGLContext(nullptr);
    DestroyGLContext(b.get());
    EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));
}

TEST_F(GLContextTest, RefusedDeleteSaysSoAndGoesOnWithTheWindow) {
    auto gl = CreateGLContext();
    ASSERT_TRUE(gl);
    // Kept aside because DestroyGLContext clears the handle even when the deletion is refused, and
    // the test still has to delete the context.
    const HGLRC context = gl->context;
    tbwin32::FailCall("wglDeleteContext", ERROR_BUSY, 1, 1);
    EXPECT_EQ(Printed([&] { DestroyGLContext(gl.get()); }), "GL Context Destruction Failed\n");
    EXPECT_FALSE(gl->window || gl->context || gl->dc);
    EXPECT_EQ(tbwin32::LiveWindowCount(kClassName), 0);
    EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));
    // The system kept the context it refused to delete.
    EXPECT_EQ(tbwin32::LiveContextCount(), 1);
    // The fault is used up, so this deletion works; without it TearDown would report the context
    // as left over.
    EXPECT_TRUE(wglDeleteContext(context));
}

TEST_F(GLContextTest, TwoThreadsCreatingAtOnceBothGetContexts) {
    // A starting gate: each thread counts itself in and spins until both have, so that the two
    // creations overlap as far as possible.
    std::atomic<int> ready{0};
    auto work = [&](std::unique_ptr<GLContext> *out, bool *current) {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        *out = CreateGLContext();
        *current = *out && wglGetCurrentContext() == (*out)->context;
        if (*out) {
            // glGetString returns null without a current context, so a non-empty name shows that
            // the context works on this thread.
            const GLubyte *renderer = glGetString(GL_RENDERER);
            *current = *current && renderer && renderer[0];
        }
        // Done on the creating thread, which owns the window. The emptied record stays in *out, so
        // the main thread can still tell that creation succeeded.
        DestroyGLContext(out->get());
    };
    std::unique_ptr<GLContext> a, b;
    bool currentA = false, currentB = false;
    std::thread ta(work, &a, &currentA), tb(work, &b, &currentB);
    ta.join();
    tb.join();
    EXPECT_TRUE(a && b);
    EXPECT_TRUE(currentA);
    EXPECT_TRUE(currentB);
}

TEST_F(GLContextTest, ThreadDestroyingWhileACreationHoldsTheLockDoesNotWait) {
    // A window belongs to its thread, so the render thread destroys what it made.
    std::promise<void> made, destroy, destroyed;
    // Written by the render thread and read here only after the join, so it needs no lock.
    std::unique_ptr<GLContext> own;
    std::thread renderThread([&] {
        own = CreateGLContext();
        made.set_value();
        destroy.get_future().wait();
        DestroyGLContext(own.get());
        destroyed.set_value();
    });
    // The creation must be over before the lock is taken below, because creating takes the same
    // lock.
    made.get_future().wait();
    {
        // Held as a creation under way on another thread holds it.
        std::lock_guard<std::mutex> creating(glContextLock);
        destroy.set_value();
        // Ready means that the destruction finished while this thread still held the lock.
        EXPECT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        renderThread.join();
        ASSERT_TRUE(own);
        EXPECT_FALSE(own->window || own->context || own->dc);
        EXPECT_EQ(tbwin32::LiveWindowCount(kClassName), 0);
        // The creation under way still finds the class.
        EXPECT_TRUE(tbwin32::IsClassRegistered(kClassName));
    }
    // Finds the class already registered and has to carry on. Destroying this one with the lock
    // free removes the class that the earlier destruction left.
    auto next = CreateGLContext();
    ASSERT_TRUE(next);
    EXPECT_NE(next->window, nullptr);
    DestroyGLContext(next.get());
    EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));
}

namespace {

// A render thread's holder, destroyed as its thread ends.
struct ThreadHolder {
    std::unique_ptr<GLContext> gl;
    ~ThreadHolder() {
        if (gl) DestroyGLContext(gl.get());
    }
};
// Each thread has its own holder, and its destructor runs on that thread as it ends, which is what
// lets it destroy the window there.
thread_local ThreadHolder threadHolder;

}  // namespace

TEST_F(GLContextTest, ThreadEndingDestroysItsContextThroughAThreadLocal) {
    bool made = false;
    // join returns only after the thread's thread_local destructors have run, so the counts below
    // see the finished cleanup. The flag is taken inside the thread, while the context still
    // exists.
    std::thread([&] {
        threadHolder.gl = CreateGLContext();
        made = HasGLContext(threadHolder.gl.get());
    }).join();
    EXPECT_TRUE(made);
    EXPECT_EQ(tbwin32::LiveWindowCount(), 0);
    EXPECT_EQ(tbwin32::LiveContextCount(), 0);
    EXPECT_FALSE(tbwin32::IsClassRegistered(kClassName));
}
