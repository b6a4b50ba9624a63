// Vector and matrix math: normalisation, aliasing, Euler rotation, inversion.
#include <gtest/gtest.h>

#include <cmath>

#include "GlobalUnits/glMatrixHelper.h"
#include "GlobalUnits/math3d.h"

namespace {

// Absolute tolerance for single-precision results near unit size; checks with large translations
// or chained products pass a looser tolerance of their own, and exact-zero checks pass 0.
constexpr float kTol = 1e-5f;

// Compares each component separately, so a failure names the axis; a tolerance of 0 turns this
// into an exact match.
void ExpectVector(const TVector3& v, float x, float y, float z, float tol = kTol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Plain 4x4 product in element order (column-major), a * b.
TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b) {
  TMatrix4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      // Element (row r, column c) sits at index 4*c + r, so a[4k+r] runs along row r of a and
      // b[4c+k] down column c of b; summing in double keeps rounding from the product out of the
      // identity checks below.
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a[4 * k + r]) * b[4 * c + k];
      out[4 * c + r] = static_cast<float>(sum);
    }
  return out;
}

// Starts from identity because RotationFromEuler writes only the nine rotation elements (the
// sentinel test below shows this), so the fourth row and column come from the identity;
// SetTranslation then fills elements 12 to 14.
TMatrix4 Rigid(const TVector3& anglesDegrees, const TVector3& translation) {
  TMatrix4 m;
  MatrixIdentity(m);
  RotationFromEuler(m, anglesDegrees);
  SetTranslation(m, translation);
  return m;
}

// Only the three diagonal elements of the rotation block are scaled and element 15 stays 1, so the
// determinant is s cubed: 0.05 gives 0.000125.
TMatrix4 UniformScale(float s) {
  TMatrix4 m;
  MatrixIdentity(m);
  m[0] = m[5] = m[10] = s;
  return m;
}

void ExpectIdentity(const TMatrix4& m, float tol) {
  // In a flat 4x4 the diagonal is indices 0, 5, 10 and 15, exactly the values of i in 0..15 with i
  // % 5 == 0.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0f : 0.0f, tol) << "element " << i;
}

TEST(Math3d, NormalizeAndScalarEdgeCases) {
  TVector3 v{3, 0, 4};
  EXPECT_FLOAT_EQ(NormalizeInPlace(v), 5);
  ExpectVector(v, 0.6f, 0, 0.8f);

  TVector3 zero{};
  // A zero vector reports length 0 and stays all zero instead of being divided by its length.
  EXPECT_EQ(NormalizeInPlace(zero), 0);
  ExpectVector(zero, 0, 0, 0, 0);

  // Prefilled with 9s so the check shows that Normalized overwrites the output with zeros for a
  // zero input.
  TVector3 out{9, 9, 9};
  Normalized(TVector3{}, out);
  ExpectVector(out, 0, 0, 0, 0);

  // Dividing by zero yields the zero vector, not infinities.
  DivideByScalar({1, 2, 3}, 0, out);
  ExpectVector(out, 0, 0, 0, 0);
  DivideByScalar({1, 2, 3}, 2, out);
  ExpectVector(out, 0.5f, 1, 1.5f);

  Midpoint({2, 0, 0}, {0, 0, 0}, out);
  ExpectVector(out, 1, 0, 0);
  // Per component: (-4 + 2) / 2 = -1, (6 + 2) / 2 = 4, (1 + 2) / 2 = 1.5.
  Midpoint({-4, 6, 1}, {2, 2, 2}, out);
  ExpectVector(out, -1, 4, 1.5f);

  Cross({1, 0, 0}, {0, 1, 0}, out);
  ExpectVector(out, 0, 0, 1);
  // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
  EXPECT_FLOAT_EQ(Dot({1, 2, 3}, {4, -5, 6}), 12);
  EXPECT_NEAR(DegreesToRadians(180), 3.14159265f, 1e-6f);
}

