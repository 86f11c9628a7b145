// Scissored draws change nothing: every case renders through the host with the draws bounded
// to where they can reach and again with TB2_FULL_DRAWS=1 (whole targets), and every byte of
// the two outputs must be the same. Exact comparison is right here, and only here: both paths
// must draw the same fragments the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DrawBox.h"
#include "EffectMain.h"
#include "GLTestFixture.h"
#include "HostSuiteSet.h"
#include "NormalShadow.h"
#include "PlanSnapshot.h"
#include "RadialPlan.h"
#include "RadialShadow.h"
#include "RenderFixture.h"
#include "RenderState.h"
#include "ShadowModel.h"
#include "ShadowPlan.h"

using namespace renderfixture;

namespace {

// Where the alpha lies decides how far a draw can be bounded: Blob leaves a margin on all four
// sides, OneEdge touches the left edge alone, FourEdges leaves no margin, CornerPixel is the top
// right pixel, and None has no content to bound.
enum class Alpha { Blob, OneEdge, FourEdges, CornerPixel, None };

// A layer of w x h whose alpha has the named shape; soft values too, so that the blurs carry
// more than ones and zeros.
HostImage Layer(Alpha shape, int w, int h, int depth) {
    HostImage image(w, h, depth);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // No branch changes this for None, so that layer keeps alpha 0 throughout.
            float a = 0.f;
            switch (shape) {
                // The bounds are strict and in whole numbers: at 48 x 40 the blob covers x 17 to
                // 23 and y 11 to 25.
                case Alpha::Blob: a = (x > w / 3 && x < w / 2 && y > h / 4 && y < h * 2 / 3) ? 0.8f : 0.f; break;
                case Alpha::OneEdge: a = x < w / 4 && y > h / 3 && y < h / 2 ? 1.f : 0.f; break;
                // Inside the border the alpha climbs from 0 to 6/9 and starts again after seven
                // columns, so this layer still has clear columns at x = 7, 14 and so on.
                case Alpha::FourEdges: a = (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 1.f : float(x % 7) / 9.f; break;
                case Alpha::CornerPixel: a = (x == w - 1 && y == 0) ? 1.f : 0.f; break;
                case Alpha::None: break;
            }
            // Colour is written under zero alpha too, and green and blue change with the position,
            // so a texel fetched from the wrong place can show up in the colour bytes as well as
            // in alpha.
            image.Set(x, y, PF_PixelFloat{a, 0.9f, float(x) / float(w), float(y) / float(h)});
        }
    return image;
}

struct Case {
    const char *why;
    Alpha alpha;
    int w, h;
    std::vector<std::string> set;
    // The depth the frame renders at; the layer itself is made at 8 bits in every case.
    short depth = 8;
    bool half = false;      // downsample 1/2
    bool texture = false;
};

// The fields after the settings are positional: depth, half, texture. A row that wants a texture
// at full size must spell out the depth and false first, and a row that stops early keeps 8 bits,
// full size and no texture.
const Case kCases[] = {
    {"Normal, the default softness on a blob, every sample", Alpha::Blob, 48, 40,
     {"Samples=36", "Style/Softness=250", "Resolution=Moderate"}},
    {"Normal, alpha on one edge, two levels at Draft", Alpha::OneEdge, 64, 48,
     {"Samples=5", "Style/Softness=7", "Resolution=Draft", "Angle=270"}, 32},
    {"Normal, alpha on all four edges, Extreme", Alpha::FourEdges, 56, 44,
     {"Samples=2", "Style/Softness=1", "Resolution=Extreme"}, 8, false, true},
    {"Normal, one corner pixel, one sample without softness", Alpha::CornerPixel, 40, 40,
     {"Samples=1", "Style/Softness=0", "Resolution=High"}, 32},
    {"Normal, no alpha at all", Alpha::None, 48, 48, {"Samples=5", "Style/Softness=7"}},
    {"Normal, a long distance carries samples past the target's edge, at half size", Alpha::Blob, 80, 60,
     {"Samples=5", "Style/Distance=2000", "Style/Softness=7", "Resolution=Low", "Angle=60"}, 8, true},
    {"Normal, softness 250 at Draft with a texture, 32 bits", Alpha::CornerPixel, 48, 40,
     {"Samples=5", "Style/Softness=250", "Resolution=Draft"}, 32, false, true},
    {"Inner, a blob with the default softness", Alpha::Blob, 48, 40, {"Shadow Type=Inner", "Samples=5"}},
    {"Inner, alpha on one edge, at half size", Alpha::OneEdge, 64, 48,
     {"Shadow Type=Inner", "Samples=2", "Style/Softness=7", "Resolution=Extreme"}, 32, true},
    {"Inner, four edges, textured", Alpha::FourEdges, 48, 48,
     {"Shadow Type=Inner", "Samples=1", "Style/Softness=1"}, 8, false, true},
    {"Radial, origin inside the layer", Alpha::Blob, 48, 40,
     {"Shadow Type=Radial", "Origin=20,18", "Samples=36", "Style/Softness=7", "Resolution=Low"}},
    {"Radial, origin far outside, a long zoom, at half size", Alpha::OneEdge, 64, 48,
     {"Shadow Type=Radial", "Origin=-300,200", "Style/Distance=600", "Samples=5", "Style/Softness=250",
      "Resolution=Draft"}, 32, true},
    {"Radial, four edges without softness, textured", Alpha::FourEdges, 40, 40,
     {"Shadow Type=Radial", "Origin=40,0", "Samples=2", "Style/Softness=0", "Resolution=Extreme"}, 8, false, true},
    {"Radial, one corner pixel, softness 1", Alpha::CornerPixel, 48, 40,
     {"Shadow Type=Radial", "Samples=1", "Style/Softness=1", "Resolution=High"}, 32},
    {"Radial, no alpha at all", Alpha::None, 40, 40, {"Shadow Type=Radial", "Samples=5"}, 32},
};

// Sets or clears the switch; frames read it as they start, on the host's render thread, while
// this thread waits.
void FullDraws(bool on) {
    // The last argument lets setenv overwrite a value that is already there. The variable belongs
    // to the whole process, so it stays set for later frames and tests until it is cleared.
    if (on) setenv("TB2_FULL_DRAWS", "1", 1);
    else unsetenv("TB2_FULL_DRAWS");
}

// Clears the switch when the test's scope ends, also when an ASSERT returns early or an exception
// passes through. It does not put back a value the variable had before the test.
struct Restore {
    ~Restore() { FullDraws(false); }
};

// Compares pixels as raw bytes and leaves out any padding at the end of a row. Unlike a comparison
// of floats, this tells 0 from -0 and accepts a NaN that has the same bits in both images.
bool SameBytes(const HostImage &a, const HostImage &b) {
    // This has to come first: the loop below walks both images by a's height and a's bytes per
    // row.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitDepth() != b.BitDepth()) return false;
    const size_t rowBytes = size_t(a.Width()) * size_t(HostImage::BytesPerPixel(a.BitDepth()));
    for (int y = 0; y < a.Height(); ++y) {
        // Each image steps by its own rowbytes, since two images of one size may have different
        // strides.
        const char *ra = reinterpret_cast<const char *>(a.World().data) + ptrdiff_t(y) * a.World().rowbytes;
        const char *rb = reinterpret_cast<const char *>(b.World().data) + ptrdiff_t(y) * b.World().rowbytes;
        if (std::memcmp(ra, rb, rowBytes) != 0) return false;
    }
    return true;
}

bool AnyCoverage(const HostImage &image) {
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.Get(x, y).alpha > 0.f) return true;
    return false;
}

}  // namespace

