// The About text, before and after global set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EffectMain.h"
#include "GlobalData.h"
#include "host/GlobalLifecycle.h"
#include "host/Host.h"
#include "win32/StandIn.h"

namespace {

const std::string kWithoutRenderer =
    "Tenebrel 2 v1.2.5\n"
    "\n"
    "Simulates a variety of shadow styles.\n"
    "\n"
    "Copyright (c) 2024 Vornhald. All rights reserved.\n"
    "https://www.vornhald.example.com/plugins/tenebrel-2\n";

class AboutTest : public testing::Test {
protected:
    void SetUp() override { host.entryOverride = &EffectMain; }
    void TearDown() override {
        if (global.IsSetUp()) global.Setdown();
        const auto leaks = host.Leaks();
        EXPECT_TRUE(leaks.empty()) << leaks[0];
        const auto left = tbwin32::Outstanding();
        EXPECT_TRUE(left.empty()) << left[0];
    }
    // The About text; return_msg is filled with garbage first so a missing terminator shows.
    std::string About() {
        std::memset(host.OutData().return_msg, 'x', sizeof host.OutData().return_msg);
        EXPECT_EQ(host.Send(PF_Cmd_ABOUT), PF_Err_NONE);
        const size_t length = strnlen(host.OutData().return_msg, PF_MAX_EFFECT_MSG_LEN + 1);
        EXPECT_LE(length, size_t(PF_MAX_EFFECT_MSG_LEN)) << "terminated within the buffer";
        return std::string(host.OutData().return_msg, length);
    }
    GlobalData &Block() { return *static_cast<GlobalData *>(host.Handles().Block(host.GlobalData())); }

    Host host;
    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
};

}  // namespace

TEST_F(AboutTest, BeforeSetupThereIsNoRendererLine) {
    EXPECT_EQ(About(), kWithoutRenderer);
    // A handle whose block is gone counts as no block.
    void *none = nullptr;
    host.OutData().global_data = &none;
    EXPECT_EQ(About(), kWithoutRenderer);
    host.OutData().global_data = nullptr;
}

TEST_F(AboutTest, AfterSetupEndsWithTheRendererLine) {
    ASSERT_EQ(global.Setup(), PF_Err_NONE);
    EXPECT_EQ(About(), kWithoutRenderer + "\nRenderer: ");

    ASSERT_TRUE(StoreRendererName(Block(), "llvmpipe %s %d %n 100%"));
    EXPECT_EQ(About(), kWithoutRenderer + "\nRenderer: llvmpipe %s %d %n 100%");
}

TEST_F(AboutTest, LongTextIsCutTo255BytesAndTerminated) {
    ASSERT_EQ(global.Setup(), PF_Err_NONE);
    const std::string name(106, 'N');
    ASSERT_TRUE(StoreRendererName(Block(), name.c_str()));
    const std::string full = kWithoutRenderer + "\nRenderer: " + name;
    ASSERT_GT(full.size(), 255u);
    EXPECT_EQ(About(), full.substr(0, 255));

    // Even a name without its terminator is read only within its field.
    std::memset(Block().rendererName, 'N', sizeof Block().rendererName);
    EXPECT_EQ(About(), full.substr(0, 255));
}
