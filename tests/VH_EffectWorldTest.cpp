// The effect's temporary host image: allocation, misuse, host refusals and disposal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebugLog.h"
#include "EffectMain.h"
#include "VH_EffectWorld.h"
#include "host/Host.h"
#include "host/WorldSuite.h"
#include "win32/DebuggerOutput.h"

namespace {

class VHEffectWorld : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so this drops lines left by earlier tests
    // and by building the host. The tests compare the whole output, and a stray line would fail
    // them.
    void SetUp() override { tbwin32::TakeDebuggerOutput(); }

    int Disposals() { return host.Fault().Calls("PF_DisposeWorld"); }
    // Counts the worlds the host has handed out and not had back. Images from MakeWorld, such as
    // the templates, are not among them: the first test expects 1 while two templates exist.
    size_t Live() { return host.Get<WorldSuite>().LiveWorlds(); }

    Host host;
    PF_InData in = host.MakeInData();
    HostImage templ8 = WorldSuite::MakeWorld(4, 4, PF_PixelFormat_ARGB32);
    DebugLogScope log;
};

}  // namespace

TEST_F(VHEffectWorld, AllocatesAClearedImageOfItsOwnSizeAndDisposesItOnce) {
    HostImage templF = WorldSuite::MakeWorld(2, 2, PF_PixelFormat_ARGB128);
    {
        // The template gives the pixel format but not the size. Width and height are set on the
        // object before Init, so the 2 by 2 template still leads to an image of 30 by 11.
        VH_EffectWorld world(&in, templF.World());
        world.width = 30;
        world.height = 11;
        EXPECT_EQ(world.Init(), PF_Err_NONE);
        ASSERT_TRUE(world.initialised);
        EXPECT_EQ(world.world.width, 30);
        EXPECT_EQ(world.world.height, 11);
        EXPECT_EQ(WorldSuite::FormatOf(world.world), PF_PixelFormat_ARGB128);
        // Asked for cleared: every channel of every pixel is 0.
        for (A_long y = 0; y < world.world.height; ++y) {
            // Rows are rowbytes apart, which may be more than width times the pixel size, so each
            // row's start is worked out in bytes. Reading float pixels relies on the ARGB128
            // format checked above.
            const auto *row = reinterpret_cast<const PF_PixelFloat *>(
                reinterpret_cast<const char *>(world.world.data) + y * world.world.rowbytes);
            for (A_long x = 0; x < world.world.width; ++x) {
                const PF_PixelFloat &p = row[x];
                ASSERT_TRUE(p.alpha == 0.f && p.red == 0.f && p.green == 0.f && p.blue == 0.f) << x << "," << y;
            }
        }

        // A second Init is refused with its line; the first image stays.
        const PF_PixelPtr first = world.world.data;
        // The refusal is not an error code: Init still returns PF_Err_NONE, and only the logged
        // line tells of it.
        EXPECT_EQ(world.Init(), PF_Err_NONE);
        EXPECT_EQ(world.world.data, first);
        EXPECT_TRUE(host.Get<WorldSuite>().IsLive(world.world));
        EXPECT_EQ(tbwin32::TakeDebuggerOutput(),
                  std::vector<std::string>{"Error: tried to init already initialised VH_EffectWorld\n"});
        EXPECT_EQ(Live(), 1u);
    }
    // Counted after the scope closes, since it is the destructor that disposes. Two calls to Init
    // still make one disposal.
    EXPECT_EQ(Disposals(), 1);
    EXPECT_EQ(Live(), 0u);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(VHEffectWorld, InvalidSizeIsLoggedWithItsNumbersAndAllocatesNothing) {
    struct Case {
        A_long width, height;
        const char *line;
    };
    const Case cases[] = {
        {0, 1080, "Error initialising world, invalid dims: 0 1080\n"},
        {1920, 0, "Error initialising world, invalid dims: 1920 0\n"},
        {-5, 7, "Error initialising world, invalid dims: -5 7\n"},
    };
    for (const Case &c : cases) {
        {
            VH_EffectWorld world(&in, templ8.World());
            world.width = c.width;
            world.height = c.height;
            // A bad size also returns PF_Err_NONE, so a caller has to look at initialised to learn
            // that there is no image.
            EXPECT_EQ(world.Init(), PF_Err_NONE);
            EXPECT_FALSE(world.initialised);
            EXPECT_EQ(tbwin32::TakeDebuggerOutput(), std::vector<std::string>{c.line});
        }
        EXPECT_EQ(host.Fault().Calls("PF_NewWorld"), 0);
        EXPECT_EQ(Disposals(), 0);
    }
}

TEST_F(VHEffectWorld, NeverInitialisedObjectIsDestroyedWithoutDispose) {
    { VH_EffectWorld world(&in, templ8.World()); }
    EXPECT_EQ(Disposals(), 0);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(VHEffectWorld, HostRefusingTheImageRaisesItsCodeToTheCommand) {
    host.Fault().Fail("PF_NewWorld", PF_Err_OUT_OF_MEMORY);
    // An object on the way out is still destroyed cleanly as the code passes through.
    const PF_Err result = CommandGuard([&]() -> PF_Err {
        VH_EffectWorld other(&in, templ8.World());
        other.width = other.height = 3;
        // With no call count given, the fault stays until it is cleared. It is lifted here so that
        // the first object gets a real image, then set again for the second.
        host.Fault().Clear("PF_NewWorld");
        other.Init();
        host.Fault().Fail("PF_NewWorld", PF_Err_OUT_OF_MEMORY);
        VH_EffectWorld world(&in, templ8.World());
        world.width = 64;
        world.height = 64;
        world.Init();
        ADD_FAILURE() << "Init did not raise";
        return PF_Err_NONE;
    });
    EXPECT_EQ(result, PF_Err_OUT_OF_MEMORY);
    // As the code passes through, world is destroyed first and has no image to give back; other
    // follows and disposes its own.
    EXPECT_EQ(Disposals(), 1);  // only the image that was made
    EXPECT_TRUE(host.Leaks().empty());
}

TEST_F(VHEffectWorld, RefusedWorldSuiteRaises13AndTheDestructorDisposesNothing) {
    const std::string fault = SuiteRegistry::FaultName(kPFWorldSuite);
    // The fault's code is 1 but the guard returns 13, so the number comes from the effect's side
    // and not from the host. Here the constructor is what meets the refusal.
    host.Fault().Fail(fault, 1, 1, 1);
    EXPECT_EQ(CommandGuard([&]() -> PF_Err {
                  VH_EffectWorld world(&in, templ8.World());
                  return PF_Err_NONE;
              }),
              13);

    // Refused in Init: 13, nothing made.
    EXPECT_EQ(CommandGuard([&]() -> PF_Err {
                  VH_EffectWorld world(&in, templ8.World());
                  world.width = world.height = 2;
                  // Set after the constructor has run, otherwise the constructor would take the
                  // single fault and Init would never be reached.
                  host.Fault().Fail(fault, 1, 1, 1);
                  return world.Init();
              }),
              13);
    EXPECT_EQ(host.Fault().Calls("PF_NewWorld"), 0);

    // Refused in the destructor: it returns without disposing and without raising.
    {
        VH_EffectWorld world(&in, templ8.World());
        world.width = world.height = 2;
        ASSERT_EQ(world.Init(), PF_Err_NONE);
        // Set after Init, so the destructor is the first to ask for the suite again. An exception
        // leaving a destructor would normally end the program, so it has to give up quietly, and
        // the image stays live in the host.
        host.Fault().Fail(fault, 1, 1, 1);
    }
    EXPECT_EQ(Disposals(), 0);
    EXPECT_EQ(Live(), 1u);
}
