// Curved surface tessellation: biquadratic Bezier patches evaluated on a regular grid.
#include "level/PatchMesh.h"

#include <algorithm>
#include <cmath>

#include "level/BspFormat.h"
#include "level/LevelLook.h"

namespace {

// Every attribute of a vertex as floats, so that the Bezier sums treat them alike.
struct TVertexSum {
  float Values[14] = {};  // position 3, texture 2, lightmap 2, normal 3, colour 4

  void Add(const TBSPVertex& v, float w) {
    const float in[14] = {v.Position.x,      v.Position.y,       v.Position.z,       v.TexCoord[0],
                          v.TexCoord[1],     v.LightmapCoord[0], v.LightmapCoord[1], v.Normal.x,
                          v.Normal.y,        v.Normal.z,         float(v.Color[0]),  float(v.Color[1]),
                          float(v.Color[2]), float(v.Color[3])};
    for (int k = 0; k < 14; ++k) Values[k] += w * in[k];
  }
  void Add(const TVertexSum& s, float w) {
    for (int k = 0; k < 14; ++k) Values[k] += w * s.Values[k];
  }
  TBSPVertex Vertex() const {
    TBSPVertex v;
    v.Position = {Values[0], Values[1], Values[2]};
    v.TexCoord[0] = Values[3];
    v.TexCoord[1] = Values[4];
    v.LightmapCoord[0] = Values[5];
    v.LightmapCoord[1] = Values[6];
    v.Normal = {Values[7], Values[8], Values[9]};
    const float length =
        std::sqrt(v.Normal.x * v.Normal.x + v.Normal.y * v.Normal.y + v.Normal.z * v.Normal.z);
    if (length > 0) v.Normal = {v.Normal.x / length, v.Normal.y / length, v.Normal.z / length};
    for (int k = 0; k < 4; ++k)
      v.Color[k] = static_cast<std::uint8_t>(std::clamp(Values[10 + k] + 0.5f, 0.0f, 255.0f));
    return v;
  }
};

// The three quadratic Bernstein weights at t in [0, 1]; exact at 0 and 1, so the patches that
// share an edge row give the same points there.
void Weights(float t, float (&w)[3]) {
  w[0] = (1 - t) * (1 - t);
  w[1] = 2 * t * (1 - t);
  w[2] = t * t;
}

// Right-hand normal of the triangle a, b, c (not unit length).
TVector3 TriangleNormal(const TVector3& a, const TVector3& b, const TVector3& c) {
  TVector3 ab, ac, n;
  Subtract(b, a, ab);
  Subtract(c, a, ac);
  Cross(ab, ac, n);
  return n;
}

}  // namespace

bool TessellatePatchFace(const TQuake3BSP& level, const TBSPFace& face, int subdivisions, TPatchMesh& mesh) {
  mesh = TPatchMesh{};
  const std::int64_t width = face.PatchSize[0], height = face.PatchSize[1];
  if (face.FaceType != bspfile::kPatchFace || width < 3 || height < 3 || width % 2 == 0 || height % 2 == 0 ||
      width * height > face.VertexCount || face.FirstVertex < 0 ||
      std::int64_t{face.FirstVertex} + face.VertexCount > static_cast<std::int64_t>(level.Vertices.size()))
    return false;
  const int n = std::clamp(subdivisions, 1, kMaxPatchSubdivisions);
  const TBSPVertex* control = level.Vertices.data() + face.FirstVertex;
  const std::int64_t patchesAcross = (width - 1) / 2, patchesDown = (height - 1) / 2;
  const std::int64_t columns = patchesAcross * n + 1, rows = patchesDown * n + 1;

  mesh.Vertices.reserve(static_cast<std::size_t>(columns * rows));
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::int64_t pj = std::min(r / n, patchesDown - 1);
    float wv[3];
    Weights(static_cast<float>(r - pj * n) / n, wv);
    for (std::int64_t c = 0; c < columns; ++c) {
      const std::int64_t pi = std::min(c / n, patchesAcross - 1);
      float wu[3];
      Weights(static_cast<float>(c - pi * n) / n, wu);
      TVertexSum point;
      for (int j = 0; j < 3; ++j) {
        TVertexSum row;
        for (int i = 0; i < 3; ++i) row.Add(control[(2 * pj + j) * width + 2 * pi + i], wu[i]);
        point.Add(row, wv[j]);
      }
      mesh.Vertices.push_back(point.Vertex());
    }
  }

  // Two triangles per grid cell, first in one winding; the face's normals decide which is front.
  float facing = 0;
  for (std::int64_t r = 0; r + 1 < rows; ++r) {
    for (std::int64_t c = 0; c + 1 < columns; ++c) {
      const auto a = static_cast<std::uint32_t>(r * columns + c), b = a + 1;
      const auto d = static_cast<std::uint32_t>(a + columns), e = d + 1;
      for (const std::uint32_t t : {a, d, e, a, e, b}) mesh.Triangles.push_back(t);
      const TBSPVertex &pa = mesh.Vertices[a], &pd = mesh.Vertices[d], &pe = mesh.Vertices[e];
      // Normals are stored in the file's axes (z up); the positions are in the system's.
      const TVector3 normal{pa.Normal.x, pa.Normal.z, -pa.Normal.y};
      facing += Dot(TriangleNormal(pa.Position, pd.Position, pe.Position), normal);
    }
  }
  // Clockwise from the front means the triangle's right-hand normal points away from the viewer.
  if (facing > 0)
    for (std::size_t t = 0; t + 2 < mesh.Triangles.size(); t += 3)
      std::swap(mesh.Triangles[t + 1], mesh.Triangles[t + 2]);
  return true;
}
