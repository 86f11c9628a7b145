// The 2D affine chain: order of appended transforms, aliasing, and the helpers' skip rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Matrix3.h"
#include "host/Host.h"

namespace {

// Checks the affine helpers by applying them in place to a matrix and reading its entries. Points
// are row vectors: x' is x*mat[0][0] + y*mat[1][0] + mat[2][0], so translation sits in row 2 and
// an appended transform acts after those already there. The rotation tests also need a Host, since
// RotateMatrix3 reaches the ANSI suite through the PF_InData, and they inject faults to see when
// that happens.
Matrix3 Identity() {
    Matrix3 m;
    IdentityMatrix3(m);
    return m;
}

// Comparing bytes tells -0.0 from +0.0, which == on doubles would not.
bool SameBits(const Matrix3 &a, const Matrix3 &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A sample matrix with no zero or one entries, so that mixing old and new values shows.
Matrix3 Sample() { return Matrix3{{{1.5, -2.25, 0}, {0.75, 3.5, 0}, {-4.125, 5.0625, 1}}}; }

}  // namespace

TEST(Matrix3, AppendedTransformsActInOrder) {
    Matrix3 m = Identity();
    TranslateMatrix3(m, 1, 2);
    ScaleMatrix3(m, 2, 2);
    EXPECT_EQ(m.mat[2][0], 2.0);
    EXPECT_EQ(m.mat[2][1], 4.0);

    m = Identity();
    ScaleMatrix3(m, 2, 2);
    TranslateMatrix3(m, 1, 2);
    EXPECT_EQ(m.mat[2][0], 1.0);
    EXPECT_EQ(m.mat[2][1], 2.0);
}

TEST(Matrix3, MultiplyingAMatrixByItselfGivesItsSquare) {
    const Matrix3 original = Sample();
    Matrix3 expected{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            expected.mat[r][c] = original.mat[r][0] * original.mat[0][c] +
                                 original.mat[r][1] * original.mat[1][c] +
                                 original.mat[r][2] * original.mat[2][c];
    // Both operands are the destination, so an entry overwritten before its last read would
    // corrupt later sums. The sample's values are short binary fractions, so the products are
    // exact and a bitwise comparison is fair.
    Matrix3 m = original;
    MultiplyMatrix3(m, m);
    EXPECT_TRUE(SameBits(m, expected));
}

TEST(Matrix3, TranslateAlwaysAppendsScaleSkipsExactlyOne) {
    // A product turns the -0.0 into +0.0, so it shows whether anything was appended.
    Matrix3 signedZero = Sample();
    signedZero.mat[0][2] = -0.0;

    Matrix3 m = signedZero;
    TranslateMatrix3(m, 0, 0);
    // The entry becomes 1.5*0 + -2.25*0 + -0.0*1, which sums to +0.0.
    EXPECT_FALSE(std::signbit(m.mat[0][2]));
    EXPECT_EQ(m.mat[2][0], Sample().mat[2][0]);

    m = signedZero;
    ScaleMatrix3(m, 1, 1);
    EXPECT_TRUE(SameBits(m, signedZero));
    m = Sample();
    // One factor other than 1 is enough to append: column 1 is scaled and column 0 stays.
    ScaleMatrix3(m, 1, 1.5);
    EXPECT_EQ(m.mat[0][1], -2.25 * 1.5);
    EXPECT_EQ(m.mat[0][0], 1.5);
}

TEST(Matrix3, SkewMovesXByYAndYByX) {
    Matrix3 m = Identity();
    SkewMatrix3(m, 0.5, 0.25);
    // (4, 8) -> (4 + 0.5*8, 0.25*4 + 8)
    EXPECT_DOUBLE_EQ(4 * m.mat[0][0] + 8 * m.mat[1][0] + m.mat[2][0], 8.0);
    EXPECT_DOUBLE_EQ(4 * m.mat[0][1] + 8 * m.mat[1][1] + m.mat[2][1], 9.0);
}

TEST(Matrix3, RotateByZeroTouchesNothingAndAsksForNoSuite) {
    Host host;
    PF_InData in = host.MakeInData();
    // Refused, so an acquisition would raise.
    host.Fault().Fail(SuiteRegistry::FaultName(kPFANSISuite), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // -0.0 compares equal to 0.0, so both must take the skip, even with a centre away from the
    // origin.
    for (double degrees : {0.0, -0.0}) {
        Matrix3 m = Sample();
        EXPECT_EQ(RotateMatrix3(m, &in, degrees, 3, 4), PF_Err_NONE);
        EXPECT_TRUE(SameBits(m, Sample()));
    }
    EXPECT_EQ(host.Fault().Calls(SuiteRegistry::FaultName(kPFANSISuite)), 0);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST(Matrix3, RotateBy360IsAppended) {
    Host host;
    PF_InData in = host.MakeInData();
    Matrix3 m = Identity();
    EXPECT_EQ(RotateMatrix3(m, &in, 360, 0, 0), PF_Err_NONE);
    EXPECT_NE(m.mat[0][1], 0.0);  // sin(2 pi) in 64 bits is about -2.4e-16
    EXPECT_NEAR(m.mat[0][1], -2.4e-16, 1e-17);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST(Matrix3, RotateTurnsTheXAxisTowardsY) {
    Host host;
    PF_InData in = host.MakeInData();
    Matrix3 m = Identity();
    // (20, 0) lies 10 to the right of the centre (10, 0), so a quarter turn takes it to (10, 10).
    RotateMatrix3(m, &in, 90, 10, 0);
    const double x = 20 * m.mat[0][0] + 0 * m.mat[1][0] + m.mat[2][0];
    const double y = 20 * m.mat[0][1] + 0 * m.mat[1][1] + m.mat[2][1];
    EXPECT_NEAR(x, 10, 1e-12);
    EXPECT_NEAR(y, 10, 1e-12);
    EXPECT_TRUE(host.Leaks().empty());
}

TEST(Matrix3, RotateRaises516WhenTheAnsiSuiteIsRefused) {
    Host host;
    PF_InData in = host.MakeInData();
    host.Fault().Fail(SuiteRegistry::FaultName(kPFANSISuite), PF_Err_INTERNAL_STRUCT_DAMAGED);
    Matrix3 m = Sample();
    try {
        RotateMatrix3(m, &in, 45, 0, 0);
        ADD_FAILURE() << "no exception";
    } catch (PF_Err err) {
        // The suite's own error is replaced by 516, and the matrix is still untouched at that
        // point.
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    EXPECT_TRUE(SameBits(m, Sample()));
    EXPECT_TRUE(host.Leaks().empty());
}

TEST(Matrix3, ClearVector2ZeroesBothFields) {
    Vector2 v{3, -4};
    Vector2 &r = ClearVector2(v);
    EXPECT_EQ(&r, &v);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 0.0);
}
