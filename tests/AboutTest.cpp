// The About text, before and after global set-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "EffectMain.h"
#include "GlobalData.h"
#include "host/GlobalLifecycle.h"
#include "host/Host.h"
#include "win32/StandIn.h"

namespace {

// 160 bytes long. Its single closing newline and the one that starts "\nRenderer: " together make
// the blank line before the renderer.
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
    // Set-down comes before the leak checks, or the global block would itself count as a leak. The
    // [0] lookups are evaluated only when an expectation fails, so an empty list is not indexed.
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
        // The search stops one past the limit, so a message without a terminator gives
        // PF_MAX_EFFECT_MSG_LEN + 1 and fails the check below.
        const size_t length = strnlen(host.OutData().return_msg, PF_MAX_EFFECT_MSG_LEN + 1);
        EXPECT_LE(length, size_t(PF_MAX_EFFECT_MSG_LEN)) << "terminated within the buffer";
        return std::string(host.OutData().return_msg, length);
    }
    // Usable only after a successful Setup, since it dereferences the block behind the host's
    // global data.
    GlobalData &Block() { return *static_cast<GlobalData *>(host.Handles().Block(host.GlobalData())); }

    Host host;
    // Must stay declared after `host`: members are initialised in order, and this one is obtained
    // from it.
    GlobalLifecycle &global = host.Get<GlobalLifecycle>();
};

}  // namespace

TEST_F(AboutTest, BeforeSetupThereIsNoRendererLine) {
    EXPECT_EQ(About(), kWithoutRenderer);
    // A handle whose block is gone counts as no block.
    void *none = nullptr;
    // A handle is a pointer to the block's pointer, so this one is valid but leads to null. It is
    // reset below because `none` is a local variable.
    host.OutData().global_data = &none;
    EXPECT_EQ(About(), kWithoutRenderer);
    host.OutData().global_data = nullptr;
}

TEST_F(AboutTest, AfterSetupEndsWithTheRendererLine) {
    ASSERT_EQ(global.Setup(), PF_Err_NONE);
    EXPECT_EQ(About(), kWithoutRenderer + "\nRenderer: ");

    // The conversion specifiers must come out unchanged, which shows that the name is copied as
    // text and not used as a format string.
    ASSERT_TRUE(StoreRendererName(Block(), "llvmpipe %s %d %n 100%"));
    EXPECT_EQ(About(), kWithoutRenderer + "\nRenderer: llvmpipe %s %d %n 100%");
}

TEST_F(AboutTest, LongTextIsCutTo255BytesAndTerminated) {
    ASSERT_EQ(global.Setup(), PF_Err_NONE);
    // The fixed text (160) and "\nRenderer: " (11) leave 84 of the 255 bytes for the name, so 106
    // characters make 277 and the last 22 are cut.
    const std::string name(106, 'N');
    ASSERT_TRUE(StoreRendererName(Block(), name.c_str()));
    const std::string full = kWithoutRenderer + "\nRenderer: " + name;
    ASSERT_GT(full.size(), 255u);
    EXPECT_EQ(About(), full.substr(0, 255));

    // Even a name without its terminator is read only within its field.
    std::memset(Block().rendererName, 'N', sizeof Block().rendererName);
    EXPECT_EQ(About(), full.substr(0, 255));
}

namespace {

// `status` is pclose's wait status, where 0 means a normal exit with code 0, or -1 when the
// command could not be started.
struct ToolRun {
    int status;
    std::string out, err;
};

// Runs tbhost with `arguments`, collecting its standard output and error.
ToolRun Tbhost(const std::string &arguments) {
    // One file per process: ctest runs these tests side by side.
    const std::string errFile = testing::TempDir() + "tbhost_about_err_" + std::to_string(getpid()) + ".txt";
    // popen gives a pipe for standard output only, so standard error goes through a file.
    const std::string command = std::string(TBHOST_PATH) + " " + arguments + " 2>" + errFile;
    ToolRun run{};
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return ToolRun{-1, "", ""};
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    // pclose waits for the process to end, so the error file is complete when it is read next.
    run.status = pclose(pipe);
    if (FILE *err = fopen(errFile.c_str(), "r")) {
        while ((n = fread(buffer, 1, sizeof buffer, err)) > 0) run.err.append(buffer, n);
        fclose(err);
    }
    std::remove(errFile.c_str());
    return run;
}

}  // namespace

TEST(TbhostAbout, PrintsTheWholeTextWithTheRendererLine) {
    const ToolRun run = Tbhost("about");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kWithoutRenderer + "\nRenderer: \n");
}

TEST(TbhostAbout, FailedSetupShowsTheMessageOnStandardError) {
    const ToolRun run = Tbhost("about --fail host_lock_handle");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 can match only at the start, so this tests that the output begins with
    // the message.
    EXPECT_EQ(run.err.rfind("Tenebrel 2 Error 5: couldn't create global data\n", 0), 0u) << run.err;
}

TEST(TbhostAbout, AnUnknownFaultIsAnErrorThatListsTheKnownOnes) {
    // The name is misspelled on purpose. The comma searched for below shows the correct name
    // inside a list.
    const ToolRun run = Tbhost("about --fail host_lock_handel");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("unknown fault host_lock_handel"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("host_lock_handle, "), std::string::npos) << run.err;
}
