// Shapes on real Bullet: face walks of boxes, hulls and trees, shape lifetimes and shared hulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "physics/bullet/BulletFixture.h"

namespace {

using namespace bullettest;

using ShapeTest = WorldTest;

// Walks a body's polygons; answers them as lists of points.
std::vector<std::vector<std::array<float, 3>>> Polygons(const NewtonBody* body,
                                                        std::vector<int>* ids = nullptr) {
  std::vector<std::vector<std::array<float, 3>>> polygons;
  // Each polygon comes as count points, three floats apiece in p, copied out during the call; ids,
  // when given, grows in step, so ids[k] is the attribute of polygons[k].
  NewtonBodyForEachPolygonDo(body, [&](NewtonBody*, int count, const float* p, int id) {
    auto& polygon = polygons.emplace_back();
    for (int i = 0; i < count; ++i) polygon.push_back({p[3 * i], p[3 * i + 1], p[3 * i + 2]});
    if (ids) ids->push_back(id);
  });
  return polygons;
}

// Area-weighted outward normal of a polygon (Newell).
std::array<float, 3> AreaNormal(const std::vector<std::array<float, 3>>& poly) {
  // Newell's sum: each edge a→b adds its trapezoid projected on one coordinate plane, so the
  // length is the area and the direction follows the winding; a 2 × 4 rectangle counter-clockwise
  // from +z gives (0, 0, 8).
  std::array<float, 3> n{0, 0, 0};
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    // The modulo closes the polygon from its last point back to the first.
    const auto& b = poly[(i + 1) % poly.size()];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]) / 2;
    n[1] += (a[2] - b[2]) * (a[0] + b[0]) / 2;
    n[2] += (a[0] - b[0]) * (a[1] + b[1]) / 2;
  }
  return n;
}

// Six outward faces of area 8, 12, 24 twice each, around the body's position.
void ExpectBoxFaces(const NewtonBody* body, const std::array<float, 3>& centre) {
  const auto faces = Polygons(body);
  ASSERT_EQ(faces.size(), 6u);
  std::vector<float> areas;
  for (const auto& face : faces) {
    ASSERT_EQ(face.size(), 4u);
    // The normal's length is the face area; a 2 × 4 × 6 box has faces of 2·4 = 8, 2·6 = 12 and 4·6
    // = 24.
    const auto n = AreaNormal(face);
    areas.push_back(std::hypot(n[0], n[1], n[2]));
    std::array<float, 3> mid{0, 0, 0};
    for (const auto& p : face) {
      for (int k = 0; k < 3; ++k) mid[k] += p[k] / 4;
    }
    // Positive only when the normal points from the body centre towards the face's mid point, that
    // is when the face winds counter-clockwise seen from outside.
    const float out = n[0] * (mid[0] - centre[0]) + n[1] * (mid[1] - centre[1]) + n[2] * (mid[2] - centre[2]);
    EXPECT_GT(out, 0) << "face winds inwards";
  }
  // Sorting lets the walk list the faces in any order.
  std::sort(areas.begin(), areas.end());
  const float expected[6] = {8, 8, 12, 12, 24, 24};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(areas[static_cast<size_t>(i)], expected[i], 1e-3);
}

TEST_F(ShapeTest, PolygonWalkListsBoxAndHullFaces) {
  NewtonCollision* box = NewtonCreateBox(world.get(), 2, 4, 6, nullptr);
  NewtonBody* body = NewtonCreateBody(world.get(), box);
  NewtonReleaseCollision(world.get(), box);
  // Turned 0.7 rad about z and moved to (10, 1, -3), so the faces arrive in world space and are
  // tested against that point.
  const Matrix at = RotatedZ(0.7f, 10, 1, -3);
  NewtonBodySetMatrix(body, at.data());
  ExpectBoxFaces(body, {10, 1, -3});

  // The same box as a hull of its corners and some inner points: coplanar facets merge.
  std::vector<float> cloud;
  for (int i = 0; i < 8; ++i)
    cloud.insert(cloud.end(), {i & 1 ? 1.f : -1.f, i & 2 ? 2.f : -2.f, i & 4 ? 3.f : -3.f});
  // Three further points lying within the box must not add faces.
  cloud.insert(cloud.end(), {0, 0, 0, 0.5f, 1, -1, 1, 0, 0});
  NewtonCollision* hull = NewtonCreateConvexHull(world.get(), 11, cloud.data(), 12, nullptr);
  EXPECT_NEAR(NewtonConvexCollisionCalculateVolume(hull), 48, 1e-3);
  NewtonBody* hullBody = NewtonCreateBody(world.get(), hull);
  NewtonReleaseCollision(world.get(), hull);
  NewtonBodySetMatrix(hullBody, at.data());
  ExpectBoxFaces(hullBody, {10, 1, -3});
}

