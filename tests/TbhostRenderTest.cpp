// tbhost render and tbhost sample as a user runs them: the output and where the layer sits,
// and bad input as one line on standard error with no output file left behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/HostImage.h"
#include "host/Png.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status;
    std::string out, err;
};

ToolRun Tbhost(const std::string &args) {
    const fs::path dir = fs::temp_directory_path();
    const std::string out = (dir / ("tbhost-out-" + std::to_string(getpid()))).string();
    const std::string err = (dir / ("tbhost-err-" + std::to_string(getpid()))).string();
    const int raw = std::system((std::string(TBHOST_PATH) + " " + args + " >" + out + " 2>" + err).c_str());
    auto slurp = [](const std::string &p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

struct TbhostRender : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("tbhost-render-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string &name) const { return (dir / name).string(); }
};

}  // namespace

TEST_F(TbhostRender, RendersASampleLayerAndSaysWhereItSits) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 60x40").status, 0);
    for (const char *depth : {"8", "32"}) {
        const ToolRun r = Tbhost("render " + P("layer.png") + " -o " + P("out.png") +
                             " --set Style/Distance=10 --set Style/Softness=4 --set Samples=4 --depth " + depth);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("the layer (60 x 40) sits at x "), std::string::npos) << r.out;
        const HostImage out = Png::Read(P("out.png"), 32);
        EXPECT_GT(out.Width(), 60);
        EXPECT_GT(out.Height(), 40);
    }
    // At half resolution the layer is half as large.
    const ToolRun half = Tbhost("render " + P("layer.png") + " -o " + P("half.png") + " --downsample 1/2 --set Samples=2");
    ASSERT_EQ(half.status, 0) << half.err;
    EXPECT_NE(half.out.find("the layer (30 x 20)"), std::string::npos) << half.out;
}

// Each shadow type reaches its own passes: a blue shadow shows on an orange layer, beside it
// for Normal and Radial, inside it for Inner, whose padding ends transparent.
TEST_F(TbhostRender, EveryShadowTypeDrawsItsShadow) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 90x60").status, 0);
    for (const char *type : {"Normal", "Inner", "Radial"}) {
        const ToolRun r = Tbhost("render " + P("layer.png") + " -o " + P("out.png") + " --set \"Shadow Type=" + type +
                                 "\" --set Color=#0000FF --set Style/Distance=8 --set Style/Softness=2 --set Samples=3");
        ASSERT_EQ(r.status, 0) << type << ": " << r.err;
        const HostImage out = Png::Read(P("out.png"), 32);
        bool blue = false;
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) {
                const PF_PixelFloat p = out.Get(x, y);
                blue |= p.alpha > 0.5f && p.blue > 0.5f && p.red < 0.5f;
            }
        EXPECT_TRUE(blue) << type;
        EXPECT_EQ(out.Get(0, 0).alpha, 0.f) << type;
        EXPECT_EQ(out.Get(out.Width() - 1, out.Height() - 1).alpha, 0.f) << type;
    }
}

TEST_F(TbhostRender, BadInputIsOneLineAndLeavesNoOutput) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 20x20").status, 0);
    // An image without alpha: a 1 x 1 RGB PNG written byte by byte.
    {
        FILE *f = std::fopen(P("noalpha.png").c_str(), "wb");
        ASSERT_TRUE(f);
        const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R',
                                     0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xDE, 0, 0, 0,
                                     0x0C, 'I', 'D', 'A', 'T', 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0, 0, 0x03,
                                     0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0, 0, 0, 0, 'I', 'E', 'N', 'D',
                                     0xAE, 0x42, 0x60, 0x82};
        std::fwrite(png, 1, sizeof png, f);
        std::fclose(f);
    }
    struct Case {
        const char *why;
        std::string args;
        const char *says;
    };
    const Case cases[] = {
        {"missing layer", "render " + P("none.png") + " -o " + P("out.png"), "cannot open"},
        {"not a PNG", "render " + P("../") + " -o " + P("out.png"), "tbhost:"},
        {"no alpha", "render " + P("noalpha.png") + " -o " + P("out.png"), "has no alpha channel"},
        {"unknown parameter", "render " + P("layer.png") + " -o " + P("out.png") + " --set Nonsense=1", "Nonsense"},
        {"bad depth", "render " + P("layer.png") + " -o " + P("out.png") + " --depth 16", "--depth"},
        {"bad downsample", "render " + P("layer.png") + " -o " + P("out.png") + " --downsample 2/1", "downsample"},
        {"missing texture", "render " + P("layer.png") + " -o " + P("out.png") + " --texture " + P("no.png"), "cannot open"},
        {"unwritable output", "render " + P("layer.png") + " -o " + P("no/such/dir/out.png"), "cannot write"},
        {"sample size without its value", "sample layer --size", "--size needs a value"},
        {"sample with an unknown option", "sample layer " + P("out.png") + " --sizes 9x9", "unknown option"},
    };
    for (const Case &c : cases) {
        const ToolRun r = Tbhost(c.args);
        EXPECT_NE(r.status, 0) << c.why;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.why << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.why << ": " << r.err;
        EXPECT_FALSE(fs::exists(P("out.png"))) << c.why;
    }
    // Nothing half-written anywhere in the directory.
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("out.png"), std::string::npos) << entry.path();
}
