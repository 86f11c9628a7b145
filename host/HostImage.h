// An image the host owns: ARGB pixels with straight colour at 8, 16 or 32-bit float per
// channel, seen by the effect through its PF_EffectWorld record.
#pragma once

#include <cstdint>
#include <vector>

#include "hostapi/PF_World.h"

class HostImage {
public:
    // The most one image may take: a 16384 x 16384 image (the renderer's largest) at 32 bits,
    // 4 GiB. A larger one is refused as a host out of memory refuses it, with std::bad_alloc,
    // before anything is allocated.
    static constexpr uint64_t kMaxBytes = uint64_t(16384) * 16384 * 16;

    HostImage() = default;
    HostImage(int width, int height, int bitDepth);
    HostImage(const HostImage &other);
    HostImage &operator=(const HostImage &other);
    HostImage(HostImage &&) = default;
    HostImage &operator=(HostImage &&) = default;

    int Width() const { return world.width; }
    int Height() const { return world.height; }
    int BitDepth() const { return bitDepth; }
    bool Empty() const { return world.width == 0 || world.height == 0; }

    PF_EffectWorld &World() { return world; }
    const PF_EffectWorld &World() const { return world; }

    // A pixel as floats in 0..1 (alpha, red, green, blue), whatever the depth.
    PF_PixelFloat Get(int x, int y) const;
    void Set(int x, int y, const PF_PixelFloat &p);
    void Fill(const PF_PixelFloat &p);
    // Junk in every byte, NaN in every float, so that pixels never written show.
    void FillWithJunk();

    static int BytesPerPixel(int bitDepth) { return bitDepth == 8 ? 4 : bitDepth == 16 ? 8 : 16; }
    static PF_PixelFormat FormatOf(int bitDepth);
    static int DepthOf(PF_PixelFormat format);

private:
    void Bind();

    int bitDepth = 8;
    std::vector<uint8_t> pixels;
    PF_EffectWorld world{};
};
