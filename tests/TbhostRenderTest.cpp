// tbhost render and tbhost sample as a user runs them: the output and where the layer sits,
// and bad input as one line on standard error with no output file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "PngFiles.h"
#include "TbhostRun.h"
#include "host/HostImage.h"
#include "host/Png.h"

namespace fs = std::filesystem;
using tbhostrun::Tbhost;
using tbhostrun::ToolRun;

namespace {

struct TbhostRender : tbhostrun::TbhostDir {};

std::string Bytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Where "sits at x X, y Y" puts the layer inside the output.
bool LayerPlace(const std::string &out, int &x, int &y) {
    const size_t at = out.find("sits at x ");
    return at != std::string::npos && std::sscanf(out.c_str() + at, "sits at x %d, y %d", &x, &y) == 2;
}

}  // namespace

TEST_F(TbhostRender, RendersASampleLayerAndSaysWhereItSits) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 60x40").status, 0);
    for (const char *depth : {"8", "32"}) {
        const ToolRun r = Tbhost("render " + P("layer.png") + " -o " + P("out.png") +
                             " --set Style/Distance=10 --set Style/Softness=4 --set Samples=4 --depth " + depth);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "controls that all take effect warn of nothing";
        EXPECT_NE(r.out.find("the layer (60 x 40) sits at x "), std::string::npos) << r.out;
        const HostImage out = Png::Read(P("out.png"), 32);
        EXPECT_GT(out.Width(), 60);
        EXPECT_GT(out.Height(), 40);
    }
    // With a texture, the texture's controls take effect and warn of nothing.
    ASSERT_EQ(Tbhost("sample texture " + P("tex.png") + " --size 30x20").status, 0);
    const ToolRun textured = Tbhost("render " + P("layer.png") + " -o " + P("out.png") + " --texture " + P("tex.png") +
                                    " --set Texture/Strength=50 --set Samples=2");
    ASSERT_EQ(textured.status, 0) << textured.err;
    EXPECT_EQ(textured.err, "");
    // At half resolution the layer is half as large.
    const ToolRun half = Tbhost("render " + P("layer.png") + " -o " + P("half.png") + " --downsample 1/2 --set Samples=2");
    ASSERT_EQ(half.status, 0) << half.err;
    EXPECT_NE(half.out.find("the layer (30 x 20)"), std::string::npos) << half.out;
}

// Each shadow type reaches its own passes: a blue shadow shows on an orange layer, beside it
// for Normal and Radial, inside it for Inner, whose padding ends transparent. Controls the
// type's UI rules hide or disable are set too: the render goes on, with one warning line.
TEST_F(TbhostRender, EveryShadowTypeDrawsItsShadow) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 90x60").status, 0);
    struct Case {
        const char *type;
        const char *noEffect;  // assignments the type's rules leave without effect
        const char *warning;
    };
    const Case cases[] = {
        {"Normal", "--set Origin=5,5 --set \"Style/Blend Mode=Add\" --set Texture/Strength=50 --set \"texture/blend mode=Add\"",
         "tbhost: warning: \"Origin\" and \"Style/Blend Mode\" have no effect on a Normal shadow\n"
         "tbhost: warning: \"Texture/Strength\" and \"Texture/Blend Mode\" have no effect without --texture\n"},
        {"Inner", "--set \"Source Opacity=50\"", "tbhost: warning: \"Source Opacity\" has no effect on an Inner shadow\n"},
        {"Radial", "--set Angle=10 --set \"Offset Shadow=3\" --set Angle=20",
         "tbhost: warning: \"Angle\" and \"Offset Shadow\" have no effect on a Radial shadow\n"},
    };
    for (const auto &[type, noEffect, warning] : cases) {
        const ToolRun r = Tbhost("render " + P("layer.png") + " -o " + P("out.png") + " --set \"Shadow Type=" + type +
                                 "\" --set Color=#0000FF --set Style/Distance=8 --set Style/Softness=2 --set Samples=3 " +
                                 noEffect);
        ASSERT_EQ(r.status, 0) << type << ": " << r.err;
        EXPECT_EQ(r.err, warning) << type;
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

// A layer without transparency is opaque, as hosts take footage without alpha: each kind
// renders, and the layer shows whole inside the output in its own colour.
TEST_F(TbhostRender, ALayerWithoutAlphaIsOpaque) {
    struct Case {
        const char *why;
        int colourType;
        PF_PixelFloat colour;  // of every pixel
    };
    const Case cases[] = {
        {"RGB", PNG_COLOR_TYPE_RGB, {1, 0.8f, 0.4f, 0.2f}},
        {"grey", PNG_COLOR_TYPE_GRAY, {1, 0.6f, 0.6f, 0.6f}},
        {"palette", PNG_COLOR_TYPE_PALETTE, {1, 0.2f, 0.4f, 1.0f}},
    };
    constexpr int kW = 24, kH = 16;
    for (const Case &c : cases) {
        pngfiles::Spec spec;
        spec.width = kW;
        spec.height = kH;
        spec.colourType = c.colourType;
        auto byte = [](float v) { return png_byte(v * 255.f + 0.5f); };
        const std::vector<png_byte> pixel = c.colourType == PNG_COLOR_TYPE_RGB
                                                ? std::vector<png_byte>{byte(c.colour.red), byte(c.colour.green), byte(c.colour.blue)}
                                                : std::vector<png_byte>{c.colourType == PNG_COLOR_TYPE_GRAY ? byte(c.colour.red) : png_byte(0)};
        for (int i = 0; i < kW * kH; ++i) spec.samples.insert(spec.samples.end(), pixel.begin(), pixel.end());
        if (c.colourType == PNG_COLOR_TYPE_PALETTE)
            spec.palette = {png_color{byte(c.colour.red), byte(c.colour.green), byte(c.colour.blue)}};
        ASSERT_TRUE(pngfiles::Write(P("opaque.png"), spec)) << c.why;
        const ToolRun r = Tbhost("render " + P("opaque.png") + " -o " + P("out.png") +
                                 " --set Style/Distance=6 --set Style/Softness=2 --set Samples=2");
        ASSERT_EQ(r.status, 0) << c.why << ": " << r.err;
        int x0 = 0, y0 = 0;
        ASSERT_TRUE(LayerPlace(r.out, x0, y0)) << r.out;
        const HostImage out = Png::Read(P("out.png"), 32);
        for (const auto &[x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}, {kW / 2, kH / 2}}) {
            const PF_PixelFloat p = out.Get(x0 + x, y0 + y);
            EXPECT_NEAR(p.alpha, 1.f, 1.f / 255) << c.why << " at " << x << "," << y;
            EXPECT_NEAR(p.red, c.colour.red, 2.f / 255) << c.why << " at " << x << "," << y;
            EXPECT_NEAR(p.green, c.colour.green, 2.f / 255) << c.why << " at " << x << "," << y;
            EXPECT_NEAR(p.blue, c.colour.blue, 2.f / 255) << c.why << " at " << x << "," << y;
        }
    }
}