TEST(Math3d, OutputMayAliasAnInput) {
  TVector3 a{1, 2, 3};
  // Every call below passes the same vector as an input and as the output, so each function must
  // read all its input components before writing any.
  Add(a, {10, 20, 30}, a);
  ExpectVector(a, 11, 22, 33);
  Subtract({0, 0, 0}, a, a);
  ExpectVector(a, -11, -22, -33);
  // (-11, -22, -33) times -2 gives (22, 44, 66).
  Scale(a, -2, a);
  ExpectVector(a, 22, 44, 66);
  Midpoint(a, {0, 0, 0}, a);
  ExpectVector(a, 11, 22, 33);
  Normalized(a, a);
  EXPECT_NEAR(std::sqrt(Dot(a, a)), 1.0f, kTol);
}

TEST(MatrixHelper, EulerMatchesRzRyRxAndKeepsTheRest) {
  struct Case {
    TVector3 angles;
  };
  // Single-axis turns first, then mixed ones including negative angles and one past 180 degrees.
  const Case cases[] = {{{0, 90, 0}}, {{30, 0, 0}}, {{0, 0, -45}}, {{30, 45, 60}}, {{-120, 10, 200}}};
  for (const Case& c : cases) {
    TMatrix4 m;
    for (int i = 0; i < 16; ++i) m[i] = 100.0f + i;  // sentinels for the untouched elements
    RotationFromEuler(m, c.angles);

    // Rz Ry Rx as row-major arrays, computed independently.
    const double ax = c.angles.x * M_PI / 180, ay = c.angles.y * M_PI / 180, az = c.angles.z * M_PI / 180;
    const double rx[3][3] = {{1, 0, 0}, {0, cos(ax), -sin(ax)}, {0, sin(ax), cos(ax)}};
    const double ry[3][3] = {{cos(ay), 0, sin(ay)}, {0, 1, 0}, {-sin(ay), 0, cos(ay)}};
    const double rz[3][3] = {{cos(az), -sin(az), 0}, {sin(az), cos(az), 0}, {0, 0, 1}};
    double ryx[3][3] = {}, rzyx[3][3] = {};
    // ryx = Ry * Rx, then rzyx = Rz * ryx, so on column vectors the x turn is applied first and
    // the z turn last.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) ryx[i][j] += ry[i][k] * rx[k][j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) rzyx[i][j] += rz[i][k] * ryx[k][j];

    // Element 4r + c holds row r of the row-major product.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col)
        EXPECT_NEAR(m[4 * r + col], rzyx[r][col], 1e-6) << "angles " << c.angles.x << "," << c.angles.y << ","
                                                        << c.angles.z << " element " << 4 * r + col;
    // These seven elements lie outside the rotation block; each keeping its sentinel shows
    // RotationFromEuler leaves them alone.
    for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m[i], 100.0f + i) << "element " << i;
  }

  // With y = 90, Ry has sin 90 = 1 at row 0 column 2 and -1 at row 2 column 0, which land at
  // elements 2 and 8, while cos 90 = 0 lands at element 10.
  TMatrix4 m = Rigid({0, 90, 0}, {5, 6, 7});
  EXPECT_NEAR(m[8], -1, kTol);
  EXPECT_NEAR(m[2], 1, kTol);
  EXPECT_NEAR(m[10], 0, kTol);
  EXPECT_EQ(m[12], 5);
  EXPECT_EQ(m[13], 6);
  EXPECT_EQ(m[14], 7);
}

