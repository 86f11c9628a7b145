// The exponential easing curves: their exact ends and the values that planners truncate.
#include <gtest/gtest.h>

#include "Easing.h"

namespace {

// The arguments are passed as t, b, c, d: as t runs from 0 to d, the curve runs from b to b + c.
struct EaseCase {
    const char *why;
    double (*fn)(double, double, double, double);
    double t, b, c, d;
    double expected;  // compared exactly
};

// The inner values are powers of two, so exact comparison is fair. In at 1 of 2 is 2^(10 * (0.5 -
// 1)) = 2^-5 = 0.03125; in-out at 1 of 4 is half of 2^-5 = 0.015625, and at 3 of 4 it is 1 -
// 0.015625.
const EaseCase kCases[] = {
    {"in: t = 0 is b exactly, not b + c/1024", &EaseInExpo, 0, 3, 5, 8, 3},
    {"in: -0 counts as 0", &EaseInExpo, -0.0, 3, 5, 8, 3},
    {"in: t = d is b + c", &EaseInExpo, 8, 3, 5, 8, 8},
    {"in: halfway down the curve", &EaseInExpo, 1, 0, 1, 2, 0.03125},
    {"in-out: t = 0 is b exactly", &EaseInOutExpo, 0, 3, 5, 8, 3},
    {"in-out: t = d is b + c exactly", &EaseInOutExpo, 8, 3, 5, 8, 8},
    {"in-out: midpoint takes the second half", &EaseInOutExpo, 4, 3, 5, 8, 5.5},
    {"in-out: first half", &EaseInOutExpo, 1, 0, 1, 4, 0.015625},
    {"in-out: second half", &EaseInOutExpo, 3, 0, 1, 4, 0.984375},
    {"in-out: negative change falls", &EaseInOutExpo, 3, 1, -1, 4, 0.015625},
};

}  // namespace

TEST(Easing, CurveValues) {
    for (const EaseCase &c : kCases) {
        EXPECT_EQ(c.fn(c.t, c.b, c.c, c.d), c.expected) << c.why;
    }
}

TEST(Easing, NotClampedOutsideTheRamp) {
    // At 12 of 8 the in curve gives 2^5 = 32, while in-out only creeps towards 1 (1 - 2^-21). At
    // -4 of 8 the in curve gives 2^-15.
    EXPECT_GT(EaseInExpo(12, 0, 1, 8), 1.0);
    EXPECT_LT(EaseInOutExpo(12, 0, 1, 8), 1.0);
    EXPECT_GT(EaseInOutExpo(12, 0, 1, 8), 0.99);
    EXPECT_GT(EaseInExpo(-4, 0, 1, 8), 0.0);
    EXPECT_LT(EaseInExpo(-4, 0, 1, 8), 1.0 / 1024);
}

TEST(Easing, InOutRisesMonotonicallyOverTheRamp) {
    double last = EaseInOutExpo(0, 0, 1, 36);
    for (int t = 1; t <= 36; ++t) {
        const double v = EaseInOutExpo(t, 0, 1, 36);
        EXPECT_GT(v, last) << t;
        last = v;
    }
}
