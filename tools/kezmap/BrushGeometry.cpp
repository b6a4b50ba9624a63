// Brush faces by clipping large base polygons; texture coordinates by the Quake axis projection.
#include "BrushGeometry.h"

#include <algorithm>
#include <cmath>

#include "VectorMath.h"

namespace kezmap {
namespace {

Winding BaseWinding(const Plane& plane) {
  const Vec3& n = plane.normal;
  int major = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(n[k]) > std::fabs(n[major])) major = k;
  Vec3 up = major == 2 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
  up = Sub(up, Scale(n, Dot(up, n)));
  up = Scale(up, 1.0 / Length(up));
  const Vec3 right = Cross(up, n);
  const double big = kWorldLimit * 4;
  const Vec3 origin = Scale(n, plane.dist);
  const Vec3 u = Scale(up, big), r = Scale(right, big);
  // Clockwise seen from the front: top-left, top-right, bottom-right, bottom-left.
  return {Add(Sub(origin, r), u), Add(Add(origin, r), u), Sub(Add(origin, r), u), Sub(Sub(origin, r), u)};
}

bool SamePlane(const Plane& a, const Plane& b) {
  return Dot(a.normal, b.normal) > 1 - 1e-9 && std::fabs(a.dist - b.dist) < kOnPlane;
}

}  // namespace

WindingSplit SplitWinding(const Winding& w, const Plane& plane) {
  WindingSplit s;
  const std::size_t n = w.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3& a = w[i];
    const Vec3& b = w[(i + 1) % n];
    const double da = Dot(plane.normal, a) - plane.dist;
    const double db = Dot(plane.normal, b) - plane.dist;
    if (da >= -kOnPlane) s.front.push_back(a);
    if (da <= kOnPlane) s.back.push_back(a);
    if ((da > kOnPlane && db < -kOnPlane) || (da < -kOnPlane && db > kOnPlane)) {
      const Vec3 mid = Add(a, Scale(Sub(b, a), da / (da - db)));
      s.front.push_back(mid);
      s.back.push_back(mid);
    }
  }
  if (s.front.size() < 3) s.front.clear();
  if (s.back.size() < 3) s.back.clear();
  return s;
}

Vec3 AreaVector(const Winding& w) {
  Vec3 sum{};
  for (std::size_t i = 0; i < w.size(); ++i) sum = Add(sum, Cross(w[i], w[(i + 1) % w.size()]));
  return sum;
}

std::optional<Plane> PlaneFromPoints(const std::array<Vec3, 3>& p) {
  const Vec3 n = Cross(Sub(p[2], p[0]), Sub(p[1], p[0]));
  const double len = Length(n);
  const double scale = std::max(Length(Sub(p[1], p[0])) * Length(Sub(p[2], p[0])), 1e-12);
  if (len < 1e-9 * scale || len < 1e-12) return std::nullopt;
  Plane plane;
  plane.normal = Scale(n, 1.0 / len);
  plane.dist = Dot(plane.normal, p[0]);
  return plane;
}

std::vector<Winding> BrushFaces(const std::vector<Plane>& planes) {
  std::vector<Winding> faces(planes.size());
  for (std::size_t i = 0; i < planes.size(); ++i) {
    bool repeated = false;
    for (std::size_t j = 0; j < i && !repeated; ++j) repeated = SamePlane(planes[i], planes[j]);
    if (repeated) continue;
    Winding w = BaseWinding(planes[i]);
    for (std::size_t j = 0; j < planes.size() && !w.empty(); ++j)
      if (j != i && !SamePlane(planes[i], planes[j])) w = SplitWinding(w, planes[j]).back;
    if (!w.empty() && Length(AreaVector(w)) < 1e-6) w.clear();  // a sliver with no area
    if (!w.empty() && Dot(AreaVector(w), planes[i].normal) > 0) w.assign(w.rbegin(), w.rend());
    faces[i] = std::move(w);
  }
  return faces;
}

double BrushVolume(const std::vector<Plane>& planes, const std::vector<Winding>& faces) {
  double volume = 0;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (faces[i].empty()) continue;
    const double area = Length(AreaVector(faces[i])) / 2;
    volume += area * planes[i].dist / 3;  // pyramid from the origin over the face
  }
  return volume;
}

std::array<double, 2> TextureCoord(const Vec3& point, const Vec3& normal, const BrushSide& side, int width,
                                   int height) {
  if (side.primitive) {
    // The plane's own axes: the rotation about z then y that turns x onto the normal carries y
    // and z onto them. Near-zero components count as zero so axis planes get exact axes.
    Vec3 n = normal;
    for (double& c : n)
      if (std::fabs(c) < 1e-6) c = 0;
    const double rotY = -std::atan2(n[2], std::sqrt(n[0] * n[0] + n[1] * n[1]));
    const double rotZ = std::atan2(n[1], n[0]);
    Vec3 texX{-std::sin(rotZ), std::cos(rotZ), 0};
    Vec3 texY{-std::sin(rotY) * std::cos(rotZ), -std::sin(rotY) * std::sin(rotZ), -std::cos(rotY)};
    for (Vec3* axis : {&texX, &texY})
      for (double& c : *axis)
        if (std::fabs(c) < 1e-12) c = 0;  // cos(pi / 2) and the like
    const double x = Dot(point, texX), y = Dot(point, texY);
    const auto& m = side.texMatrix;
    return {m[0][0] * x + m[0][1] * y + m[0][2], m[1][0] * x + m[1][1] * y + m[1][2]};
  }
  // Per face direction: the normal it stands for, then the s and t axes projected on.
  static const Vec3 kAxes[6][3] = {
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},   // floor
      {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  // ceiling
      {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},   // west wall
      {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  // east wall
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // south wall
      {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // north wall
  };
  int best = 0;
  double bestDot = -1;
  for (int i = 0; i < 6; ++i) {
    const double d = Dot(normal, kAxes[i][0]);
    if (d > bestDot + 1e-9) {
      bestDot = d;
      best = i;
    }
  }
  Vec3 axes[2] = {kAxes[best][1], kAxes[best][2]};

  // Exact values for the right angles keep axis-aligned mappings free of rounding.
  double sinv = 0, cosv = 1;
  const double r = std::fmod(side.rotation, 360.0);
  if (r == 0) {
  } else if (r == 90 || r == -270) {
    sinv = 1, cosv = 0;
  } else if (r == 180 || r == -180) {
    sinv = 0, cosv = -1;
  } else if (r == 270 || r == -90) {
    sinv = -1, cosv = 0;
  } else {
    sinv = std::sin(r * M_PI / 180), cosv = std::cos(r * M_PI / 180);
  }
  const int sv = axes[0][0] != 0 ? 0 : axes[0][1] != 0 ? 1 : 2;
  const int tv = axes[1][0] != 0 ? 0 : axes[1][1] != 0 ? 1 : 2;
  for (Vec3& a : axes) {
    const double ns = cosv * a[sv] - sinv * a[tv];
    const double nt = sinv * a[sv] + cosv * a[tv];
    a[sv] = ns;
    a[tv] = nt;
  }
  std::array<double, 2> st{};
  const int size[2] = {width, height};
  for (int i = 0; i < 2; ++i) {
    const double scale = side.scale[i] == 0 ? 1 : side.scale[i];
    st[i] = (Dot(point, axes[i]) / scale + side.shift[i]) / size[i];
  }
  return st;
}

}  // namespace kezmap
