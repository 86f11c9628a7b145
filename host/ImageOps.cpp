#include "ImageOps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

template <class Pixel>
Pixel *PixelAt(const PF_EffectWorld &world, A_long x, A_long y) {
    char *row = reinterpret_cast<char *>(world.data) + ptrdiff_t(y) * world.rowbytes;
    return reinterpret_cast<Pixel *>(row) + x;
}

bool Usable(const PF_EffectWorld *world) {
    return world && world->data && world->width > 0 && world->height > 0;
}

}  // namespace

ImageOps::ImageOps(Host &host) {
    host.utils.fill = &Fill;
    host.utils.copy = &Copy;
}

int ImageOps::Depth(const PF_EffectWorld &world) {
    if (world.world_flags & PF_WorldFlag_FLOAT) return 32;
    if (world.world_flags & PF_WorldFlag_DEEP) return 16;
    return 8;
}

PF_PixelFloat ImageOps::Read(const PF_EffectWorld &world, A_long x, A_long y) {
    switch (Depth(world)) {
        case 8: {
            const PF_Pixel &p = *PixelAt<PF_Pixel>(world, x, y);
            return {p.alpha / 255.f, p.red / 255.f, p.green / 255.f, p.blue / 255.f};
        }
        case 16: {
            const PF_Pixel16 &p = *PixelAt<PF_Pixel16>(world, x, y);
            return {p.alpha / 32768.f, p.red / 32768.f, p.green / 32768.f, p.blue / 32768.f};
        }
        default: return *PixelAt<PF_PixelFloat>(world, x, y);
    }
}

void ImageOps::Write(PF_EffectWorld &world, A_long x, A_long y, const PF_PixelFloat &p) {
    auto to8 = [](float v) { return A_u_char(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    auto to16 = [](float v) { return A_u_short(std::lround(std::clamp(v, 0.f, 1.f) * 32768.f)); };
    switch (Depth(world)) {
        case 8: *PixelAt<PF_Pixel>(world, x, y) = {to8(p.alpha), to8(p.red), to8(p.green), to8(p.blue)}; break;
        case 16:
            *PixelAt<PF_Pixel16>(world, x, y) = {to16(p.alpha), to16(p.red), to16(p.green), to16(p.blue)};
            break;
        default: *PixelAt<PF_PixelFloat>(world, x, y) = p; break;
    }
}

PF_Rect ImageOps::Clip(const PF_Rect &r, const PF_EffectWorld &world) {
    return PF_Rect{std::max<A_long>(r.left, 0), std::max<A_long>(r.top, 0),
                   std::min<A_long>(r.right, world.width), std::min<A_long>(r.bottom, world.height)};
}

PF_Err ImageOps::Fill(PF_ProgPtr effect_ref, const PF_Pixel *color, const PF_Rect *dst_rect,
                      PF_EffectWorld *world) {
    Host &host = Host::Current();
    if (const PF_Err err = host.Fault().Check("fill")) return err;
    if (effect_ref != EffectRefOf(host) || !Usable(world)) return PF_Err_BAD_CALLBACK_PARAM;
    // No colour means transparent black; no rectangle the whole image.
    const PF_PixelFloat value = color ? PF_PixelFloat{color->alpha / 255.f, color->red / 255.f,
                                                      color->green / 255.f, color->blue / 255.f}
                                      : PF_PixelFloat{0, 0, 0, 0};
    const PF_Rect r = Clip(dst_rect ? *dst_rect : PF_Rect{0, 0, world->width, world->height}, *world);
    for (A_long y = r.top; y < r.bottom; ++y)
        for (A_long x = r.left; x < r.right; ++x) Write(*world, x, y, value);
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
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return PF_Err_NONE;
    // Read everything first so that a copy within one image is safe; rectangles of
    // different sizes scale by the nearest pixel.
    std::vector<PF_PixelFloat> pixels(size_t(dw) * size_t(dh));
    for (A_long y = 0; y < dh; ++y) {
        const A_long sy = s.top + A_long((long long)y * sh / dh);
        for (A_long x = 0; x < dw; ++x)
            pixels[size_t(y) * dw + x] = Read(*src, s.left + A_long((long long)x * sw / dw), sy);
    }
    for (A_long y = 0; y < dh; ++y)
        for (A_long x = 0; x < dw; ++x) Write(*dst, d.left + x, d.top + y, pixels[size_t(y) * dw + x]);
    return PF_Err_NONE;
}
