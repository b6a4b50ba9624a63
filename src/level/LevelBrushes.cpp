// Brush contents and corners: plane triples solved by Cramer's rule, kept when inside the brush.
#include "level/LevelBrushes.h"

#include <algorithm>
#include <cmath>

#include "level/BspFormat.h"

namespace {

// Level units: corners closer than this are one corner, and a point this far in front of a plane
// still counts as on it (the planes are stored as floats).
constexpr double kCornerTolerance = 0.01;

struct TPlane {
  double n[3], d;
};

double Determinant(const TPlane& a, const TPlane& b, const TPlane& c) {
  return a.n[0] * (b.n[1] * c.n[2] - b.n[2] * c.n[1]) - a.n[1] * (b.n[0] * c.n[2] - b.n[2] * c.n[0]) +
         a.n[2] * (b.n[0] * c.n[1] - b.n[1] * c.n[0]);
}

}  // namespace

TBrushBlocks BrushBlocks(const TQuake3BSP& level, const TBSPBrush& brush) {
  if (brush.Texture < 0 || brush.Texture >= static_cast<int>(level.LevelTextures.size()))
    return TBrushBlocks::Nothing;
  const std::int32_t contents = level.LevelTextures[brush.Texture].Contents;
  if (contents &
      (bspfile::kContentsLava | bspfile::kContentsSlime | bspfile::kContentsWater | bspfile::kContentsFog))
    return TBrushBlocks::Nothing;
  if (contents & bspfile::kContentsSolid) return TBrushBlocks::Everything;
  if (contents & bspfile::kContentsPlayerClip) return TBrushBlocks::Player;
  return TBrushBlocks::Nothing;
}

// Long on purpose: every triple of planes, kept when inside all and new; to split into helpers (inside,
// known) next.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::vector<TVector3> BrushCorners(const TQuake3BSP& level, const TBSPBrush& brush) {
  std::vector<TVector3> corners;
  if (brush.SideCount < 4 || brush.SideCount > kMaxBrushSides || brush.FirstSide < 0 ||
      std::int64_t{brush.FirstSide} + brush.SideCount > static_cast<std::int64_t>(level.BrushSides.size()))
    return corners;
  std::vector<TPlane> planes;
  for (int k = 0; k < brush.SideCount; ++k) {
    const std::int32_t index = level.BrushSides[brush.FirstSide + k].Plane;
    if (index < 0 || index >= static_cast<int>(level.Planes.size())) return {};
    const TBSPPlane& p = level.Planes[index];
    planes.push_back({{p.Normal.x, p.Normal.y, p.Normal.z}, p.Distance});
  }
  const std::size_t n = planes.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      for (std::size_t k = j + 1; k < n; ++k) {
        const TPlane &a = planes[i], &b = planes[j], &c = planes[k];
        const double det = Determinant(a, b, c);
        if (std::fabs(det) < 1e-9) continue;  // two of them parallel: no single point
        // Cramer's rule: each coordinate is the determinant with its column swapped for the distances.
        const TPlane ax{{a.d, a.n[1], a.n[2]}, 0}, bx{{b.d, b.n[1], b.n[2]}, 0}, cx{{c.d, c.n[1], c.n[2]}, 0};
        const TPlane ay{{a.n[0], a.d, a.n[2]}, 0}, by{{b.n[0], b.d, b.n[2]}, 0}, cy{{c.n[0], c.d, c.n[2]}, 0};
        const TPlane az{{a.n[0], a.n[1], a.d}, 0}, bz{{b.n[0], b.n[1], b.d}, 0}, cz{{c.n[0], c.n[1], c.d}, 0};
        const double p[3] = {Determinant(ax, bx, cx) / det, Determinant(ay, by, cy) / det,
                             Determinant(az, bz, cz) / det};
        bool inside = true;
        for (const TPlane& q : planes)
          if (q.n[0] * p[0] + q.n[1] * p[1] + q.n[2] * p[2] - q.d > kCornerTolerance) {
            inside = false;
            break;
          }
        if (!inside) continue;
        bool repeated = false;
        for (const TVector3& e : corners)
          if (std::fabs(e.x - p[0]) < kCornerTolerance && std::fabs(e.y - p[1]) < kCornerTolerance &&
              std::fabs(e.z - p[2]) < kCornerTolerance) {
            repeated = true;
            break;
          }
        if (!repeated)
          corners.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
      }
    }
  }
  // Flat (every corner on one of its planes) or empty: no volume to stand on.
  const auto onPlane = [&](const TPlane& q) {
    return std::all_of(corners.begin(), corners.end(), [&](const TVector3& c) {
      return std::fabs(q.n[0] * c.x + q.n[1] * c.y + q.n[2] * c.z - q.d) < 2 * kCornerTolerance;
    });
  };
  if (corners.size() < 4 || std::any_of(planes.begin(), planes.end(), onPlane)) corners.clear();
  return corners;
}

std::vector<std::vector<TVector3>> BrushFaces(const TQuake3BSP& level, const TBSPBrush& brush) {
  std::vector<std::vector<TVector3>> faces;
  const std::vector<TVector3> corners = BrushCorners(level, brush);
  if (corners.empty()) return faces;
  for (int k = 0; k < brush.SideCount; ++k) {
    const TBSPPlane& plane = level.Planes[level.BrushSides[brush.FirstSide + k].Plane];
    std::vector<TVector3> polygon;
    for (const TVector3& c : corners)
      if (std::fabs(Dot(plane.Normal, c) - plane.Distance) < 2 * kCornerTolerance) polygon.push_back(c);
    if (polygon.size() < 3) continue;
    // Sorted by angle about the centre in a basis (u, v) with u x v = normal: counter-clockwise
    // seen from the side the normal points to, which is outside.
    TVector3 centre{0, 0, 0};
    for (const TVector3& p : polygon) centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    const float count = static_cast<float>(polygon.size());
    centre = {centre.x / count, centre.y / count, centre.z / count};
    const TVector3& n = plane.Normal;
    const TVector3 axis = std::fabs(n.x) < 0.9f ? TVector3{1, 0, 0} : TVector3{0, 1, 0};
    TVector3 u, v;
    Cross(axis, n, u);
    Cross(n, u, v);
    const auto angle = [&](const TVector3& p) {
      const TVector3 d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
      return std::atan2(Dot(d, v), Dot(d, u));
    };
    std::sort(polygon.begin(), polygon.end(),
              [&](const TVector3& a, const TVector3& b) { return angle(a) < angle(b); });
    faces.push_back(std::move(polygon));
  }
  return faces;
}
