/*
 * Implements the fill and copy callbacks and the pixel access beneath them, on any PF_EffectWorld,
 * whatever its depth. Pixels pass through PF_PixelFloat: ReadRow turns stored channels into floats
 * and WriteRow turns them back, so images of different depths can be mixed. Both trust their
 * coordinates, so callers clip or check rectangles first. Fill clips its rectangle to the image,
 * whereas Copy refuses one that reaches outside.
 */
#include "ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Guarded.h"

namespace {

template <class Pixel>
Pixel *PixelAt(const PF_EffectWorld &world, A_long x, A_long y) {
    // rowbytes counts bytes, padding included, so the row is found in bytes and only x in pixels.
    // The widening matters for large images: at 262144 bytes a row, row 8192 already starts at 2
    // GiB.
    char *row = reinterpret_cast<char *>(world.data) + ptrdiff_t(y) * world.rowbytes;
    return reinterpret_cast<Pixel *>(row) + x;
}

size_t BytesPerPixel(const PF_EffectWorld &world) {
    // The float flag is tested before the deep one, as in Depth. The two must agree, because Fill
    // writes its first row by Depth and repeats it by this size.
    return world.world_flags & PF_WorldFlag_FLOAT ? sizeof(PF_PixelFloat)
           : world.world_flags & PF_WorldFlag_DEEP ? sizeof(PF_Pixel16)
                                                   : sizeof(PF_Pixel);
}

char *BytesAt(const PF_EffectWorld &world, A_long x, A_long y) {
    // For char, PixelAt steps single bytes, so x is scaled here by the pixel size found at run
    // time.
    return PixelAt<char>(world, 0, y) + ptrdiff_t(x) * ptrdiff_t(BytesPerPixel(world));
}

bool Usable(const PF_EffectWorld *world) {
    return world && world->data && world->width > 0 && world->height > 0;
}

// A channel clamped to 0..1 and scaled, rounded half away from zero as lround does: the sum
// is exact in doubles, so its truncation is the rounding. NaN becomes 0.
template <class Channel, int kOne>
Channel Quantize(float v) {
    // Written so that NaN fails the first comparison and falls to 0.
    const float c = v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
    // 0.5 at 255 gives 127.5, then 128.0, stored as 128; 1 gives 255.5, stored as 255. In float,
    // 0.49999997 + 0.5 would round to 1 and store 1 instead of 0.
    return Channel(int(double(c * float(kOne)) + 0.5));
}
constexpr auto To8 = &Quantize<A_u_char, 255>;
constexpr auto To16 = &Quantize<A_u_short, 32768>;

PF_PixelFloat From8(const PF_Pixel &p) { return {p.alpha / 255.f, p.red / 255.f, p.green / 255.f, p.blue / 255.f}; }
PF_PixelFloat From16(const PF_Pixel16 &p) {
    return {p.alpha / 32768.f, p.red / 32768.f, p.green / 32768.f, p.blue / 32768.f};
}

}  // namespace

ImageOps::ImageOps(Host &host) {
    // The guard turns a failed allocation in Fill or Copy into an out-of-memory code for the
    // effect.
    host.utils.fill = &Guarded<&Fill>::Call;
    host.utils.copy = &Guarded<&Copy>::Call;
}

int ImageOps::Depth(const PF_EffectWorld &world) {
    if (world.world_flags & PF_WorldFlag_FLOAT) return 32;
    if (world.world_flags & PF_WorldFlag_DEEP) return 16;
    return 8;
}

PF_PixelFloat ImageOps::Read(const PF_EffectWorld &world, A_long x, A_long y) {
    PF_PixelFloat p;
    ReadRow(world, x, y, 1, &p);
    return p;
}

void ImageOps::Write(PF_EffectWorld &world, A_long x, A_long y, const PF_PixelFloat &p) {
    WriteRow(world, x, y, 1, &p);
}

void ImageOps::ReadRow(const PF_EffectWorld &world, A_long x, A_long y, A_long n, PF_PixelFloat *out) {
    switch (Depth(world)) {
        case 8: {
            const PF_Pixel *p = PixelAt<PF_Pixel>(world, x, y);
            for (A_long i = 0; i < n; ++i) out[i] = From8(p[i]);
            break;
        }
        case 16: {
            const PF_Pixel16 *p = PixelAt<PF_Pixel16>(world, x, y);
            for (A_long i = 0; i < n; ++i) out[i] = From16(p[i]);
            break;
        }
        // Floats are copied unchanged, without clamping.
        default: std::copy_n(PixelAt<PF_PixelFloat>(world, x, y), n, out); break;
    }
}

void ImageOps::WriteRow(PF_EffectWorld &world, A_long x, A_long y, A_long n, const PF_PixelFloat *in) {
    switch (Depth(world)) {
        case 8: {
            PF_Pixel *p = PixelAt<PF_Pixel>(world, x, y);
            for (A_long i = 0; i < n; ++i)
                p[i] = {To8(in[i].alpha), To8(in[i].red), To8(in[i].green), To8(in[i].blue)};
            break;
        }
        case 16: {
            PF_Pixel16 *p = PixelAt<PF_Pixel16>(world, x, y);
            for (A_long i = 0; i < n; ++i)
                p[i] = {To16(in[i].alpha), To16(in[i].red), To16(in[i].green), To16(in[i].blue)};
            break;
        }
        default: std::copy_n(in, n, PixelAt<PF_PixelFloat>(world, x, y)); break;
    }
}

