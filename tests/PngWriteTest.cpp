// Png::Write keeps every channel value: 8-bit images go out as their own bytes, 16-bit and
// float images as 16-bit channels of the 0..1 value they stand for (16-bit channels run
// 0..32768), clamped, NaN as 0, in the order red, green, blue, alpha.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "host/Png.h"

namespace {

// The file's pixels as raw channel values, 8 or 16 bits each, read with libpng directly.
std::vector<unsigned> RawChannels(const std::string &path, int &depth) {
    std::vector<unsigned> values;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return values;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    depth = png_get_bit_depth(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_byte> pixels(rowBytes * h);
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    for (size_t i = 0; i < pixels.size(); i += depth == 16 ? 2 : 1)
        values.push_back(depth == 16 ? unsigned(pixels[i] << 8 | pixels[i + 1]) : pixels[i]);
    return values;
}

unsigned To16(double unit) {
    const double c = unit > 0 ? (unit < 1 ? unit : 1) : 0;
    return unsigned(std::lround(c * 65535));
}

}  // namespace

TEST(PngWrite, EveryDepthWritesItsChannelValues) {
    const std::string path = ::testing::TempDir() + "png_write_" + std::to_string(getpid()) + ".png";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        // One row per channel value, the value in one channel and its neighbours in the others.
        const int n = depth == 8 ? 256 : 300;
        HostImage image(3, n, depth);
        std::vector<double> unit(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (depth == 8) unit[size_t(i)] = i / 255.0;
            else if (depth == 16) unit[size_t(i)] = std::min(i * 112, 34000) / 32768.0;  // past 32768 too
            else unit[size_t(i)] = i == 0 ? -0.25 : i == 1 ? 1.5 : (i - 2) / 297.0;
        }
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < 3; ++x) {
                const float a = float(unit[size_t(y)]), b = float(unit[size_t((y + 7) % n)]);
                const float c = float(unit[size_t((y + 13) % n)]);
                image.Set(x, y, PF_PixelFloat{a, b, x == 2 && depth == 32 ? nan : a, c});
            }
        Png::Write(path, image);
        int fileDepth = 0;
        const std::vector<unsigned> raw = RawChannels(path, fileDepth);
        ASSERT_EQ(fileDepth, depth == 8 ? 8 : 16);
        ASSERT_EQ(raw.size(), size_t(3 * n * 4));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < 3; ++x) {
                const double a = unit[size_t(y)], b = unit[size_t((y + 7) % n)], c = unit[size_t((y + 13) % n)];
                const double green = x == 2 && depth == 32 ? 0 : a;  // NaN writes 0
                const double want[4] = {b, green, c, a};              // red, green, blue, alpha
                for (int k = 0; k < 4; ++k) {
                    const unsigned got = raw[size_t((y * 3 + x) * 4 + k)];
                    if (depth == 8) {
                        EXPECT_EQ(got, unsigned(std::lround(want[k] * 255))) << "row " << y << " channel " << k;
                    } else {
                        EXPECT_NEAR(double(got), double(To16(want[k])), 1.0) << "row " << y << " channel " << k;
                    }
                }
            }
    }
    std::remove(path.c_str());
}
