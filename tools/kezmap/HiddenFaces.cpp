// Face polygons split by the planes of covering brushes; the parts inside are dropped, the rest
// merged back into as few convex polygons as stay convex.
#include "HiddenFaces.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "VectorMath.h"

namespace kezmap {
namespace {

constexpr double kSliverArea = 0.01;  // square level units: parts smaller than this are dropped

bool Near(const Vec3& a, const Vec3& b) { return Length(Sub(a, b)) < kOnPlane; }

// Smallest and largest signed distance of the polygon's points from the plane (level units).
std::pair<double, double> Extent(const Winding& w, const Plane& plane) {
  double lo = 1e30, hi = -1e30;
  for (const Vec3& p : w) {
    const double d = Dot(plane.normal, p) - plane.dist;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return {lo, hi};
}

// Appends to out the parts of w that lie outside the brush. selfFirst tells whether the face's
// own brush comes before this one, so keeps a face lying on one of its planes with the same facing.
void KeepOutside(Winding w, const Plane& facePlane, bool selfFirst, const HidingBrush& brush,
                 std::vector<Winding>& out) {
  // A polygon the brush does not reach stays whole: cutting it first would only change where
  // its triangles run.
  for (const Plane& plane : brush.planes) {
    const auto [lo, hi] = Extent(w, plane);
    const bool on = lo >= -kOnPlane && hi <= kOnPlane;
    if ((on && selfFirst && Dot(plane.normal, facePlane.normal) > 0) || (!on && lo >= -kOnPlane)) {
      out.push_back(std::move(w));
      return;
    }
  }
  for (const Plane& plane : brush.planes) {
    const auto [lo, hi] = Extent(w, plane);
    if (lo >= -kOnPlane && hi <= kOnPlane) {  // on the plane
      if (selfFirst && Dot(plane.normal, facePlane.normal) > 0) {
        out.push_back(std::move(w));
        return;
      }
      continue;  // facing against it (the brush lies on the face), or the brush's face wins
    }
    if (lo >= -kOnPlane) {  // wholly in front: the brush does not reach this part
      out.push_back(std::move(w));
      return;
    }
    if (hi <= kOnPlane) continue;
    WindingSplit s = SplitWinding(w, plane);
    if (!s.front.empty()) out.push_back(std::move(s.front));
    if (s.back.empty()) return;
    w = std::move(s.back);
  }
  // Behind or on every plane: covered.
}

// Turn at b of the path a, b, c against the front (positive for a convex corner of a clockwise
// polygon), over the lengths of both edges.
double Turn(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& normal) {
  const Vec3 e1 = Sub(b, a), e2 = Sub(c, b);
  const double len = Length(e1) * Length(e2);
  return len <= 0 ? 0 : -Dot(Cross(e1, e2), normal) / len;
}

// Drops repeated points and points on the straight line between their neighbours.
void RemoveStraightPoints(Winding& w, const Vec3& normal) {
  bool changed = true;
  while (changed && w.size() >= 3) {
    changed = false;
    for (std::size_t i = 0; i < w.size() && w.size() >= 3; ++i) {
      const Vec3& prev = w[(i + w.size() - 1) % w.size()];
      const Vec3& next = w[(i + 1) % w.size()];
      if (Near(prev, w[i]) || std::fabs(Turn(prev, w[i], next, normal)) < 1e-6) {
        w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
  }
  if (w.size() < 3) w.clear();
}

// The union of two parts sharing an edge (run in opposite directions), if it is convex.
Winding Merge(const Winding& p, const Winding& q, const Vec3& normal) {
  const std::size_t np = p.size(), nq = q.size();
  for (std::size_t i = 0; i < np; ++i)
    for (std::size_t k = 0; k < nq; ++k) {
      if (!Near(p[i], q[(k + 1) % nq]) || !Near(p[(i + 1) % np], q[k])) continue;
      Winding m;
      for (std::size_t j = 1; j <= np; ++j) m.push_back(p[(i + j) % np]);
      for (std::size_t j = 2; j < nq; ++j) m.push_back(q[(k + j) % nq]);
      RemoveStraightPoints(m, normal);
      if (m.empty()) return {};
      for (std::size_t j = 0; j < m.size(); ++j)
        if (Turn(m[(j + m.size() - 1) % m.size()], m[j], m[(j + 1) % m.size()], normal) < 0) return {};
      return m;
    }
  return {};
}

bool BoundsTouch(const Winding& w, const HidingBrush& b) {
  for (int k = 0; k < 3; ++k) {
    double lo = 1e30, hi = -1e30;
    for (const Vec3& p : w) {
      lo = std::min(lo, p[k]);
      hi = std::max(hi, p[k]);
    }
    if (hi < b.lo[k] - kOnPlane || lo > b.hi[k] + kOnPlane) return false;
  }
  return true;
}

}  // namespace

double WindingArea(const Winding& w) { return Length(AreaVector(w)) / 2; }

std::vector<Winding> VisibleParts(const Winding& face, const Plane& plane, std::size_t self,
                                  const std::vector<HidingBrush>& brushes) {
  std::vector<Winding> parts{face};
  const int kind = self < brushes.size() ? brushes[self].kind : 0;
  if (kind == 0) return parts;
  for (std::size_t j = 0; j < brushes.size() && !parts.empty(); ++j) {
    if (j == self || brushes[j].kind != kind || !BoundsTouch(face, brushes[j])) continue;
    std::vector<Winding> outside;
    for (Winding& w : parts) KeepOutside(std::move(w), plane, self < j, brushes[j], outside);
    parts = std::move(outside);
  }
  if (parts.size() == 1 && parts[0] == face) return parts;  // untouched

  for (Winding& w : parts) RemoveStraightPoints(w, plane.normal);
  std::erase_if(parts, [](const Winding& w) { return w.empty() || WindingArea(w) < kSliverArea; });
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < parts.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < parts.size() && !merged; ++j)
        if (Winding m = Merge(parts[i], parts[j], plane.normal); !m.empty()) {
          parts[i] = std::move(m);
          parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
  }
  return parts;
}

}  // namespace kezmap
