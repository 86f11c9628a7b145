/*
 * Carries the alpha of host images to the GPU and rendered coverage back, one value per pixel.
 * InitWorld has the host's iterate pack alpha into a temporary block, measures its non-zero box
 * and uploads it as a texture; Init makes render targets instead, which BindFBO and bindTAO select
 * for drawing and sampling. Download reads target 0 into such a block, and a second iterate
 * spreads it over the output pixels with a constant colour. An object serves one of the two roles
 * until Release, and the GL calls need the context that owns its names to be current.
 */
#include "Framebuffer.h"

#include <algorithm>
#include <utility>

#include "DebugLog.h"
#include "HostSuiteSet.h"
#include "RenderState.h"

namespace {

// Runs a clean-up when the scope ends, also when a refused suite raises through it.
template <class F>
class ScopeExit {
public:
    // Copying is deleted because a second copy would run the clean-up twice.
    explicit ScopeExit(F f) : f(std::move(f)) {}
    ~ScopeExit() { f(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    F f;
};

// A host memory block held for one call: made into `slot`, unlocked and disposed on every path.
class CallBuffer {
public:
    // `slot` is the caller's own variable, so code that sees only that variable can reach the
    // block. Whatever handle it held before is overwritten, not disposed.
    CallBuffer(const PF_HandleSuite2 *suite, A_u_longlong size, PF_Handle &slot)
        : suite(suite), slot(slot) {
        slot = suite->host_new_handle(size);
    }
    // Unlocks only a lock taken through Lock(); code that locks the handle directly has to unlock
    // it itself. The slot is nulled so that no stale handle outlives the block.
    ~CallBuffer() {
        if (!slot) return;
        if (locked) suite->host_unlock_handle(slot);
        suite->host_dispose_handle(slot);
        slot = nullptr;
    }
    CallBuffer(const CallBuffer &) = delete;
    CallBuffer &operator=(const CallBuffer &) = delete;

    bool Made() const { return slot != nullptr; }
    void *Lock() {
        void *p = suite->host_lock_handle(slot);
        locked = p != nullptr;
        return p;
    }

private:
    const PF_HandleSuite2 *suite;
    PF_Handle &slot;
    bool locked = false;
};

// Both sides are widened before multiplying: 65536 x 65536 is 4294967296, one more than 32 bits
// can hold.
A_u_longlong PixelCount(A_long width, A_long height) {
    return A_u_longlong(width) * A_u_longlong(height);
}

// The box of the non-zero values of the packed upload buffer, found row by row; a NaN counts
// as non-zero. Empty when every value is zero.
template <class Value>
PF_LRect NonZeroBounds(const Value *values, A_long width, A_long height) {
    // Starts inside out (left = width, right = 0) so that the first row with a value sets every
    // edge through min and max.
    PF_LRect box{width, height, 0, 0};
    for (A_long y = 0; y < height; ++y) {
        const Value *row = values + size_t(y) * size_t(width);
        // With width 8 and values only in columns 2 and 5, first ends at 2 and last at 5, giving
        // left 2 and right 6: right and bottom lie one past the content.
        A_long first = 0;
        while (first < width && row[first] == Value(0)) ++first;
        if (first == width) continue;
        // The scan from the right needs no bounds test, since row[first] is known to be non-zero
        // and stops it.
        A_long last = width - 1;
        while (row[last] == Value(0)) --last;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, last + 1);
        box.top = std::min(box.top, y);
        // Rows are visited in ascending order, so the latest row with a value is the lowest edge
        // so far and needs no max.
        box.bottom = y + 1;
    }
    // If no row had a value, right is still 0; the inside-out start becomes the plain empty box.
    if (box.right <= box.left) box = PF_LRect{0, 0, 0, 0};
    return box;
}

}  // namespace

void CheckGL(const char *, int) {}

Framebuffer::~Framebuffer() { DeleteObjects(); }

// Ownership of the GL names passes over: the source is left with empty vectors, so its destructor
// deletes nothing.
Framebuffer::Framebuffer(Framebuffer &&other) noexcept
    : initialised(std::exchange(other.initialised, false)),
      width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      bufferCount(std::exchange(other.bufferCount, 0)),
      bitDepth(std::exchange(other.bitDepth, 0)),
      framebuffers(std::exchange(other.framebuffers, {})),
      textures(std::exchange(other.textures, {})),
      downloadHandle(std::exchange(other.downloadHandle, nullptr)),
      contentBounds(std::exchange(other.contentBounds, {})) {}

Framebuffer &Framebuffer::operator=(Framebuffer &&other) noexcept {
    // Without this test a self-move would delete the object's own textures. Otherwise the old
    // names must be deleted before the vectors are replaced, or they would be lost while still
    // allocated.
    if (this != &other) {
        DeleteObjects();
        initialised = std::exchange(other.initialised, false);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        bufferCount = std::exchange(other.bufferCount, 0);
        bitDepth = std::exchange(other.bitDepth, 0);
        framebuffers = std::exchange(other.framebuffers, {});
        textures = std::exchange(other.textures, {});
        downloadHandle = std::exchange(other.downloadHandle, nullptr);
        contentBounds = std::exchange(other.contentBounds, {});
    }
    return *this;
}

// Deletes every name still held and zeroes it; names already 0 cost no GL call.
void Framebuffer::DeleteObjects() {
    // The vectors keep their length and hold zeros afterwards, so a second call does nothing.
    for (GLuint &name : framebuffers) {
        if (name != 0) glDeleteFramebuffers(1, &name);
        name = 0;
    }
    for (GLuint &name : textures) {
        if (name != 0) glDeleteTextures(1, &name);
        name = 0;
    }
}

// Judges the fields, not arguments, so Init and InitWorld store the request first and put the old
// values back if a live object refuses it. An initialised object is refused until Release has been
// called.
bool Framebuffer::CheckInit() {
    bool ok = true;
    if (initialised) {
        DebugLog() << "Warning: framebuffer initialisation called on already allocated FBO" << std::endl;
        ok = false;
    }
    if (width < 1 || height < 1) {
        DebugLog() << "Error: framebuffer initialisation requested with impossible resolution" << std::endl;
        ok = false;
    }
    if (bufferCount != 1 && bufferCount != 2) {
        DebugLog() << "Error: framebuffer initialisation requested with either too many or too few buffers"
                   << std::endl;
        return false;
    }
    return ok;
}

bool Framebuffer::Init(A_long newWidth, A_long newHeight, A_long newCount, A_u_short newDepth) {
    // A refused second Init keeps the size that describes the objects already made.
    const A_long before[4] = {width, height, bufferCount, bitDepth};
    const bool wasInitialised = initialised;
    bitDepth = newDepth;
    width = newWidth;
    height = newHeight;
    bufferCount = newCount;
    if (!CheckInit()) {
        if (wasInitialised) {
            width = before[0];
            height = before[1];
            bufferCount = before[2];
            bitDepth = before[3];
        }
        return false;
    }

    // Objects left by an Init that met an incomplete framebuffer are not kept twice.
    DeleteObjects();
    // Zero marks a slot with no name yet, which DeleteObjects skips.
    framebuffers.assign(size_t(bufferCount), 0);
    textures.assign(size_t(bufferCount), 0);
    bool complete = true;
    for (A_long i = 0; i < bufferCount; ++i) {
        glGenFramebuffers(1, &framebuffers[size_t(i)]);
        glGenTextures(1, &textures[size_t(i)]);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[size_t(i)]);
        glBindTexture(GL_TEXTURE_2D, textures[size_t(i)]);
        // Storage is 16-bit normalised whatever bitDepth says; that field only picks the format in
        // Download. The null pointer allocates without filling, so the texels are undefined until
        // cleared or drawn.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, width, height, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
        CheckGL(__FILE__, __LINE__);
        // GL's default minification filter expects mipmaps; with level 0 alone the texture would
        // be incomplete and could not be sampled properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Sampling beyond an edge reads the image mirrored, unlike a source texture, where it
        // reads the border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[size_t(i)], 0);
        CheckGL(__FILE__, __LINE__);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            DebugLog() << "Framebuffer bad." << std::endl;
            complete = false;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The names stay held although initialised is false; the next Init or the destructor deletes
    // them.
    if (!complete) return false;
    initialised = true;
    return true;
}

PF_Err Framebuffer::InitWorld(PF_EffectWorld *world, RenderState &state) {
    const A_long before[3] = {width, height, bufferCount};
    const bool wasInitialised = initialised;
    // A null world becomes 0 x 0, which CheckInit refuses, so world is not dereferenced after
    // that.
    width = world ? world->width : 0;
    height = world ? world->height : 0;
    bufferCount = 1;
    const A_u_longlong bytesPerValue = state.bitDepth == 8 ? 1 : 4;
    if (!CheckInit()) {
        if (wasInitialised) {
            width = before[0];
            height = before[1];
            bufferCount = before[2];
        }
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    if (state.bitDepth != 8 && state.bitDepth != 32) {
        DebugLog() << "Init world called on PF_EffectWorld of incompatible depth, likely 16bpc" << std::endl;
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }

    // The host block is obtained before any GL object is touched, so running out of memory creates
    // no texture. A 1920 x 1080 image takes 2073600 bytes at 8 bits and 8294400 at 32.
    PF_Handle handle = nullptr;
    CallBuffer buffer(state.suites->Get<PF_HandleSuite2>(), PixelCount(width, height) * bytesPerValue, handle);
    if (!buffer.Made()) return PF_Err_OUT_OF_MEMORY;
    void *pixels = buffer.Lock();
    if (!pixels) return PF_Err_OUT_OF_MEMORY;

    DeleteObjects();
    // A source texture has no framebuffer; the empty vector is what makes BindFBO and Download
    // refuse it.
    framebuffers.clear();
    textures.assign(1, 0);
    glGenTextures(1, &textures[0]);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The border colour is left at GL's default of zero, so samples outside the image read as no
    // coverage.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    // Rows in the block have no padding. With GL's default alignment of 4, an 8-bit row of 101
    // values would be read as 104 bytes and each following row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    // Unpack state belongs to the context, so a row length left set would skew later uploads of
    // other widths. This also runs when fetching an iterate suite raises.
    ScopeExit restoreUnpack([] {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    });

    PixelRefcon refcon{pixels, world, nullptr};
    PF_Err err = PF_Err_NONE;
    // The order matters in both branches: iterate fills the block, then the bounds are measured
    // from it and it is copied into the texture. The world is also passed as the output, but the
    // upload functions leave that pixel alone.
    if (state.bitDepth == 32) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, nullptr);
        err = state.suites->Get<PF_iterateFloatSuite1>()->iterate(state.inData, 0, height, world, nullptr,
                                                                  &refcon, &UploadPixelFloat, world);
        contentBounds = NonZeroBounds(static_cast<const PF_FpShort *>(pixels), width, height);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_FLOAT, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        err = state.suites->Get<PF_Iterate8Suite1>()->iterate(state.inData, 0, height, world, nullptr,
                                                              &refcon, &UploadPixel8, world);
        contentBounds = NonZeroBounds(static_cast<const A_u_char *>(pixels), width, height);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels);
    }
    CheckGL(__FILE__, __LINE__);
    // Counts as made even when the iterate failed; the callers treat any error as a failure.
    initialised = true;
    // After an error, too, Release must come before another InitWorld, since CheckInit refuses an
    // initialised object.
    return err;
}

