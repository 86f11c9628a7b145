// A whole Radial frame: the render hands the pre-render's block to the plan, so the shadow is
// zoomed about the "Origin" where it lies in the enlarged output.
#include <gtest/gtest.h>

#include "RenderFixture.h"

using namespace renderfixture;

// A square centred on the origin zooms and blurs symmetrically about it: the shadow's
// alpha-weighted centre is the origin's place in the output, however far each sample zooms.
TEST(RadialFrame, TheShadowStaysCentredOnTheOrigin) {
    ModuleHost m;
    m.Layer(Square(40, 40, 10, 10, 30, 30));
    m.Set({"Shadow Type=Radial", "Origin=20,20", "Style/Distance=100", "Style/Softness=4", "Samples=4",
           "Resolution=Extreme", "Source Opacity=0"});
    const FrameResult frame = m.Frame();
    ASSERT_EQ(frame.renderErr, PF_Err_NONE);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < frame.output.Height(); ++y)
        for (int x = 0; x < frame.output.Width(); ++x) {
            const double a = frame.output.Get(x, y).alpha;
            sum += a, sx += a * (x + 0.5), sy += a * (y + 0.5);
        }
    ASSERT_GT(sum, 0);
    EXPECT_NEAR(sx / sum, 20.0 - frame.outputRect.left, 0.5);
    EXPECT_NEAR(sy / sum, 20.0 - frame.outputRect.top, 0.5);
}
