/*
 * Keeps an image's bytes in a vector and describes them to the effect through a PF_EffectWorld
 * whose data pointer leads into that vector. Whatever replaces the vector's storage must call Bind
 * afterwards. Get and Set convert between the stored depth and floats, and neither checks its
 * coordinates: x and y must lie inside the image.
 */
#include "HostImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

HostImage::HostImage(int width, int height, int depth) : bitDepth(depth) {
    // Worked out in 64 bits so that a huge size cannot overflow before it is compared with the
    // limit. Rounding up to 16: 5 pixels at 8 bits take 20 bytes, and (20 + 15) & ~15 gives 32.
    const uint64_t rowBytes = (uint64_t(std::max(width, 0)) * uint64_t(BytesPerPixel(depth)) + 15) & ~uint64_t(15);
    if (rowBytes * uint64_t(std::max(height, 0)) > kMaxBytes) throw std::bad_alloc();
    world.width = width;
    world.height = height;
    // Rows are padded to a multiple of 16 bytes, as a host's images often are.
    world.rowbytes = (width * BytesPerPixel(depth) + 15) & ~15;
    // All bytes start at zero, which is transparent black at every depth.
    pixels.assign(size_t(world.rowbytes) * size_t(std::max(height, 0)), 0);
    world.extent_hint = PF_LRect{0, 0, width, height};
    world.pix_aspect_ratio = PF_RationalScale{1, 1};
    world.world_flags = PF_WorldFlag_WRITEABLE | (depth == 16 ? PF_WorldFlag_DEEP : 0) |
                        (depth == 32 ? PF_WorldFlag_FLOAT : 0);
    Bind();
}

HostImage::HostImage(const HostImage &other)
    : bitDepth(other.bitDepth), pixels(other.pixels), world(other.world) {
    // The copied record still points at the other image's pixels until this call.
    Bind();
}

HostImage &HostImage::operator=(const HostImage &other) {
    if (this != &other) {
        bitDepth = other.bitDepth;
        pixels = other.pixels;
        world = other.world;
        Bind();
    }
    return *this;
}

// An image without pixels gets a null pointer. A move needs no new binding, since a moved vector
// hands over its buffer.
void HostImage::Bind() { world.data = pixels.empty() ? nullptr : reinterpret_cast<PF_PixelPtr>(pixels.data()); }

PF_PixelFormat HostImage::FormatOf(int depth) {
    // A depth other than 8 or 16 counts as 32-bit float, as in BytesPerPixel.
    return depth == 8 ? PF_PixelFormat_ARGB32 : depth == 16 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB128;
}

int HostImage::DepthOf(PF_PixelFormat format) {
    switch (format) {
        case PF_PixelFormat_ARGB32: return 8;
        case PF_PixelFormat_ARGB64: return 16;
        case PF_PixelFormat_ARGB128: return 32;
        // Zero marks a format that HostImage cannot hold.
        default: return 0;
    }
}

PF_PixelFloat HostImage::Get(int x, int y) const {
    const uint8_t *row = pixels.data() + size_t(y) * size_t(world.rowbytes);
    if (bitDepth == 8) {
        const PF_Pixel &p = reinterpret_cast<const PF_Pixel *>(row)[x];
        return {p.alpha / 255.f, p.red / 255.f, p.green / 255.f, p.blue / 255.f};
    }
    if (bitDepth == 16) {
        // The host's 16-bit channels run from 0 to 32768.
        const PF_Pixel16 &p = reinterpret_cast<const PF_Pixel16 *>(row)[x];
        return {p.alpha / 32768.f, p.red / 32768.f, p.green / 32768.f, p.blue / 32768.f};
    }
    return reinterpret_cast<const PF_PixelFloat *>(row)[x];
}

void HostImage::Set(int x, int y, const PF_PixelFloat &p) {
    uint8_t *row = pixels.data() + size_t(y) * size_t(world.rowbytes);
    // Rounds to the nearest step, halves upwards: 0.5 becomes 127.5 and then 128 at 8 bits, and
    // exactly 16384 at 16 bits.
    auto to8 = [](float v) { return A_u_char(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    auto to16 = [](float v) { return A_u_short(std::lround(std::clamp(v, 0.f, 1.f) * 32768.f)); };
    if (bitDepth == 8) {
        reinterpret_cast<PF_Pixel *>(row)[x] = PF_Pixel{to8(p.alpha), to8(p.red), to8(p.green), to8(p.blue)};
    } else if (bitDepth == 16) {
        reinterpret_cast<PF_Pixel16 *>(row)[x] = PF_Pixel16{to16(p.alpha), to16(p.red), to16(p.green), to16(p.blue)};
    } else {
        // Floats are stored as given, so values outside 0..1 and NaN survive here, while the
        // integer depths clamp.
        reinterpret_cast<PF_PixelFloat *>(row)[x] = p;
    }
}

void HostImage::Fill(const PF_PixelFloat &p) {
    for (int y = 0; y < world.height; ++y)
        for (int x = 0; x < world.width; ++x) Set(x, y, p);
}

void HostImage::FillWithJunk() {
    for (A_long y = 0; y < world.height; ++y) {
        char *row = reinterpret_cast<char *>(world.data) + ptrdiff_t(y) * world.rowbytes;
        if (bitDepth == 32) {
            auto *f = reinterpret_cast<float *>(row);
            std::fill(f, f + ptrdiff_t(world.width) * 4, std::numeric_limits<float>::quiet_NaN());
        } else {
            // Only the pixels are overwritten, not the row padding. Each 8-bit channel then reads
            // 90, each 16-bit channel 23130.
            std::memset(row, 0x5A, size_t(world.width) * size_t(BytesPerPixel(bitDepth)));
        }
    }
}