// tbhost writes PNG under any name but one that says another format: none, or any other.
TEST_F(TbhostRender, AnOutputMayHaveAnyNameButAnotherFormats) {
    const std::string in = "cd " + dir.string() + " && " TBHOST_PATH " ";
    for (const char *name : {"picture", "picture.png.bak", "picture.jpg.png", "picture.tga"}) {
        const ToolRun r = tbhostrun::Shell(in + "sample texture " + name + " --size 8x8");
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(Png::Read(P(name), 8).Width(), 8) << name;
    }
    // "-" is standard output, with no extension to judge.
    const ToolRun piped = tbhostrun::Shell(in + "sample texture - --size 8x8");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const ToolRun r = tbhostrun::Shell(in + "render picture -o out --set Samples=1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "out"));
}

TEST_F(TbhostRender, BadInputIsOneLineAndLeavesNoOutput) {
    ASSERT_EQ(Tbhost("sample layer " + P("layer.png") + " --size 20x20").status, 0);
    // Headers that claim more than the renderer can hold, with no pixels behind them.
    ASSERT_TRUE(pngfiles::WriteHeaderOnly(P("huge.png"), 30000, 30000));
    ASSERT_TRUE(pngfiles::WriteHeaderOnly(P("huger.png"), 100000, 100000));
    ASSERT_EQ(Tbhost("sample layer " + P("wide.png") + " --size 40x10").status, 0);
    ASSERT_EQ(Tbhost("sample texture " + P("tex.png") + " --size 3x3").status, 0);
    ASSERT_TRUE(pngfiles::WritePrefix(P("layer.png"), P("cut.png"), fs::file_size(P("layer.png")) / 2));
    struct Case {
        const char *why;
        std::string args;
        const char *says;
        int status;  // 2 for a command line tbhost cannot run, 1 for what it then cannot do
    };
    const std::string render = "render " + P("layer.png") + " -o " + P("out.png");
    const std::string cut = "render " + P("cut.png") + " -o " + P("out.png");
    const Case cases[] = {
        {"missing layer", "render " + P("none.png") + " -o " + P("out.png"), "cannot open", 1},
        {"a directory as the layer", "render " + P("") + " -o " + P("out.png"), "is a folder, not a PNG file", 1},
        {"huge header", "render " + P("huge.png") + " -o " + P("out.png"),
         "huge.png is 30000 x 30000 pixels; layers go up to ", 1},
        {"huger header", "render " + P("huger.png") + " -o " + P("out.png"), "huger.png is 100000 x 100000 pixels", 1},
        {"huge texture", render + " --texture " + P("huge.png"), "texture limit", 1},
        {"cut short", "render " + P("cut.png") + " -o " + P("out.png"),
         "cut.png: the file ends before its image data is complete", 1},
        {"a folder as the module", render + " --module " + P(""), "is a folder, not a module file", 1},
        {"a missing module", render + " --module " + P("none.aex"), "none.aex: No such file or directory", 1},
        {"a PNG as the module", render + " --module " + P("layer.png"), "layer.png is not a 64-bit ELF module", 1},
        {"unknown parameter", render + " --set Nonsense=1", "Nonsense", 2},
        {"a slip of the keys", render + " --set Angel=90", "unknown control \"Angel\"; did you mean \"Angle\"?", 2},
        {"hexadecimal number", render + " --set Style/Distance=0x10", "needs a number, got \"0x10\"", 2},
        {"bad depth", render + " --depth 16", "bad --depth \"16\": ", 2},
        {"bad downsample", render + " --downsample 2/1", "downsample", 2},
        // A value is echoed whole, as typed.
        {"a downsample of three numbers", render + " --downsample 1/2/3", "bad --downsample \"1/2/3\": ", 2},
        {"a downsample of nothing", render + " --downsample 0/1", "bad --downsample \"0/1\": ", 2},
        {"a sample of no width", "sample layer " + P("out.png") + " --size 0x9", "bad --size \"0x9\": ", 2},
        // A name that says another format is refused before the layer is read (this one is cut).
        {"a JPEG name", "render " + P("cut.png") + " -o " + P("out.png.jpg"), "says JPEG, but tbhost writes PNG", 2},
        {"a TIFF name in capitals", render + ".TIFF", "says TIFF, but tbhost writes PNG", 2},
        {"a sample under a GIF name", "sample texture " + P("out.png.gif"), "says GIF, but tbhost writes PNG", 2},
        // Refused where the host's scaling truncates a side to nothing, before any render.
        {"downsample to no column", render + " --downsample 1/21",
         "--downsample 1/21 leaves the 20 x 20 layer smaller than one pixel", 2},
        {"downsample to no row", "render " + P("wide.png") + " -o " + P("out.png") + " --downsample 3/31",
         "--downsample 3/31 leaves the 40 x 10 layer smaller than one pixel", 2},
        {"downsample to no texture", render + " --texture " + P("tex.png") + " --downsample 1/4",
         "--downsample 1/4 leaves the 3 x 3 texture smaller than one pixel", 2},
        // Refused from the headers and the controls, before any image is decoded: the layer
        // here is cut short, and the refusal that comes first is told.
        {"an unknown control before the decode", cut + " --set Typo=1", "\"Typo\"", 2},
        {"a bad value before the decode", cut + " --set Samples=0x4", "\"0x4\"", 2},
        {"a missing texture before the decode", cut + " --texture " + P("no-texture.png"), "no-texture.png", 1},
        {"a huge texture before the decode", cut + " --texture " + P("huge.png"), "texture limit", 1},
        {"a downsample to nothing before the decode", cut + " --downsample 1/21",
         "--downsample 1/21 leaves the 20 x 20 layer smaller than one pixel", 2},
        {"no output", "render " + P("layer.png"), "needs -o", 2},
        {"missing texture", render + " --texture " + P("no.png"), "cannot open", 1},
        {"unwritable output", "render " + P("layer.png") + " -o " + P("no/such/dir/out.png"), "cannot write", 1},
        {"sample size without its value", "sample layer --size", "--size needs a value", 2},
        {"sample with an unknown option", "sample layer " + P("out.png") + " --sizes 9x9", "unknown option", 2},
    };
    for (const Case &c : cases) {
        const ToolRun r = Tbhost(c.args);
        EXPECT_EQ(r.status, c.status) << c.why;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.why << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.why << ": " << r.err;
        EXPECT_FALSE(fs::exists(P("out.png"))) << c.why;
    }
    // The module is an input too: it is never the output, and stays whole.
    fs::copy_file(TB2_MODULE_PATH, P("module.aex"));
    const std::string module = Bytes(P("module.aex"));
    const ToolRun r = Tbhost("render " + P("layer.png") + " -o " + P("module.aex") + " --module " + P("module.aex"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("is the module " + P("module.aex")), std::string::npos) << r.err;
    EXPECT_EQ(Bytes(P("module.aex")), module);
    // Nothing half-written anywhere in the directory.
    for (const auto &entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("out.png"), std::string::npos) << entry.path();
}
