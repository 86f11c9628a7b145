// Png::Read takes every kind of PNG a user has: grey, palette and RGB, with or without alpha
// or tRNS, at every bit depth, interlaced or not; one without transparency is opaque; one whose
// image is whole whatever follows it. The header alone decides whether an image is too large,
// before any pixel is read. A damaged file is refused in tbhost's words.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PngFiles.h"
#include "TbhostRun.h"
#include "host/HostImage.h"
#include "host/Png.h"

namespace {

constexpr int kW = 5, kH = 3;  // small, yet every Adam7 pass has pixels

// What follows the image data, when it is not a sound end chunk.
enum class After { End, NoEnd, EndCutShort, EndBadCrc, TextBadCrc };

struct Kind {
    const char *name;
    int colourType, bitDepth;
    bool transparency = false;  // a tRNS chunk
    bool interlaced = false;
    After after = After::End;
};

// The file as written, then what follows its image data changed as the kind says.
bool WriteKind(const std::string &path, const Kind &k, const pngfiles::Spec &spec) {
    if (!pngfiles::Write(path, spec)) return false;
    std::vector<png_byte> bytes = pngfiles::ReadBytes(path);
    const size_t end = pngfiles::ChunkAt(bytes, "IEND");
    switch (k.after) {
    case After::End: return true;
    case After::NoEnd: bytes.resize(end); break;
    case After::EndCutShort: bytes.resize(bytes.size() - 2); break;
    case After::EndBadCrc: pngfiles::FlipCrc(bytes, "IEND"); break;
    case After::TextBadCrc: {
        std::vector<png_byte> text = pngfiles::Chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
        text.back() ^= 0x01;
        bytes.insert(bytes.begin() + std::ptrdiff_t(end), text.begin(), text.end());
        break;
    }
    }
    return pngfiles::WriteBytes(path, bytes);
}

// A file of the kind and the pixels a reader must see in it, from the samples written.
struct Picture {
    pngfiles::Spec spec;
    std::vector<PF_PixelFloat> expected;
};

Picture Make(const Kind &k) {
    Picture pic;
    pngfiles::Spec &s = pic.spec;
    s.width = kW;
    s.height = kH;
    s.colourType = k.colourType;
    s.bitDepth = k.bitDepth;
    s.interlaced = k.interlaced;
    const unsigned max = (1u << k.bitDepth) - 1;
    auto put = [&](unsigned v) {
        if (k.bitDepth == 16) s.samples.push_back(png_byte(v >> 8));
        s.samples.push_back(png_byte(v & 0xFF));
    };
    const int entries = std::min(1 << k.bitDepth, 6);
    for (int k2 = 0; k2 < entries; ++k2) {
        if (k.colourType == PNG_COLOR_TYPE_PALETTE)
            s.palette.push_back(png_color{png_byte(k2 * 40), png_byte(255 - k2 * 30), png_byte(k2 * 17)});
    }
    if (k.colourType == PNG_COLOR_TYPE_PALETTE && k.transparency)
        for (int k2 = 0; k2 + 1 < entries; ++k2) s.paletteAlpha.push_back(png_byte(k2 * 50));  // the last is opaque
    // Grey and RGB transparency: the first pixel's colour, and every pixel of that colour.
    const unsigned v0 = 3 % (max + 1);
    const bool keyed = k.transparency && k.colourType != PNG_COLOR_TYPE_PALETTE;
    if (keyed) {
        s.hasTransparent = true;
        s.transparent.gray = s.transparent.red = png_uint_16(v0);
        s.transparent.green = png_uint_16((v0 + 50) % (max + 1));
        s.transparent.blue = png_uint_16((v0 + 100) % (max + 1));
    }
    for (int i = 0; i < kW * kH; ++i) {
        const float m = float(max);
        const unsigned v = (unsigned(i) * 7 + 3) % (max + 1), a = (unsigned(i) * 11 + 5) % (max + 1);
        const unsigned rgb[3] = {v, (v + 50) % (max + 1), (v + 100) % (max + 1)};
        PF_PixelFloat e{1, v / m, v / m, v / m};
        switch (k.colourType) {
        case PNG_COLOR_TYPE_GRAY: put(v); break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            put(v);
            put(a);
            e.alpha = a / m;
            break;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            for (unsigned c : rgb) put(c);
            e = PF_PixelFloat{1, rgb[0] / m, rgb[1] / m, rgb[2] / m};
            if (k.colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
                put(a);
                e.alpha = a / m;
            }
            break;
        case PNG_COLOR_TYPE_PALETTE: {
            const int index = i % entries;
            put(unsigned(index));
            const png_color &c = s.palette[size_t(index)];
            const bool listed = size_t(index) < s.paletteAlpha.size();
            e = PF_PixelFloat{listed ? s.paletteAlpha[size_t(index)] / 255.f : 1.f, c.red / 255.f, c.green / 255.f,
                              c.blue / 255.f};
            break;
        }
        }
        if (keyed && v == v0) e.alpha = 0;  // rgb[] follows from v, so v alone tells the colour
        pic.expected.push_back(e);
    }
    return pic;
}

struct PngRead : tbhostrun::TbhostDir {};

}  // namespace

