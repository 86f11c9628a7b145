// PNG files of every kind for tests, written with libpng: samples given one per byte (or two,
// most significant first, at 16 bits), an optional palette and tRNS chunk, interlaced or not.
// And files that libpng would not write: headers of any size, chunks damaged or missing.
#pragma once

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

namespace pngfiles {

struct Spec {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_byte> samples;       // rows of width * channels samples, unpacked
    std::vector<png_color> palette;      // PNG_COLOR_TYPE_PALETTE
    std::vector<png_byte> paletteAlpha;  // tRNS of a palette image
    png_color_16 transparent{};          // tRNS of a grey or RGB image, when hasTransparent
    bool hasTransparent = false;
};

inline int Channels(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
    }
}

// Writes spec to path; false when libpng refuses.
inline bool Write(const std::string &path, const Spec &spec) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const size_t rowSamples = size_t(spec.width) * size_t(Channels(spec.colourType)) * (spec.bitDepth == 16 ? 2 : 1);
    std::vector<png_bytep> rows(size_t(spec.height));
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(spec.samples.data() + y * rowSamples);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colourType,
                     spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
        if (!spec.paletteAlpha.empty())
            png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
        if (spec.hasTransparent) png_set_tRNS(png, info, nullptr, 0, &spec.transparent);
        png_write_info(png, info);
        if (spec.bitDepth < 8) png_set_packing(png);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

// A file of a header alone claiming width x height RGBA pixels, and a token of image data.
inline bool WriteHeaderOnly(const std::string &path, png_uint_32 width, png_uint_32 height) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const png_byte emptyStream[] = {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), emptyStream, sizeof emptyStream);
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

// The first `length` bytes of the file `from` as the file `to`: a file cut short.
inline bool WritePrefix(const std::string &from, const std::string &to, size_t length) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes(length);
    if (!in.read(bytes.data(), std::streamsize(length))) return false;
    std::ofstream out(to, std::ios::binary);
    return bool(out.write(bytes.data(), std::streamsize(length)));
}

// A file's bytes, and a file of bytes.
inline std::vector<png_byte> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<png_byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const std::string &path, const std::vector<png_byte> &bytes) {
    std::ofstream out(path, std::ios::binary);
    return bool(out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size())));
}

inline png_uint_32 BigEndian32(const png_byte *b) {
    return png_uint_32(b[0]) << 24 | png_uint_32(b[1]) << 16 | png_uint_32(b[2]) << 8 | b[3];
}

// Where the first chunk of a type starts (its length field), or bytes.size(). A chunk is its
// length, its type, its data and a CRC of type and data: 12 bytes and the data.
inline size_t ChunkAt(const std::vector<png_byte> &bytes, const char *type) {
    for (size_t at = 8; at + 12 <= bytes.size(); at += 12 + BigEndian32(&bytes[at])) {
        if (std::equal(type, type + 4, bytes.begin() + std::ptrdiff_t(at) + 4)) return at;
    }
    return bytes.size();
}

// The chunk as stored, with a correct CRC.
inline std::vector<png_byte> Chunk(const char *type, const std::vector<png_byte> &data) {
    std::vector<png_byte> chunk(8);
    const png_uint_32 length = png_uint_32(data.size());
    for (int i = 0; i < 4; ++i) chunk[size_t(i)] = png_byte(length >> (24 - 8 * i));
    std::copy(type, type + 4, chunk.begin() + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, uInt(chunk.size() - 4));
    for (int i = 0; i < 4; ++i) chunk.push_back(png_byte(crc >> (24 - 8 * i)));
    return chunk;
}

// A header of any fields, with a correct CRC (libpng will not write a 0 x 0 one), a token of
// image data and the end chunk.
inline bool WriteRawHeader(const std::string &path, png_uint_32 width, png_uint_32 height, png_byte bitDepth = 8,
                           png_byte colourType = PNG_COLOR_TYPE_RGB_ALPHA) {
    std::vector<png_byte> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<png_byte> header(13);
    for (int i = 0; i < 4; ++i) {
        header[size_t(i)] = png_byte(width >> (24 - 8 * i));
        header[size_t(i) + 4] = png_byte(height >> (24 - 8 * i));
    }
    header[8] = bitDepth;
    header[9] = colourType;
    for (const auto &chunk : {Chunk("IHDR", header), Chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01}),
                              Chunk("IEND", {})})
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return WriteBytes(path, bytes);
}

// One bit of the first chunk of a type changed: in its data at `index`, or in its CRC.
inline void FlipData(std::vector<png_byte> &bytes, const char *type, size_t index) {
    bytes.at(ChunkAt(bytes, type) + 8 + index) ^= 0x10;
}
inline void FlipCrc(std::vector<png_byte> &bytes, const char *type) {
    const size_t at = ChunkAt(bytes, type);
    bytes.at(at + 8 + BigEndian32(&bytes.at(at))) ^= 0x01;
}

}  // namespace pngfiles