TEST(ScissoredDraws, EveryOutputByteMatchesWholeTargetDraws) {
    Restore restore;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.why);
        // A new host for each case, so that a setting such as the half size or a texture does not
        // carry over to the next one.
        ModuleHost m;
        m.Layer(Layer(c.alpha, c.w, c.h, 8));
        if (c.texture) m.Texture(Square(c.w, c.h, 0, 0, c.w, c.h, 1.f));
        if (c.half) m.host.settings.downsampleX = m.host.settings.downsampleY = PF_RationalScale{1, 2};
        m.Set(c.set);

        // Both frames come from one host with the same settings, so the switch is what differs
        // between them. It must be set before the Frame call, because a frame reads it at its
        // start.
        FullDraws(false);
        const FrameResult bounded = m.Frame(c.depth);
        FullDraws(true);
        const FrameResult whole = m.Frame(c.depth);
        FullDraws(false);

        ASSERT_EQ(bounded.renderErr, PF_Err_NONE);
        ASSERT_EQ(whole.renderErr, PF_Err_NONE);
        // Two empty images would compare as equal without a single byte read.
        ASSERT_FALSE(bounded.output.Empty());
        EXPECT_TRUE(SameBytes(bounded.output, whole.output));
        // Two frames that both drew nothing would match as well, so a layer with alpha must leave
        // some in the output. Checking one of the two is enough once their bytes agree.
        if (c.alpha != Alpha::None) {
            EXPECT_TRUE(AnyCoverage(whole.output));
        }
    }
}

