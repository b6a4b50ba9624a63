// Vectors and angles: plain value types and free functions, single-precision storage.
#pragma once

struct TVector3 {
  float x = 0, y = 0, z = 0;
};

// Player size records: (width, height, depth, eye height).
struct TVector4 {
  float x = 0, y = 0, z = 0, w = 0;
};

TVector3 MakeVector(float x, float y, float z);
TVector4 MakeVector4(float a, float b, float c, float d);
float DegreesToRadians(float degrees);
// Divides v by its length when that is above 0; returns the length.
float NormalizeInPlace(TVector3& v);
void Normalized(const TVector3& v, TVector3& out);
void Scale(const TVector3& v, float s, TVector3& out);
void Add(const TVector3& a, const TVector3& b, TVector3& out);
void Subtract(const TVector3& a, const TVector3& b, TVector3& out);
float Dot(const TVector3& a, const TVector3& b);
// out must be distinct from a and b.
void Cross(const TVector3& a, const TVector3& b, TVector3& out);
void Midpoint(const TVector3& a, const TVector3& b, TVector3& out);
// (0, 0, 0) when s is 0.
void DivideByScalar(const TVector3& v, float s, TVector3& out);
