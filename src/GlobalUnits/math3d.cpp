// Vectors and angles: intermediate arithmetic in double, every stored component a 32-bit float.
#include "GlobalUnits/math3d.h"

#include <cmath>

TVector3 MakeVector(float x, float y, float z) { return {x, y, z}; }

TVector4 MakeVector4(float a, float b, float c, float d) { return {a, b, c, d}; }

// Multiplies by pi/180 in double and rounds once, so 180 gives pi rounded to float.
float DegreesToRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295769);
}

// A zero vector is left unchanged and 0 is returned. The length is rounded to float before the
// division, so the components are divided by that float value.
float NormalizeInPlace(TVector3& v) {
  const double x = v.x, y = v.y, z = v.z;
  const float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
  if (length > 0) {
    v.x = static_cast<float>(x / length);
    v.y = static_cast<float>(y / length);
    v.z = static_cast<float>(z / length);
  }
  return length;
}

// Works on a copy, so out may be the same object as v.
void Normalized(const TVector3& v, TVector3& out) {
  TVector3 copy = v;
  NormalizeInPlace(copy);
  out = copy;
}

// The input is copied first, here as in Add, Subtract and Midpoint, so out may be the same object
// as an input.
void Scale(const TVector3& v, float s, TVector3& out) {
  const TVector3 a = v;
  out.x = a.x * s;
  out.y = a.y * s;
  out.z = a.z * s;
}

void Add(const TVector3& a, const TVector3& b, TVector3& out) {
  const TVector3 p = a, q = b;
  out = {p.x + q.x, p.y + q.y, p.z + q.z};
}

void Subtract(const TVector3& a, const TVector3& b, TVector3& out) {
  const TVector3 p = a, q = b;
  out = {p.x - q.x, p.y - q.y, p.z - q.z};
}

// Products and the sum are formed in double, with one rounding to float.
float Dot(const TVector3& a, const TVector3& b) {
  return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                            static_cast<double>(a.z) * b.z);
}

// Example: (1, 0, 0) crossed with (0, 1, 0) gives (0, 0, 1).
void Cross(const TVector3& a, const TVector3& b, TVector3& out) {
  const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  out.x = static_cast<float>(ay * bz - az * by);
  out.y = static_cast<float>(az * bx - ax * bz);
  out.z = static_cast<float>(ax * by - ay * bx);
}

// Adds half the difference to b: a.x = 4 and b.x = 2 give (4 - 2) / 2 + 2 = 3.
void Midpoint(const TVector3& a, const TVector3& b, TVector3& out) {
  const TVector3 p = a, q = b;
  out.x = (p.x - q.x) / 2 + q.x;
  out.y = (p.y - q.y) / 2 + q.y;
  out.z = (p.z - q.z) / 2 + q.z;
}

void DivideByScalar(const TVector3& v, float s, TVector3& out) {
  const TVector3 a = v;
  out = {};
  if (s != 0) out = {a.x / s, a.y / s, a.z / s};
}
