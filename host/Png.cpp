#include "Png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "ImageOps.h"

namespace {

// A fixed array lets the error handler keep the message without allocating just before it jumps.
// Empty text means that libpng has reported nothing, which Write uses to choose its message.
struct ErrorText {
    char text[256] = "";
};

// libpng requires that an error handler does not return, hence the jump to the setjmp that was set
// last. The message is copied first, cut to 255 characters if longer.
void OnPngError(png_structp png, png_const_charp message) {
    auto *error = static_cast<ErrorText *>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints to stderr; a warning does not stop the read or
// write.
void OnPngWarning(png_structp, png_const_charp) {}

// Closes the file on every exit by exception. Code that closes it by hand must set the pointer to
// null, or it would be closed twice.
struct File {
    FILE *f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

namespace {

// One libpng step. A libpng error jumps back here and comes out as false; the step must hold
// nothing that needs destroying, since the jump skips destructors.
template <class Step>
bool PngStep(png_structp png, Step &&step) {
    // The jump target is valid only while this function is running, so a libpng call that can fail
    // has to be made inside a step, and each step sets the target anew.
    if (setjmp(png_jmpbuf(png))) return false;
    step();
    return true;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorText error;
    FILE *file = nullptr;
    // The header chunk, read ahead of libpng so that its fields can be judged in tbhost's
    // words; libpng reads these bytes first.
    png_byte ahead[25] = {};
    size_t aheadSize = 0, aheadRead = 0;
    bool readFailed = false;  // the file ended or could not be read, rather than libpng objecting
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// libpng's own reader says "Read Error" for a file cut short and for a failed read alike.
void ReadPngData(png_structp png, png_bytep data, size_t length) {
    auto *reader = static_cast<PngReader *>(png_get_io_ptr(png));
    const size_t early = std::min(length, reader->aheadSize - reader->aheadRead);
    std::memcpy(data, reader->ahead + reader->aheadRead, early);
    reader->aheadRead += early;
    if (std::fread(data + early, 1, length - early, reader->file) == length - early) return;
    reader->readFailed = true;
    png_error(png, std::ferror(reader->file) ? std::strerror(errno) : "the file ends before its image data is complete");
}

png_uint_32 BigEndian32(const png_byte *b) {
    return png_uint_32(b[0]) << 24 | png_uint_32(b[1]) << 16 | png_uint_32(b[2]) << 8 | b[3];
}

// What the header chunk read ahead says about the image's size, in tbhost's words; "" when
// there is nothing to say before libpng reads it. libpng's words for a 0 x 0 image would be
// "Invalid IHDR data".
std::string SizeProblem(const PngReader &r) {
    const png_byte *chunk = r.ahead;
    if (r.aheadSize != sizeof r.ahead || BigEndian32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return "";
    if (crc32(crc32(0, nullptr, 0), chunk + 4, 17) != BigEndian32(chunk + 21)) return "";  // libpng says so
    const png_uint_32 width = BigEndian32(chunk + 8), height = BigEndian32(chunk + 12);
    if (width != 0 && height != 0) return "";
    return "it says it is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Uses decimal units: 1500000000 gives "1.5 GB" and 250000000 gives "250 MB".
std::string Bytes(double bytes) {
    char buf[32];
    if (bytes >= 1e9) std::snprintf(buf, sizeof buf, "%.1f GB", bytes / 1e9);
    else std::snprintf(buf, sizeof buf, "%.0f MB", bytes / 1e6);
    return buf;
}

}  // namespace

Png::Limits Png::Limits::ForThisMachine(int maxSide) {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it does not know a value. Memory then counts as 0, and the byte
    // limit becomes the largest number instead of refusing every image.
    const uint64_t memory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    return Limits{maxSide, memory ? memory / 4 : std::numeric_limits<uint64_t>::max()};
}

HostImage Png::Read(const std::string &path, int bitDepth) { return Read(path, bitDepth, Limits{}); }

namespace {

// What the signature and the header say, read from an open file; the reader is left just past
// the header, ready for the image data.
struct HeaderFields {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
};

HeaderFields OpenHeader(const std::string &path, File &file, PngReader &r, const Png::Limits &limits, int bitDepth) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Png::Error(path + " is a folder, not a PNG file");
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) throw Png::Error("cannot open " + path + ": " + std::strerror(errno));
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw Png::Error(path + " is not a PNG file");
    r.aheadSize = std::fread(r.ahead, 1, sizeof r.ahead, file.f);
    const std::string sizeProblem = SizeProblem(r);
    if (!sizeProblem.empty()) throw Png::Error("cannot read " + path + ": " + sizeProblem);

    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.error, &OnPngError, &OnPngWarning);
    r.info = r.png ? png_create_info_struct(r.png) : nullptr;
    if (!r.info) throw Png::Error("out of memory reading " + path);

    HeaderFields h;
    if (!PngStep(r.png, [&] {
            r.file = file.f;
            png_set_read_fn(r.png, &r, &ReadPngData);
            png_set_sig_bytes(r.png, 8);
            // The limits below decide what is too large; libpng's own, a million pixels a side,
            // would call a wider header invalid.
            png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
            png_read_info(r.png, r.info);
            png_get_IHDR(r.png, r.info, &h.width, &h.height, &h.depth, &h.colourType, nullptr, nullptr, nullptr);
        }))
        throw Png::Error("cannot read " + path + ": " +
                         (r.readFailed ? r.error.text : "its header is damaged (" + std::string(r.error.text) + ")"));

    // The header alone decides whether the image fits, before anything is allocated.
    const std::string size = std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels";
    if (h.width > png_uint_32(limits.maxSide) || h.height > png_uint_32(limits.maxSide)) {
        const std::string side = std::to_string(limits.maxSide);
        throw Png::Error(path + " is " + size + "; layers go up to " + side + " x " + side +
                         ", the renderer's texture limit");
    }
    const uint64_t decodedBytes = uint64_t(h.width) * h.height * (h.depth == 16 ? 8 : 4);
    const uint64_t needed = decodedBytes + uint64_t(h.width) * h.height * uint64_t(HostImage::BytesPerPixel(bitDepth));
    if (needed > limits.maxBytes)
        throw Png::Error(path + " is " + size + " and needs " + Bytes(double(needed)) + " to read at " +
                         std::to_string(bitDepth) + " bits per channel; layers go up to " +
                         Bytes(double(limits.maxBytes)) + ", a quarter of this machine's memory");
    return h;
}

}  // namespace

Png::Header Png::ReadHeader(const std::string &path, int bitDepth, const Limits &limits) {
    File file;
    PngReader r;
    const HeaderFields h = OpenHeader(path, file, r, limits, bitDepth);
    return Header{int(h.width), int(h.height)};
}

HostImage Png::Read(const std::string &path, int bitDepth, const Limits &limits) {
    File file;
    PngReader r;
    const HeaderFields h = OpenHeader(path, file, r, limits, bitDepth);
    const png_uint_32 width = h.width, height = h.height;
    const int depth = h.depth, colourType = h.colourType;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    auto failure = [&] { return Error("cannot read " + path + ": " + r.error.text); };

    // Every file becomes RGBA at 8 or 16 bits per channel; one without alpha is opaque.
    size_t rowBytes = 0;
    bool wide = false;
    if (!PngStep(r.png, [&] {
            const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
            if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
            if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
            if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
            if (depth < 8) png_set_expand(r.png);
            if (!hasAlpha) png_set_add_alpha(r.png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
            png_set_interlace_handling(r.png);
            png_read_update_info(r.png, r.info);
            rowBytes = png_get_rowbytes(r.png, r.info);
            wide = png_get_bit_depth(r.png, r.info) == 16;
        }))
        throw failure();
    if (png_get_channels(r.png, r.info) != 4 || rowBytes != size_t(width) * (wide ? 8 : 4))
        throw Error("cannot read " + path + ": unsupported pixel layout");

    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    HostImage image;
    try {
        pixels.resize(rowBytes * height);
        rows.resize(height);
        image = HostImage(int(width), int(height), bitDepth);
    } catch (const std::bad_alloc &) {
        throw Error("not enough memory to read " + path + " (" + size + ")");
    }
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_bytepp rowPointers = rows.data();
    auto damaged = [&] {
        return Error("cannot read " + path + ": " +
                     (r.readFailed ? r.error.text : "its image data is damaged (" + std::string(r.error.text) + ")"));
    };
    if (!PngStep(r.png, [&] { png_read_image(r.png, rowPointers); })) throw damaged();
    // The image is whole: libpng finishes its data, to the last image data chunk's CRC, as it
    // reads the last row. What follows (the end chunk, text and other ancillary chunks) may be
    // missing, cut short or fail its CRC; other readers take such a file, and so do we.
    PngStep(r.png, [&] { png_read_end(r.png, nullptr); });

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

namespace {

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorText error;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Where libpng's bytes go: an open file, through a buffer, keeping the errno of a write that
// fails so that the message can say what the system said.
struct FdSink {
    static constexpr size_t kBufferBytes = 1 << 16;
    int fd;
    int err = 0;
    std::vector<png_byte> buffer;  // reserved before libpng runs: Put never allocates
    std::vector<unsigned char> *memory = nullptr;  // where the bytes go instead of fd, when set

    bool WriteAll(const png_byte *data, size_t size) {
        if (memory) {
            try {
                memory->insert(memory->end(), data, data + size);
            } catch (const std::bad_alloc &) {
                err = ENOMEM;
                return false;
            }
            return true;
        }
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                return false;
            }
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool Flush() {
        const bool ok = err == 0 && WriteAll(buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }
    bool Put(const png_byte *data, size_t size) {
        if (buffer.size() + size > buffer.capacity() && !Flush()) return false;
        if (size >= buffer.capacity()) return WriteAll(data, size);
        buffer.insert(buffer.end(), data, data + size);
        return true;
    }
};

// A failed write ends libpng's work through its error jump; these hold nothing to destroy.
void OnPngWrite(png_structp png, png_bytep data, size_t size) {
    auto *sink = static_cast<FdSink *>(png_get_io_ptr(png));
    if (!sink->Put(data, size)) png_error(png, std::strerror(sink->err));
}

void OnPngFlush(png_structp png) {
    auto *sink = static_cast<FdSink *>(png_get_io_ptr(png));
    if (!sink->Flush()) png_error(png, std::strerror(sink->err));
}

void WritePng(FdSink &sink, const std::string &name, const HostImage &image);

}  // namespace

void Png::Write(int fd, const std::string &name, const HostImage &image) {
    FdSink sink{fd};
    WritePng(sink, name, image);
}

std::vector<unsigned char> Png::Encode(const HostImage &image, const std::string &name) {
    std::vector<unsigned char> bytes;
    FdSink sink{-1};
    sink.memory = &bytes;
    WritePng(sink, name, image);
    return bytes;
}

namespace {

void WritePng(FdSink &sink, const std::string &name, const HostImage &image) {
    if (image.Empty()) throw Png::Error("nothing to write to " + name);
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

    // Where the file goes and what replaces what is the caller's (tools/OutputFile).
    sink.buffer.reserve(FdSink::kBufferBytes);
    PngWriter w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.error, &OnPngError, &OnPngWarning);
    w.info = w.png ? png_create_info_struct(w.png) : nullptr;
    if (!w.info) throw Png::Error("cannot write " + name + ": out of memory");
    png_bytepp rowPointers = rows.data();
    const bool written = PngStep(w.png, [&] {
        png_set_write_fn(w.png, &sink, &OnPngWrite, &OnPngFlush);
        png_set_IHDR(w.png, w.info, png_uint_32(width), png_uint_32(height), wide ? 16 : 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // Speed over size: the fastest deflate level and one cheap filter for every row.
        png_set_compression_level(w.png, 1);
        png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_write_info(w.png, w.info);
        png_write_image(w.png, rowPointers);
        png_write_end(w.png, nullptr);
    });
    // The system's words for a failed write (a full disk, say), not libpng's "Write Error".
    if (!written || !sink.Flush())
        throw Png::Error("cannot write " + name + ": " + (sink.err ? std::strerror(sink.err) : w.error.text));
}

}  // namespace

void Png::Write(const std::string &path, const HostImage &image) {
    if (image.Empty()) throw Error("nothing to write to " + path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw Error("cannot write " + path + ": " + std::strerror(errno));
    int err = 0;
    try {
        Write(fd, path, image);
        if (::fsync(fd) != 0) err = errno;
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
        ::unlink(path.c_str());
        throw Error("cannot write " + path + ": " + std::strerror(err));
    }
}
