// Lathe-built meshes: the quads between neighbouring profile rings, split in two triangles.
#include "Shapes.h"

#include <cmath>

namespace kezmesh {
namespace {

constexpr float kPi = 3.14159265358979f;

// True when the squared length of the cross product is below 1e-12, that is when the three corners
// are coincident or in a line. This happens where a profile radius is 0.
bool Degenerate(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const Vec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < 1e-12f;
}

}  // namespace

SubMesh Lathe(const std::vector<std::pair<float, float>>& profile, const std::vector<float>& t, int slices,
              const std::string& texture) {
  SubMesh m;
  m.texture = texture;
  // i runs from 0 to slices inclusive. Vertex slices has the same position as vertex 0 but s = 1,
  // so the texture seam gets its own vertices.
  auto vertex = [&](int i, std::size_t k) -> std::pair<Vec3, Vec2> {
    const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(slices);
    const auto [r, y] = profile[k];
    // On the seam, the position is set to exactly (r, y, 0) rather than cos and sin of 2π, so both
    // sides of the seam match bit for bit.
    const float x = i % slices == 0 ? r : r * std::cos(a), z = i % slices == 0 ? 0 : r * std::sin(a);
    return {{x, y, z}, {static_cast<float>(i) / static_cast<float>(slices), t[k]}};
  };
  // Each slice between rings k and k + 1 gives a quad: a and b on the lower ring, c and d above.
  for (std::size_t k = 0; k + 1 < profile.size(); ++k)
    for (int i = 0; i < slices; ++i) {
      const auto a = vertex(i, k), b = vertex(i + 1, k), c = vertex(i + 1, k + 1), d = vertex(i, k + 1);
      // Around the axis with rising height, (a, b, c) turns clockwise seen from outside.
      for (const auto& tri : {std::array{a, b, c}, std::array{a, c, d}}) {
        // On a ring of radius 0, a and b coincide, so (a, b, c) is dropped and only the other
        // triangle is kept.
        if (Degenerate(tri[0].first, tri[1].first, tri[2].first)) continue;
        for (const auto& [p, st] : tri) {
          m.positions.push_back(p);
          m.texCoords.push_back(st);
        }
      }
    }
  return m;
}

SubMesh Sphere(float radius, int slices, int stacks, const std::string& texture) {
  std::vector<std::pair<float, float>> profile;
  std::vector<float> t;
  for (int k = 0; k <= stacks; ++k) {
    // Latitude runs from -π/2 at k = 0, the bottom, up to π/2 at k = stacks.
    const float lat = -kPi / 2 + kPi * static_cast<float>(k) / static_cast<float>(stacks);
    const bool pole = k == 0 || k == stacks;
    // The pole radius is forced to 0 because the float cos(±π/2) is not exactly zero. This makes
    // the pole triangles exactly degenerate, so Lathe drops them.
    profile.emplace_back(pole ? 0.0f : radius * std::cos(lat), radius * std::sin(lat));
    // t rises evenly per ring: with 16 stacks, ring 4 gets 0.25.
    t.push_back(static_cast<float>(k) / static_cast<float>(stacks));
  }
  return Lathe(profile, t, slices, texture);
}

Mesh Football() { return Mesh{{Sphere(6, 24, 16, "textures/models/football")}}; }

Mesh BowlingBall() { return Mesh{{Sphere(4.5f, 24, 16, "textures/models/bowlingball")}}; }

Mesh Pin() {
  // (radius, height): foot, belly, neck, head, crown.
  const std::vector<std::pair<float, float>> profile = {
      {0, -8},    {1.7f, -8},   {1.95f, -7},   {2.2f, -5.5f}, {2.4f, -4}, {2.35f, -2.5f},
      {2.0f, -1}, {1.5f, 0.5f}, {1.05f, 2},    {0.9f, 3},     {1.05f, 4}, {1.3f, 5},
      {1.35f, 6}, {1.15f, 7},   {0.75f, 7.6f}, {0, 8}};
  std::vector<float> t;
  t.reserve(profile.size());
  // Maps heights -8 .. 8 onto t 0 .. 1; height 0.5, for example, gives 0.53125.
  for (const auto& p : profile) t.push_back((p.second + 8) / 16);
  return Mesh{{Lathe(profile, t, 20, "textures/models/pin")}};
}

}  // namespace kezmesh