TEST_F(PngRead, EveryKindReadsAsStraightRGBA) {
    const Kind kinds[] = {
        {"RGB 8, opaque", PNG_COLOR_TYPE_RGB, 8},
        {"RGB 16, opaque", PNG_COLOR_TYPE_RGB, 16},
        {"RGB 8 with tRNS", PNG_COLOR_TYPE_RGB, 8, true},
        {"RGB 16 with tRNS", PNG_COLOR_TYPE_RGB, 16, true},
        {"grey 1, opaque", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 2 with tRNS", PNG_COLOR_TYPE_GRAY, 2, true},
        {"grey 4, opaque", PNG_COLOR_TYPE_GRAY, 4},
        {"grey 8, opaque", PNG_COLOR_TYPE_GRAY, 8},
        {"grey 16, opaque", PNG_COLOR_TYPE_GRAY, 16},
        {"grey 8 with tRNS", PNG_COLOR_TYPE_GRAY, 8, true},
        {"palette 1, opaque", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette 4, opaque", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette 8, opaque", PNG_COLOR_TYPE_PALETTE, 8},
        {"palette 2 with tRNS", PNG_COLOR_TYPE_PALETTE, 2, true},
        {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, true},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"RGBA 8, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true},
        {"RGB 16, interlaced", PNG_COLOR_TYPE_RGB, 16, false, true},
        {"palette 4 with tRNS, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true},
        // The image whole, what follows it not: other readers take these.
        {"RGBA 8, no end chunk", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, After::NoEnd},
        {"grey 16, end chunk cut short", PNG_COLOR_TYPE_GRAY, 16, false, false, After::EndCutShort},
        {"palette 4 with tRNS, bad CRC on the end chunk", PNG_COLOR_TYPE_PALETTE, 4, true, false, After::EndBadCrc},
        {"RGB 8, interlaced, text after the image with a bad CRC", PNG_COLOR_TYPE_RGB, 8, false, true, After::TextBadCrc},
    };
    for (const Kind &k : kinds) {
        const Picture pic = Make(k);
        ASSERT_TRUE(WriteKind(P("kind.png"), k, pic.spec)) << k.name;
        HostImage image;
        try {
            image = Png::Read(P("kind.png"), 32);
        } catch (const Png::Error &e) {
            ADD_FAILURE() << k.name << ": " << e.what();
            continue;
        }
        ASSERT_EQ(image.Width(), kW) << k.name;
        ASSERT_EQ(image.Height(), kH) << k.name;
        for (int i = 0; i < kW * kH; ++i) {
            const PF_PixelFloat got = image.Get(i % kW, i / kW), want = pic.expected[size_t(i)];
            EXPECT_NEAR(got.alpha, want.alpha, 1e-4) << k.name << " pixel " << i;
            EXPECT_NEAR(got.red, want.red, 1e-4) << k.name << " pixel " << i;
            EXPECT_NEAR(got.green, want.green, 1e-4) << k.name << " pixel " << i;
            EXPECT_NEAR(got.blue, want.blue, 1e-4) << k.name << " pixel " << i;
        }
    }
}

// Refused from the header alone, with the file's name and the limit; a file that claims 100000
// x 100000 pixels in a few bytes never reaches an allocation. A damaged file is refused in
// tbhost's words, libpng's after them.
TEST_F(PngRead, TooLargeOrNotAFileIsRefusedByName) {
    ASSERT_TRUE(pngfiles::WriteHeaderOnly(P("huge.png"), 100000, 100000));
    ASSERT_TRUE(pngfiles::WriteHeaderOnly(P("wide.png"), 16385, 1));
    ASSERT_TRUE(pngfiles::WriteRawHeader(P("wider.png"), 2000000, 1));  // beyond libpng's own limit
    ASSERT_TRUE(pngfiles::WriteHeaderOnly(P("edge.png"), 1000, 1000));
    ASSERT_TRUE(pngfiles::WriteHeaderOnly(P("heavy.png"), 1000, 1000));
    ASSERT_TRUE(pngfiles::WriteRawHeader(P("empty.png"), 0, 0));
    ASSERT_TRUE(pngfiles::WriteRawHeader(P("flat.png"), 3, 0));
    // A whole file cut short inside its image data, and damaged in its header or image data.
    ASSERT_TRUE(pngfiles::Write(P("whole.png"), Make({"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8}).spec));
    const size_t whole = std::filesystem::file_size(P("whole.png"));
    constexpr size_t kEndChunk = 12, kCrc = 4;
    ASSERT_TRUE(pngfiles::WritePrefix(P("whole.png"), P("cut.png"), whole - kEndChunk - kCrc - 2));
    const std::vector<png_byte> bytes = pngfiles::ReadBytes(P("whole.png"));
    std::vector<png_byte> damaged = bytes;
    pngfiles::FlipCrc(damaged, "IHDR");
    ASSERT_TRUE(pngfiles::WriteBytes(P("header.png"), damaged));
    damaged = bytes;
    pngfiles::FlipData(damaged, "IDAT", 0);  // the deflate stream's own header
    ASSERT_TRUE(pngfiles::WriteBytes(P("data.png"), damaged));
    damaged = bytes;  // the pixels decode; only the CRC says they are not what was written
    pngfiles::FlipCrc(damaged, "IDAT");
    ASSERT_TRUE(pngfiles::WriteBytes(P("data-crc.png"), damaged));
    const Png::Limits textures{16384, UINT64_MAX}, memory{16384, 4000000};
    struct Case {
        const char *file;
        Png::Limits limits;
        int bitDepth;
        std::string says;
        bool header;  // refused before decoding: Png::ReadHeader says the same
    };
    const std::string cannot = "cannot read " + P("");
    const Case cases[] = {
        {"huge.png", textures, 8, "huge.png is 100000 x 100000 pixels; layers go up to 16384 x 16384, the renderer's texture limit", true},
        {"wide.png", textures, 8, "wide.png is 16385 x 1 pixels; layers go up to 16384 x 16384", true},
        {"wider.png", textures, 8, "wider.png is 2000000 x 1 pixels; layers go up to 16384 x 16384", true},
        // 1000 x 1000 decoded at 4 bytes, held at 16: 20 MB.
        {"heavy.png", memory, 32, "heavy.png is 1000 x 1000 pixels and needs 20 MB to read at 32 bits per channel; layers go up to 4 MB", true},
        // Within the limits, the missing pixels are what fails.
        {"edge.png", textures, 8, cannot + "edge.png: ", false},
        {"", textures, 8, P("") + " is a folder, not a PNG file", true},
        {"cut.png", textures, 8, cannot + "cut.png: the file ends before its image data is complete", false},
        {"empty.png", textures, 8, cannot + "empty.png: it says it is 0 x 0 pixels", true},
        {"flat.png", textures, 8, cannot + "flat.png: it says it is 3 x 0 pixels", true},
        {"header.png", textures, 8, cannot + "header.png: its header is damaged (IHDR: CRC error)", true},
        {"data.png", textures, 8, cannot + "data.png: its image data is damaged (IDAT: incorrect header check)", false},
        {"data-crc.png", textures, 8, cannot + "data-crc.png: its image data is damaged (IDAT: CRC error)", false},
    };
    for (const Case &c : cases) {
        std::string message = "(read)", header = "(read)";
        try {
            Png::Read(P(c.file), c.bitDepth, c.limits);
        } catch (const Png::Error &e) {
            message = e.what();
        }
        try {
            Png::ReadHeader(P(c.file), c.bitDepth, c.limits);
        } catch (const Png::Error &e) {
            header = e.what();
        }
        EXPECT_NE(message.find(c.says), std::string::npos) << c.file << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(header, c.header ? message : "(read)") << c.file;
    }
}