TEST(MatrixHelper, RotationXAndRotateVector) {
  struct Case {
    float radians;
    TVector3 in, expected;
  };
  const float half = static_cast<float>(M_PI / 2);
  // A quarter turn sends y to -z and z to +y and leaves x as it is; a half turn negates y and z; a
  // zero turn changes nothing.
  const Case cases[] = {
      {half, {0, 1, 0}, {0, 0, -1}}, {half, {0, 0, 1}, {0, 1, 0}},
      {half, {3, 0, 0}, {3, 0, 0}},  {static_cast<float>(M_PI), {0, 2, 5}, {0, -2, -5}},
      {0, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    TMatrix4 m;
    RotationX(m, c.radians);
    EXPECT_EQ(m[12], 0);
    // Element 15 reads 1 and element 12 reads 0 after the call, so RotationX yields a whole
    // homogeneous matrix with no translation.
    EXPECT_EQ(m[15], 1);
    TVector3 v = c.in;
    RotateVector(m, v);
    ExpectVector(v, c.expected.x, c.expected.y, c.expected.z);
  }

  // RotateVector ignores the translation.
  TMatrix4 m = Rigid({0, 0, 90}, {100, 200, 300});
  TVector3 v{1, 0, 0};
  // The translation of 100, 200, 300 does not appear in the result, so RotateVector uses only the
  // rotation block.
  RotateVector(m, v);
  ExpectVector(v, 0, -1, 0);
}

TEST(MatrixHelper, InvertRigidTransforms) {
  struct Case {
    TVector3 angles, translation;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},         {{0, 90, 0}, {1, 2, 3}},
      {{30, 45, 60}, {-50, 12, 900}}, {{-170, 5, 33}, {1000, -2000, 40}},
      {{0, -90, 0}, {0, -20, -100}},
  };
  for (const Case& c : cases) {
    const TMatrix4 m = Rigid(c.angles, c.translation);
    TMatrix4 inverse = m;
    InvertMatrix(inverse);
    // A rigid inverse is the transposed rotation with the translation -R^T t.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) EXPECT_NEAR(inverse[4 * col + r], m[4 * r + col], 1e-5f);
    // The expected translation of the inverse is minus the original translation turned by the
    // inverse's own rotation, R^T applied to -t.
    TVector3 back{-c.translation.x, -c.translation.y, -c.translation.z};
    RotateVector(inverse, back);
    // Float rounding grows with the size of the translation, and the components here reach 2000,
    // so 0.003 is allowed rather than kTol.
    const float tol = 1e-6f * 3000;
    EXPECT_NEAR(inverse[12], back.x, tol);
    EXPECT_NEAR(inverse[13], back.y, tol);
    EXPECT_NEAR(inverse[14], back.z, tol);
    EXPECT_NEAR(inverse[3], 0, kTol);
    EXPECT_NEAR(inverse[15], 1, kTol);
    ExpectIdentity(Multiply(m, inverse), 1e-3f);
  }
}

TEST(MatrixHelper, InvertNearSingularGivesIdentity) {
  struct Case {
    TMatrix4 m;
    bool singular;
  };
  TMatrix4 zero;
  TMatrix4 flat = UniformScale(1);
  flat[10] = 0;  // squashed onto a plane
  // The cases bracket the singularity limit: a determinant of 0.000091 is still refused, while
  // 0.000125 is inverted.
  const Case cases[] = {
      {UniformScale(0.04f), true},   // determinant 0.000064
      {UniformScale(0.045f), true},  // 0.000091, still below the limit
      {UniformScale(0.05f), false},  // 0.000125: inverted
      {zero, true},
      {flat, true},
      {UniformScale(2), false},
  };
  for (const Case& c : cases) {
    TMatrix4 m = c.m;
    InvertMatrix(m);
    if (c.singular) {
      // Refused matrices come back as an exact identity, checked with zero tolerance.
      ExpectIdentity(m, 0);
    } else {
      // For a uniform scale the inverse diagonal is 1/s, for example 0.05 gives 20 and 2 gives
      // 0.5.
      EXPECT_NEAR(m[0], 1 / c.m[0], 1e-3f);
      ExpectIdentity(Multiply(c.m, m), 1e-4f);
    }
  }
}

TEST(MatrixHelper, DeterminantAndAdjugate) {
  TMatrix4 m;
  // Elements 3, 7 and 11 are 0 and element 15 is 1, so the fourth row is (0, 0, 0, 1) and the 4x4
  // determinant equals that of the upper 3x3.
  const float values[16] = {2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1};
  for (int i = 0; i < 16; ++i) m[i] = values[i];
  // Upper 3x3 (column-major) [[2,1,0],[0,3,1],[1,0,4]] has determinant 2*12 - 1*(0-1) = 25.
  EXPECT_FLOAT_EQ(Determinant4(m), 25);
  // Transposing keeps a determinant, so either reading of the nine arguments gives 1*(50 - 48) -
  // 2*(40 - 42) + 3*(32 - 35) = 2 + 4 - 9 = -3.
  EXPECT_FLOAT_EQ(Determinant3(1, 2, 3, 4, 5, 6, 7, 8, 10), -3);

  TMatrix4 adj = m;
  // M times its adjugate is det(M) times identity, so the product has 25 on all four diagonal
  // entries and 0 elsewhere.
  Adjugate(adj);
  const TMatrix4 product = Multiply(m, adj);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 25.0f : 0.0f, 1e-4f) << i;
}

}  // namespace