// The switch really draws whole targets, so that the test above compares two ways of drawing:
// a layer whose alpha lies well inside it gives the Normal and Radial passes bounded boxes,
// and with the switch set no draw of theirs touches the scissor box left on the context.
TEST(ScissoredDraws, TheSwitchDrawsEveryTargetWhole) {
    Restore restore;
    Host host;
    HostImage layer = Square(40, 30, 14, 10, 24, 18);
    HostImage output(80, 60, 8);
    const GLint untouched[4] = {1, 2, 0, 0};  // no bounded draw sets an empty box
    // Popup item numbers that double as the render's shadow type: 1 takes the Normal planner and
    // pass, 3 the Radial ones.
    for (A_long type : {1, 3}) {
        for (bool whole : {false, true}) {
            SCOPED_TRACE(testing::Message() << (type == 1 ? "Normal" : "Radial") << (whole ? ", switch set" : ""));
            ParamSnapshot params = plan_snapshot::Defaults();
            plan_snapshot::SetPopup(params, kShadowType, type);
            plan_snapshot::SetSlider(params, kSamples, 3);
            plan_snapshot::SetSlider(params, kSoftness, 4);
            plan_snapshot::SetSlider(params, kDistance, 20);
            FullDraws(whole);
            // The scissor box is state of the GL context, so setting the marker box, running the
            // pass and reading the box back all happen inside this one call.
            gltest::OnResourcedRenderThread([&] {
                PF_InData in = host.MakeInData();
                HostSuiteSet suites(&in);
                // The record is given bare pointers to in and suites, so both are declared before
                // it and outlive it.
                RenderState rs;
                shadowmodel::StartRenderState(rs, &in, &suites, &layer.World(), &output.World(), type, 8);
                // The passes draw from the plan, so it must be complete first. A failed ASSERT
                // here leaves the lambda alone; the loops outside it go on.
                ASSERT_EQ(type == 1 ? BuildShadowPlan(rs, suites, params)
                                    : BuildRadialPlan(rs, &in, rs.inputWorld, rs.outputWorld, params, &rs.preRender),
                          PF_Err_NONE);
                // Set after planning and just before the pass, so that a changed box can be put
                // down to the pass itself.
                glScissor(untouched[0], untouched[1], untouched[2], untouched[3]);
                EXPECT_EQ(CommandGuard([&] {
                              return type == 1 ? RenderNormalShadow(rs, suites, &in, nullptr)
                                               : RenderRadialShadow(rs, suites, &in, nullptr);
                          }),
                          PF_Err_NONE);
                GLint box[4] = {};
                glGetIntegerv(GL_SCISSOR_BOX, box);
                // GL keeps the scissor box when the scissor test is disabled, so the last bounded
                // draw's box can still be read here. Without the switch it must differ from the
                // marker; with the switch it must still be 1, 2, 0, 0.
                EXPECT_EQ(std::equal(box, box + 4, untouched), whole)
                    << "last scissor " << box[0] << "," << box[1] << " " << box[2] << " x " << box[3];
                // Left enabled, the test would clip later draws and clears on this context,
                // whichever way the pass drew.
                EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
            });
            EXPECT_TRUE(AnyCoverage(output));
        }
    }
}

