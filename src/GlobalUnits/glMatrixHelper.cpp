// 4x4 matrices in OpenGL element order: identity, Euler rotation, determinant and inverse.
#include "GlobalUnits/glMatrixHelper.h"

#include <cmath>

namespace {

// Element of row r, column c.
float At(const TMatrix4& m, int r, int c) { return m[4 * c + r]; }

// Determinant of the 3x3 minor left when row `row` and column `col` are struck out, as a float.
float Minor(const TMatrix4& m, int row, int col) {
  // Gathers the nine kept elements column by column, so a[0..2] is the first kept column;
  // Determinant3 reads them as columns, which gives the same value because a determinant does not
  // change under transposing.
  float a[9];
  int k = 0;
  for (int c = 0; c < 4; ++c) {
    if (c == col) continue;
    for (int r = 0; r < 4; ++r)
      if (r != row) a[k++] = At(m, r, c);
  }
  return Determinant3(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}

}  // namespace

// Zeroes all sixteen elements first, so translation and the bottom row are cleared as well.
void MatrixIdentity(TMatrix4& m) {
  m = {};
  m[0] = m[5] = m[10] = m[15] = 1;
}

// Writes only elements 12..14; the rotation elements are left as they were.
void SetTranslation(TMatrix4& m, const TVector3& v) {
  m[12] = v.x;
  m[13] = v.y;
  m[14] = v.z;
}

// DegreesToRadians returns float, so each angle is rounded to float before cos and sin run in
// double. All angles 0 give the identity in the nine elements; y = 90 puts -1 in element 8 and
// about 0 in element 0.
void RotationFromEuler(TMatrix4& m, const TVector3& anglesDegrees) {
  const double ax = DegreesToRadians(anglesDegrees.x);
  const double ay = DegreesToRadians(anglesDegrees.y);
  const double az = DegreesToRadians(anglesDegrees.z);
  const double cx = std::cos(ax), sx = std::sin(ax);
  const double cy = std::cos(ay), sy = std::sin(ay);
  const double cz = std::cos(az), sz = std::sin(az);
  const double sxsy = static_cast<float>(sx * sy);
  const double cxsy = static_cast<float>(cx * sy);

  m[0] = static_cast<float>(cy * cz);
  m[4] = static_cast<float>(cy * sz);
  m[8] = static_cast<float>(-sy);
  m[1] = static_cast<float>(sxsy * cz - cx * sz);
  m[5] = static_cast<float>(sxsy * sz + cx * cz);
  m[9] = static_cast<float>(sx * cy);
  m[2] = static_cast<float>(cxsy * cz + sx * sz);
  m[6] = static_cast<float>(cxsy * sz - sx * cz);
  m[10] = static_cast<float>(cx * cy);
}

// Each output component is one row of the upper 3x3 times v, and all of v is read before any of it
// is written. After RotationX(pi/2), (0, 1, 0) becomes (0, 0, -1) up to rounding.
void RotateVector(const TMatrix4& m, TVector3& v) {
  const double x = v.x, y = v.y, z = v.z;
  v.x = static_cast<float>(x * m[0] + y * m[4] + z * m[8]);
  v.y = static_cast<float>(x * m[1] + y * m[5] + z * m[9]);
  v.z = static_cast<float>(x * m[2] + y * m[6] + z * m[10]);
}

// Starts from the identity, so any translation is cleared; sin goes to row 1, column 2 and -sin to
// row 2, column 1.
void RotationX(TMatrix4& m, float radians) {
  MatrixIdentity(m);
  const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
  const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
  m[5] = c;
  m[6] = -s;
  m[9] = s;
  m[10] = c;
}

// Expands along a1, a4 and a7, with every product in double and a single rounding to float at the
// end.
float Determinant3(float a1, float a2, float a3, float a4, float a5, float a6, float a7, float a8, float a9) {
  const double b1 = a1, b2 = a2, b3 = a3, b4 = a4, b5 = a5, b6 = a6, b7 = a7, b8 = a8, b9 = a9;
  return static_cast<float>(b1 * (b5 * b9 - b6 * b8) - b4 * (b2 * b9 - b3 * b8) + b7 * (b2 * b6 - b3 * b5));
}

float Determinant4(const TMatrix4& m) {
  // Cofactor expansion along elements 0..3 (the first column).
  double d = 0;
  for (int r = 0; r < 4; ++r) {
    const double term = static_cast<double>(m[r]) * Minor(m, r, 0);
    d += (r % 2 == 0) ? term : -term;
  }
  return static_cast<float>(d);
}

// Works from a copy because every cofactor needs the original elements while m is being
// overwritten.
void Adjugate(TMatrix4& m) {
  const TMatrix4 src = m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Transposed cofactor: row r, column c of the adjugate is the cofactor of (c, r).
      const float cofactor = Minor(src, c, r);
      m[4 * c + r] = ((r + c) % 2 == 0) ? cofactor : -cofactor;
    }
}

void ScaleMatrix(TMatrix4& m, float s) {
  for (float& e : m.m) e *= s;
}

// The inverse is the adjugate divided by the determinant. Example: diag(2, 2, 2, 1) has
// determinant 8 and adjugate diag(4, 4, 4, 8), so scaling by 1/8 gives diag(0.5, 0.5, 0.5, 1). A
// uniform scale of 0.04 has determinant 0.000064 and comes back as the identity instead.
void InvertMatrix(TMatrix4& m) {
  const float d = Determinant4(m);
  if (std::fabs(static_cast<double>(d)) < 0.0001) {
    MatrixIdentity(m);
    return;
  }
  Adjugate(m);
  ScaleMatrix(m, 1.0f / d);
}
