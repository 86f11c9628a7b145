/*
 * Builds affine transforms by appending one matrix at a time to the caller's m. The Translate,
 * Scale, Skew and Rotate helpers each form a matrix and pass it to MultiplyMatrix3, which rewrites
 * m in place, so the order of calls is the order in which a point meets the transforms.
 */
#include "Matrix3.h"

#include "HostSuiteSet.h"

void MultiplyMatrix3(const Matrix3 &a, Matrix3 &b) {
    const Matrix3 lhs = b;
    const Matrix3 rhs = a;  // copies first: a and b may be the same matrix
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            b.mat[r][c] = lhs.mat[r][0] * rhs.mat[0][c] + lhs.mat[r][1] * rhs.mat[1][c] +
                          lhs.mat[r][2] * rhs.mat[2][c];
        }
    }
}

PF_Err IdentityMatrix3(Matrix3 &m) {
    m = kIdentityMatrix3;
    return PF_Err_NONE;
}

PF_Err TranslateMatrix3(Matrix3 &m, PF_FpLong tx, PF_FpLong ty) {
    MultiplyMatrix3(TranslationMatrix3(tx, ty), m);
    return PF_Err_NONE;
}

PF_Err ScaleMatrix3(Matrix3 &m, PF_FpLong sx, PF_FpLong sy) {
    if (sx == 1.0 && sy == 1.0) return PF_Err_NONE;
    MultiplyMatrix3(ScalingMatrix3(sx, sy), m);
    return PF_Err_NONE;
}

PF_Err SkewMatrix3(Matrix3 &m, PF_FpLong a, PF_FpLong b) {
    MultiplyMatrix3(Matrix3{{{1, b, 0}, {a, 1, 0}, {0, 0, 1}}}, m);
    return PF_Err_NONE;
}

PF_Err RotateMatrix3(Matrix3 &m, PF_InData *inData, PF_FpLong degrees, PF_FpLong cx, PF_FpLong cy) {
    if (degrees == 0.0) return PF_Err_NONE;
    HostSuiteSet suites(inData);
    const PF_ANSICallbacksSuite1 *ansi = suites.Get<PF_ANSICallbacksSuite1>();
    const PF_FpLong radians = degrees * 0.017453292519943295;
    const PF_FpLong s = ansi->sin(radians);
    const PF_FpLong c = ansi->cos(radians);
    // The third row keeps the centre fixed. At 90 degrees s = 1 and c = 0, the row is (cx + cy, cy
    // - cx, 1), and the point (cx + 1, cy) goes to (cx, cy + 1).
    MultiplyMatrix3(
        Matrix3{{{c, s, 0}, {-s, c, 0}, {(1 - c) * cx + s * cy, (1 - c) * cy - s * cx, 1}}}, m);
    return PF_Err_NONE;
}

Vector2 &ClearVector2(Vector2 &v) {
    v.x = 0;
    v.y = 0;
    return v;
}

void Matrix3Unused() {}