namespace {

// The texels a target pixel's fragment reads along one axis: every tap within the reach,
// each through bilinear filtering (the texel under the coordinate and the next), wrapped by
// mirroring or dropped at a clamp-to-border edge. None when a placed quad misses the pixel.
std::vector<int> TexelsRead(int pixel, const DrawBox::Axis &a) {
    // Fragments are evaluated at pixel centres. A quad covers the half-open span from first to
    // last, so a centre exactly on last is not drawn.
    const double centre = pixel + 0.5;
    if (a.quadOnly && (centre < a.first || centre >= a.last)) return {};
    // The centre's position in texels. With first 0, last 60 and 48 texels, pixel 30 gives 30.5 x
    // 48 / 60 = 24.4.
    const double s = (centre - a.first) * a.texels / (a.last - a.first);
    std::vector<int> read;
    // Texel centres lie at halves, hence the - 0.5; the + 1 adds the second texel of the bilinear
    // pair. For s = 24.4 and a reach of 2 this runs from 21 to 26. Texels between two taps count
    // as read even if no tap lands on them, so the list may be larger than the true set.
    for (int i = int(std::floor(s - a.reach - 0.5)); i <= int(std::floor(s + a.reach - 0.5)) + 1; ++i) {
        int t = i;
        if (a.mirrored) {
            // The pattern repeats after 2n texels, and adding 2n keeps the remainder of a negative
            // t from being negative. With n = 60, t = -1 gives m = 119 and so texel 0, and t = 60
            // gives texel 59.
            const int n = a.texels, m = ((t % (2 * n)) + 2 * n) % (2 * n);
            t = m < n ? m : 2 * n - 1 - m;
        } else if (t < 0 || t >= a.texels) {
            continue;
        }
        // Mirroring can add the same texel twice; the caller asks just whether one lies in the
        // content.
        read.push_back(t);
    }
    return read;
}

}  // namespace

// The check runs one way: a pixel outside the box must not read content, while a box larger than
// necessary still passes as long as it is narrower than the target.
TEST(ScissoredDraws, NoPixelOutsideABoxReadsTheContent) {
    enum Expect { Bounded, Nothing, WholeTarget };
    struct AxisCase {
        const char *why;
        // The content is the half-open run of source texels from c0 up to, but not including, c1.
        int target, c0, c1;
        DrawBox::Axis axis;
        Expect expect;
    };
    const AxisCase cases[] = {
        {"a blur scaled past a clamped source", 60, 20, 24, DrawBox::FullTarget(60, 1.25, 48, 7, 1.0 / 48, false), Bounded},
        {"content on the near edge of a mirrored blur", 60, 0, 3, DrawBox::FullTarget(60, 1.0, 60, 5, 2.0 / 60, true), Bounded},
        {"content on the far edge of a mirrored blur", 60, 57, 60, DrawBox::FullTarget(60, 1.0, 60, 10, 1.0 / 60, true), Bounded},
        {"a mirrored texture read at its own span from a smaller one", 70, 10, 30,
         DrawBox::FullTarget(70, 1.0, 48, 3, 2.0 / 70, true), Bounded},
        {"a placed quad cut by the target's edge", 100, 0, 5, DrawBox::PlacedQuad(-1.3, 0.9, 100, 50, true), Bounded},
        {"a placed quad beyond the target", 100, 0, 50, DrawBox::PlacedQuad(1.5, 2.5, 100, 50, true), Nothing},
        {"a mirrored read beyond its span folds content back: no box", 60, 20, 24,
         DrawBox::FullTarget(60, 1.5, 60, 2, 1.0 / 60, true), WholeTarget},
    };
    // The vertical axis shrinks to one texel over one pixel, so the horizontal axis alone decides
    // the box.
    const DrawBox::Axis row{0, 1, 1};
    for (const AxisCase &c : cases) {
        SCOPED_TRACE(c.why);
        const DrawBox box = DrawBox::Content(PF_LRect{c.c0, 0, c.c1, 1}).Through(c.axis, row, c.target, 1);
        ASSERT_EQ(box.IsWhole(), c.expect == WholeTarget);
        // A whole-target box leaves no pixel outside it to check.
        if (box.IsWhole()) continue;
        EXPECT_EQ(box.IsEmpty(), c.expect == Nothing);
        // A box as wide as the target would leave the loop below nothing to test.
        if (c.expect == Bounded) {
            EXPECT_LT(box.Rect().right - box.Rect().left, c.target);
        }
        for (int x = 0; x < c.target; ++x) {
            // Pixels inside the box are skipped. When the box is expected to be empty, the loop
            // shows that the target's pixels miss the content.
            if (x >= box.Rect().left && x < box.Rect().right) continue;
            for (int t : TexelsRead(x, c.axis)) EXPECT_FALSE(t >= c.c0 && t < c.c1) << "pixel " << x << " reads " << t;
        }
    }
}
