// 4x4 matrices in OpenGL element order (element 4c + r is row r, column c; translation in 12..14),
// the same order the physics layer uses for body matrices.
#pragma once

#include "GlobalUnits/math3d.h"

struct TMatrix4 {
  float m[16] = {};
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
};

void MatrixIdentity(TMatrix4& m);
void SetTranslation(TMatrix4& m, const TVector3& v);
// Writes the nine rotation elements from Euler angles in degrees; the rest is untouched.
void RotationFromEuler(TMatrix4& m, const TVector3& anglesDegrees);
// Rotation part applied to v, no translation.
void RotateVector(const TMatrix4& m, TVector3& v);
// Rotation about x by an angle in radians.
void RotationX(TMatrix4& m, float radians);
float Determinant3(float a1, float a2, float a3, float a4, float a5, float a6, float a7, float a8, float a9);
float Determinant4(const TMatrix4& m);
void Adjugate(TMatrix4& m);
void ScaleMatrix(TMatrix4& m, float s);
// Inverse in place; a matrix with |determinant| < 0.0001 becomes the identity.
void InvertMatrix(TMatrix4& m);
