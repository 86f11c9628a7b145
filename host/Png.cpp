#include "Png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ImageOps.h"

namespace {

struct ErrorText {
    char text[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
    auto *error = static_cast<ErrorText *>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

struct File {
    FILE *f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

HostImage Png::Read(const std::string &path, int bitDepth, bool requireAlpha) {
    File file;
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) throw Error("cannot open " + path + ": " + std::strerror(errno));
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw Error(path + " is not a PNG file");

    ErrorText error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, &OnPngError, &OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw Error("out of memory reading " + path);
    }
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    bool hasAlpha = false;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Error("cannot read " + path + ": " + error.text);
    }
    png_init_io(png, file.f);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (!hasAlpha && requireAlpha) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Error(path + " has no alpha channel");
    }
    // Every file becomes RGBA at 8 or 16 bits per channel.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth < 8) png_set_expand(png);
    if (!hasAlpha) png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const bool wide = png_get_bit_depth(png, info) == 16;
    if (png_get_channels(png, info) != 4 || rowBytes != size_t(width) * (wide ? 8 : 4)) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Error("cannot read " + path + ": unsupported pixel layout");
    }
    pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    HostImage image(int(width), int(height), bitDepth);
    std::vector<PF_PixelFloat> line(width);
    for (png_uint_32 y = 0; y < height; ++y) {
        const png_byte *row = rows[y];
        for (png_uint_32 x = 0; x < width; ++x) {
            float c[4];
            for (int k = 0; k < 4; ++k) {
                c[k] = wide ? float((row[(x * 4 + k) * 2] << 8) | row[(x * 4 + k) * 2 + 1]) / 65535.f
                            : float(row[x * 4 + k]) / 255.f;
            }
            line[x] = PF_PixelFloat{c[3], c[0], c[1], c[2]};
        }
        ImageOps::WriteRow(image.World(), 0, A_long(y), A_long(width), line.data());
    }
    return image;
}

void Png::Write(const std::string &path, const HostImage &image) {
    if (image.Empty()) throw Error("nothing to write to " + path);
    const bool wide = image.BitDepth() != 8;
    const size_t width = size_t(image.Width()), height = size_t(image.Height());
    const size_t rowBytes = width * (wide ? 8 : 4);
    std::vector<png_byte> pixels(rowBytes * height);
    std::vector<png_bytep> rows(height);
    // Straight from the image's own channels. The 0..1 floats that 8 and 16-bit channels
    // stand for are quantized once per channel value into a table, by the same arithmetic
    // as float channels, so that every depth writes what it always wrote.
    auto quantize = [wide](float c) -> unsigned {
        const float v = c > 0.f ? (c < 1.f ? c : 1.f) : 0.f;  // NaN becomes 0
        return wide ? unsigned(v * 65535.f + 0.5f) : unsigned(png_byte(v * 255.f + 0.5f));
    };
    std::vector<A_u_short> table;
    if (image.BitDepth() == 8) {
        table.resize(256);
        for (unsigned v = 0; v < 256; ++v) table[v] = A_u_short(quantize(float(v) / 255.f));
    } else if (image.BitDepth() == 16) {
        table.resize(65536);
        for (unsigned v = 0; v < 65536; ++v) table[v] = A_u_short(quantize(float(v) / 32768.f));
    }
    const PF_EffectWorld &world = image.World();
    for (size_t y = 0; y < height; ++y) {
        png_byte *row = pixels.data() + y * rowBytes;
        rows[y] = row;
        const char *from = reinterpret_cast<const char *>(world.data) + ptrdiff_t(y) * world.rowbytes;
        auto put = [&](size_t x, const unsigned (&c)[4]) {
            for (int k = 0; k < 4; ++k) {
                if (wide) {
                    row[(x * 4 + k) * 2] = png_byte(c[k] >> 8);
                    row[(x * 4 + k) * 2 + 1] = png_byte(c[k] & 0xFF);
                } else {
                    row[x * 4 + k] = png_byte(c[k]);
                }
            }
        };
        if (image.BitDepth() == 8) {
            const auto *p = reinterpret_cast<const PF_Pixel *>(from);
            for (size_t x = 0; x < width; ++x)
                put(x, {table[p[x].red], table[p[x].green], table[p[x].blue], table[p[x].alpha]});
        } else if (image.BitDepth() == 16) {
            const auto *p = reinterpret_cast<const PF_Pixel16 *>(from);
            for (size_t x = 0; x < width; ++x)
                put(x, {table[p[x].red], table[p[x].green], table[p[x].blue], table[p[x].alpha]});
        } else {
            const auto *p = reinterpret_cast<const PF_PixelFloat *>(from);
            for (size_t x = 0; x < width; ++x)
                put(x, {quantize(p[x].red), quantize(p[x].green), quantize(p[x].blue), quantize(p[x].alpha)});
        }
    }

    // Written beside the target and renamed over it only when complete.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw Error("cannot write " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0644);
    File file;
    file.f = fdopen(fd, "wb");
    if (!file.f) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw Error("cannot write " + path + ": " + std::strerror(errno));
    }
    ErrorText error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, &OnPngError, &OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file.f);
        file.f = nullptr;
        ::unlink(temp.c_str());
        throw Error("cannot write " + path + ": " + (error.text[0] ? error.text : "out of memory"));
    }
    png_init_io(png, file.f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), wide ? 16 : 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Speed over size: the fastest deflate level and one cheap filter for every row.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    const bool flushed = std::fflush(file.f) == 0 && fsync(fileno(file.f)) == 0;
    const bool closed = std::fclose(file.f) == 0;
    file.f = nullptr;
    if (!flushed || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        throw Error("cannot write " + path + ": " + reason);
    }
}