TEST_F(ShapeTest, TreeWalkKeepsTriangleOrderWindingAndAttribute) {
  NewtonCollision* tree = NewtonCreateTreeCollision(world.get(), nullptr);
  NewtonTreeCollisionBeginBuild(tree);
  const float quad[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  NewtonTreeCollisionAddFace(tree, 4, quad, 12, 7);  // fanned into (0,1,2), (0,2,3)
  const float degenerate[6] = {5, 5, 5, 6, 6, 6};
  // The bounds and walk below expect this two-point face to leave no trace: no point near 5 or 6
  // and no attribute 9.
  NewtonTreeCollisionAddFace(tree, 2, degenerate, 12, 9);
  NewtonTreeCollisionEndBuild(tree, 1);
  float lo[3], hi[3];
  const Matrix identity = At(0, 0, 0);
  NewtonCollisionCalculateAABB(tree, identity.data(), lo, hi);
  EXPECT_EQ((std::array<float, 3>{lo[0], lo[1], lo[2]}), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ((std::array<float, 3>{hi[0], hi[1], hi[2]}), (std::array<float, 3>{1, 0, 1}));
  NewtonBody* body = NewtonCreateBody(world.get(), tree);
  NewtonReleaseCollision(world.get(), tree);
  std::vector<int> ids;
  const auto triangles = Polygons(body, &ids);
  using P = std::array<float, 3>;
  const std::vector<std::vector<P>> expected = {{P{0, 0, 0}, P{1, 0, 0}, P{1, 0, 1}},
                                                {P{0, 0, 0}, P{1, 0, 1}, P{0, 0, 1}}};
  // Exact equality also checks each triangle's point order, and so its winding, as added.
  EXPECT_EQ(triangles, expected);
  EXPECT_EQ(ids, (std::vector<int>{7, 7}));
}

TEST_F(ShapeTest, ReleasedShapeStaysAliveInItsBody) {
  MakeFloor(world.get());
  NewtonCollision* shape = NewtonCreateBox(world.get(), 4, 4, 4, nullptr);
  NewtonBody* first = NewtonCreateBody(world.get(), shape);
  NewtonBody* second = NewtonCreateBody(world.get(), shape);
  NewtonReleaseCollision(world.get(), shape);
  NewtonDestroyBody(world.get(), first);  // the second body still holds the shape
  for (int i = 0; i < 20; ++i)
    NewtonReleaseCollision(world.get(), NewtonCreateBox(world.get(), 1, 1, 1, nullptr));
  EXPECT_EQ(NewtonBodyGetCollision(second), shape);
  NewtonBodySetMassMatrix(second, 1, 1, 1, 1);
  NewtonBodySetForceAndTorqueCallback(second, Gravity);
  const Matrix at = At(0, 10, 0);
  NewtonBodySetMatrix(second, at.data());
  Simulate(world.get(), 3);
  // Resting on the floor at y = 0, the centre sits half the side of 4 up.
  EXPECT_NEAR(GetMatrix(second)[13], 2, 0.2);
  EXPECT_EQ(Polygons(second).size(), 6u);
  float lo[3], hi[3];
  NewtonCollisionCalculateAABB(shape, at.data(), lo, hi);
  EXPECT_NEAR(hi[1] - lo[1], 4, 1e-5);
}

TEST_F(ShapeTest, EqualPointCloudsShareOneHull) {
  // A tetrahedron-like cloud with an inner point, as a pin row's bodies would pass it, body by body.
  const float cloud[] = {0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 1, 1, 1};
  const float moved[] = {0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 5, 1, 1, 1};
  NewtonCollision* a = NewtonCreateConvexHull(world.get(), 5, cloud, 12, nullptr);
  NewtonBody* first = NewtonCreateBody(world.get(), a);
  NewtonReleaseCollision(world.get(), a);
  NewtonCollision* b = NewtonCreateConvexHull(world.get(), 5, cloud, 12, nullptr);
  // The same cloud with no offset matrix answers the very same hull.
  EXPECT_EQ(a, b);
  const Matrix shifted = At(0, 1, 0);
  // One point moved (z from 4 to 5), or an offset matrix, must give a hull of its own.
  for (NewtonCollision* other : {NewtonCreateConvexHull(world.get(), 5, moved, 12, nullptr),
                                 NewtonCreateConvexHull(world.get(), 5, cloud, 12, shifted.data())}) {
    EXPECT_NE(other, a);
    NewtonReleaseCollision(world.get(), other);
  }

  // The shared hull lives while anyone holds it, and a later equal cloud after all let go is whole.
  NewtonDestroyBody(world.get(), first);
  NewtonBody* second = NewtonCreateBody(world.get(), b);
  NewtonReleaseCollision(world.get(), b);
  // The inner point (1, 1, 1) lies inside the corner tetrahedron, whose legs are 4: four faces,
  // volume 4³ / 6 = 64 / 6.
  EXPECT_EQ(Polygons(second).size(), 4u);
  EXPECT_NEAR(NewtonConvexCollisionCalculateVolume(b), 64.0f / 6, 1e-3);
  NewtonDestroyBody(world.get(), second);
  // A step with no holder left comes before the equal cloud is built again, which must still give
  // a complete hull of volume 64 / 6.
  NewtonUpdate(world.get(), 1 / 60.0f);
  NewtonCollision* c = NewtonCreateConvexHull(world.get(), 5, cloud, 12, nullptr);
  EXPECT_NEAR(NewtonConvexCollisionCalculateVolume(c), 64.0f / 6, 1e-3);
  NewtonReleaseCollision(world.get(), c);
}

}  // namespace