// A refused call leaves the earlier binding and viewport in place, so draws that follow go to
// whatever was bound before.
void Framebuffer::BindFBO(A_long index, bool clear) {
    if (!initialised) {
        DebugLog() << "Error: called BindFBO() on uninitialised FBO" << std::endl;
        return;
    }
    // bufferCount alone is not enough: a source texture has a count of 1 but no framebuffers.
    if (index < 0 || index >= bufferCount || size_t(index) >= framebuffers.size() ||
        framebuffers[size_t(index)] == 0) {
        DebugLog() << "Error: called BindFBO() with buffer index out of range (ping pong)" << std::endl;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[size_t(index)]);
    glViewport(0, 0, width, height);
    // glClear obeys the scissor test, so while scissoring is enabled only the scissor box is
    // cleared.
    if (clear) {
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    CheckGL(__FILE__, __LINE__);
}

// Works for render targets and source textures alike. Do not sample the texture of the pair being
// drawn into, which GL leaves undefined; with two pairs, draw into one and sample the other.
void Framebuffer::bindTAO(A_long index) {
    if (!initialised) {
        DebugLog() << "Error: called bindTAO() on uninitialised FBO/TAO" << std::endl;
        return;
    }
    if (index < 0 || size_t(index) >= textures.size()) {
        DebugLog() << "Error: called bindTAO() with texture index out of range (ping pong)" << std::endl;
        return;
    }
    glBindTexture(GL_TEXTURE_2D, textures[size_t(index)]);
    CheckGL(__FILE__, __LINE__);
}

PF_Err Framebuffer::Download(PF_InData *inData, HostSuiteSet *suites, const PF_PixelFloat *colourFloat,
                             const PF_Pixel *colour8, PF_EffectWorld *outWorld) {
    if (!initialised || framebuffers.empty() || textures.empty()) {
        DebugLog() << "Error: tried to download an uninitialised FBO" << std::endl;
        return PF_Err_NONE;
    }
    // The sizes must agree because the block is sized from this object's fields, while the read
    // and the pixel functions step by outWorld's width.
    if (!outWorld || outWorld->width != width || outWorld->height != height) {
        DebugLog() << "Error: tried to download FBO to CPU buffer of different size" << std::endl;
        return PF_Err_NONE;
    }
    const A_u_longlong bytesPerValue = bitDepth == 8 ? 1 : 4;
    // The block lives in the downloadHandle member so that Download8 or DownloadFloat can lock it;
    // it is disposed and the member nulled when this call returns.
    CallBuffer buffer(suites->Get<PF_HandleSuite2>(), PixelCount(width, height) * bytesPerValue, downloadHandle);
    if (!buffer.Made()) return PF_Err_OUT_OF_MEMORY;

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glPixelStorei(GL_PACK_ROW_LENGTH, outWorld->width);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    ScopeExit restorePack([] { glPixelStorei(GL_PACK_ROW_LENGTH, 0); });

    switch (bitDepth) {
        case 8: return Download8(inData, suites, colour8, outWorld);
        case 32: return DownloadFloat(inData, suites, colourFloat, outWorld);
        default:
            DebugLog() << "Error: tried to download FBO of unknown bitdepth" << std::endl;
            return PF_Err_NONE;
    }
}

// Relies on Download having bound the framebuffer, set the pack state and allocated
// downloadHandle.
PF_Err Framebuffer::Download8(PF_InData *inData, HostSuiteSet *suites, const PF_Pixel *colour8,
                              PF_EffectWorld *outWorld) {
    // Both suites are fetched before locking, so a suite that raises leaves no lock behind.
    const PF_HandleSuite2 *handles = suites->Get<PF_HandleSuite2>();
    const PF_Iterate8Suite1 *iterate = suites->Get<PF_Iterate8Suite1>();
    void *pixels = handles->host_lock_handle(downloadHandle);
    if (!pixels) return PF_Err_OUT_OF_MEMORY;
    // GL scales the 16-bit values to bytes: 65535 becomes 255 and 13107 becomes 51. Row 0 is GL's
    // lowest row here and in the upload, so neither direction flips the image.
    glReadPixels(0, 0, outWorld->width, outWorld->height, GL_RED, GL_UNSIGNED_BYTE, pixels);
    CheckGL(__FILE__, __LINE__);
    PixelRefcon refcon{pixels, outWorld, colour8};
    const PF_Err err =
        iterate->iterate(inData, 0, outWorld->height, outWorld, nullptr, &refcon, &DownloadPixel8, outWorld);
    // Unlocked only after iterate, because DownloadPixel8 reads the block; Download's CallBuffer
    // disposes of it.
    handles->host_unlock_handle(downloadHandle);
    return err;
}

PF_Err Framebuffer::DownloadFloat(PF_InData *inData, HostSuiteSet *suites, const PF_PixelFloat *colourFloat,
                                  PF_EffectWorld *outWorld) {
    const PF_HandleSuite2 *handles = suites->Get<PF_HandleSuite2>();
    const PF_iterateFloatSuite1 *iterate = suites->Get<PF_iterateFloatSuite1>();
    void *pixels = handles->host_lock_handle(downloadHandle);
    if (!pixels) return PF_Err_OUT_OF_MEMORY;
    // Values arrive as floats from 0 to 1 in steps of 1/65535, so 13107 reads as 0.2.
    glReadPixels(0, 0, outWorld->width, outWorld->height, GL_RED, GL_FLOAT, pixels);
    CheckGL(__FILE__, __LINE__);
    PixelRefcon refcon{pixels, outWorld, colourFloat};
    const PF_Err err = iterate->iterate(inData, 0, outWorld->height, outWorld, nullptr, &refcon,
                                        &DownloadPixelFloat, outWorld);
    handles->host_unlock_handle(downloadHandle);
    return err;
}

// Makes the object ready for another Init or InitWorld. bufferCount and bitDepth keep their
// values, which those calls overwrite or leave unused.
void Framebuffer::Release() {
    DeleteObjects();
    contentBounds = PF_LRect{};
    initialised = false;
    width = 0;
    height = 0;
}

// The index uses the width, not rowbytes, as the block is packed: in a 1920-wide image, pixel (10,
// 2) goes to 10 + 2 x 1920 = 3850. Each call writes only its own element.
PF_Err UploadPixel8(void *refcon, A_long x, A_long y, PF_Pixel *in, PF_Pixel *) {
    const auto *r = static_cast<const PixelRefcon *>(refcon);
    static_cast<A_u_char *>(r->buffer)[size_t(x) + size_t(y) * size_t(r->world->width)] = in->alpha;
    return PF_Err_NONE;
}

// Alpha is stored as it comes, without clamping, so values above 1 survive into the float texture.
PF_Err UploadPixelFloat(void *refcon, A_long x, A_long y, PF_PixelFloat *in, PF_PixelFloat *) {
    const auto *r = static_cast<const PixelRefcon *>(refcon);
    static_cast<PF_FpShort *>(r->buffer)[size_t(x) + size_t(y) * size_t(r->world->width)] = in->alpha;
    return PF_Err_NONE;
}

// The colour is written unchanged, not multiplied by the coverage. Its pointer is untyped, so it
// must really point to an 8-bit pixel, as Download8 ensures.
PF_Err DownloadPixel8(void *refcon, A_long x, A_long y, PF_Pixel *, PF_Pixel *out) {
    const auto *r = static_cast<const PixelRefcon *>(refcon);
    const auto *colour = static_cast<const PF_Pixel *>(r->colour);
    out->alpha = static_cast<const A_u_char *>(r->buffer)[size_t(x) + size_t(y) * size_t(r->world->width)];
    out->red = colour->red;
    out->green = colour->green;
    out->blue = colour->blue;
    return PF_Err_NONE;
}

// Here buffer and colour must both be in float form, which DownloadFloat provides.
PF_Err DownloadPixelFloat(void *refcon, A_long x, A_long y, PF_PixelFloat *, PF_PixelFloat *out) {
    const auto *r = static_cast<const PixelRefcon *>(refcon);
    const auto *colour = static_cast<const PF_PixelFloat *>(r->colour);
    out->alpha = static_cast<const PF_FpShort *>(r->buffer)[size_t(x) + size_t(y) * size_t(r->world->width)];
    out->red = colour->red;
    out->green = colour->green;
    out->blue = colour->blue;
    return PF_Err_NONE;
}