PF_Rect ImageOps::Clip(const PF_Rect &r, const PF_EffectWorld &world) {
    // A rectangle wholly outside comes back inverted: 120..150 on an image 100 wide gives left
    // 120, right 100. Callers must test for that before using its size.
    return PF_Rect{std::max<A_long>(r.left, 0), std::max<A_long>(r.top, 0),
                   std::min<A_long>(r.right, world.width), std::min<A_long>(r.bottom, world.height)};
}

PF_Err ImageOps::Fill(PF_ProgPtr effect_ref, const PF_Pixel *color, const PF_Rect *dst_rect,
                      PF_EffectWorld *world) {
    Host &host = Host::Current();
    if (const PF_Err err = host.Fault().Check("fill")) return err;
    // The effect must hand back the reference it got in its input record, the address of the
    // current host.
    if (effect_ref != EffectRefOf(host) || !Usable(world)) return PF_Err_BAD_CALLBACK_PARAM;
    // No colour means transparent black; no rectangle the whole image.
    const PF_PixelFloat value = color ? PF_PixelFloat{color->alpha / 255.f, color->red / 255.f,
                                                      color->green / 255.f, color->blue / 255.f}
                                      : PF_PixelFloat{0, 0, 0, 0};
    const PF_Rect r = Clip(dst_rect ? *dst_rect : PF_Rect{0, 0, world->width, world->height}, *world);
    // Nothing left after clipping counts as success.
    if (r.left >= r.right || r.top >= r.bottom) return PF_Err_NONE;
    // Every pixel gets the same bytes: convert the first row, then repeat it.
    const A_long n = r.right - r.left;
    const std::vector<PF_PixelFloat> row(size_t(n), value);
    // Conversion to the image's depth happens here: a channel of 128 is 0.50196 as a float and is
    // stored as 16448 at 16 bits.
    WriteRow(*world, r.left, r.top, n, row.data());
    const char *first = BytesAt(*world, r.left, r.top);
    // Starts one row down, since the first row is the source. Only n pixels are copied, so pixels
    // beside the rectangle keep their values.
    for (A_long y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(BytesAt(*world, r.left, y), first, size_t(n) * BytesPerPixel(*world));
    return PF_Err_NONE;
}

PF_Err ImageOps::Copy(PF_ProgPtr effect_ref, PF_EffectWorld *src, PF_EffectWorld *dst,
                      PF_Rect *src_r, PF_Rect *dst_r) {
    Host &host = Host::Current();
    if (const PF_Err err = host.Fault().Check("copy")) return err;
    if (effect_ref != EffectRefOf(host) || !Usable(src) || !Usable(dst)) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_Rect s = src_r ? *src_r : PF_Rect{0, 0, src->width, src->height};
    const PF_Rect d = dst_r ? *dst_r : PF_Rect{0, 0, dst->width, dst->height};
    // Both rectangles must lie inside their images; a copy never writes outside.
    if (s.left < 0 || s.top < 0 || s.right > src->width || s.bottom > src->height || d.left < 0 ||
        d.top < 0 || d.right > dst->width || d.bottom > dst->height) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const A_long sw = s.right - s.left, sh = s.bottom - s.top;
    const A_long dw = d.right - d.left, dh = d.bottom - d.top;
    // An empty or inverted rectangle copies nothing and is no error, but it has passed the bounds
    // check first.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return PF_Err_NONE;
    // Read everything first so that a copy within one image is safe; rectangles of
    // different sizes scale by the nearest pixel.
    std::vector<PF_PixelFloat> pixels(size_t(dw) * size_t(dh));
    std::vector<PF_PixelFloat> line(static_cast<size_t>(sw));
    for (A_long y = 0; y < dh; ++y) {
        // Maps each target row to a source row, rounding down: 2 rows onto 4 read 0, 0, 1, 1, and
        // 4 onto 2 read 0, 2. As y stays below dh, the result stays below sh. The product is taken
        // in long long so that it cannot overflow.
        const A_long sy = s.top + A_long((long long)y * sh / dh);
        PF_PixelFloat *out = pixels.data() + size_t(y) * size_t(dw);
        // Equal widths need no resampling, so the row goes straight into its final place.
        if (sw == dw) {
            ReadRow(*src, s.left, sy, sw, out);
            continue;
        }
        ReadRow(*src, s.left, sy, sw, line.data());
        // Same mapping across: 3 pixels onto 6 take 0, 0, 1, 1, 2, 2.
        for (A_long x = 0; x < dw; ++x) out[x] = line[size_t((long long)x * sw / dw)];
    }
    // Starts only once every source row has been read. WriteRow applies the target's depth, so 255
    // from an 8-bit source arrives as 32768 in a 16-bit one.
    for (A_long y = 0; y < dh; ++y) WriteRow(*dst, d.left, d.top + y, dw, pixels.data() + size_t(y) * size_t(dw));
    return PF_Err_NONE;
}
