// 3x3 affine matrices of 64-bit floats for row vectors: (x, y, 1) x M. A chain starts as the
// identity; each product appends a transform, so a point goes through the first one first.
#pragma once

#include "hostapi/HostAPI.h"

struct Matrix3 {
    PF_FpLong mat[3][3];  // row by row; the third row is the translation
};

constexpr Matrix3 kIdentityMatrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The transforms themselves, to be appended with MultiplyMatrix3.
constexpr Matrix3 TranslationMatrix3(PF_FpLong tx, PF_FpLong ty) {
    return Matrix3{{{1, 0, 0}, {0, 1, 0}, {tx, ty, 1}}};
}
constexpr Matrix3 ScalingMatrix3(PF_FpLong sx, PF_FpLong sy) {
    return Matrix3{{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}};
}

// B := B x A (A appended to the chain B). A is read in full first, so A and B may alias.
void MultiplyMatrix3(const Matrix3 &a, Matrix3 &b);

PF_Err IdentityMatrix3(Matrix3 &m);
// Appends a translation, even a zero one.
PF_Err TranslateMatrix3(Matrix3 &m, PF_FpLong tx, PF_FpLong ty);
// Appends a scale about (0, 0); a scale of exactly (1, 1) leaves m untouched.
PF_Err ScaleMatrix3(Matrix3 &m, PF_FpLong sx, PF_FpLong sy);
// Appends x' = x + a*y, y' = b*x + y.
PF_Err SkewMatrix3(Matrix3 &m, PF_FpLong a, PF_FpLong b);
// Appends a rotation about (cx, cy); sin and cos come from the host's ANSI suite. An angle of
// exactly 0 touches nothing and asks the host for nothing. A refused suite raises 516.
PF_Err RotateMatrix3(Matrix3 &m, PF_InData *inData, PF_FpLong degrees, PF_FpLong cx, PF_FpLong cy);

// Kept with the matrix helpers; nothing calls them.
struct Vector2 {
    PF_FpLong x;
    PF_FpLong y;
};
Vector2 &ClearVector2(Vector2 &v);
void Matrix3Unused();
