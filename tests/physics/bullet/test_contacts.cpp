// Contacts and materials on real Bullet: sliding and rolling over the edges of level triangles,
// narrow-footed bodies at rest, friction, elasticity, contact callbacks and non-collidable pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "physics/bullet/BulletFixture.h"

namespace {

using namespace bullettest;

using ContactTest = WorldTest;

// Internal edges: a box sliding across a floor of many triangles must not trip on their edges.
TEST_F(ContactTest, BoxSlidesOverTriangleEdgesWithoutTripping) {
  NewtonBody* floor = MakeFloor(world.get(), 200, 40);
  const int group = NewtonMaterialCreateGroupID(world.get());
  NewtonMaterialSetDefaultFriction(world.get(), NewtonBodyGetMaterialGroupID(floor), group, 0.05f, 0.05f);
  NewtonBody* box = MakeBox(world.get(), 8, At(-150, 4.05f, 3));
  NewtonBodySetMaterialGroupID(box, group);
  const float v[3] = {60, 0, 0};
  NewtonBodySetVelocity(box, v);
  float worst = 0;
  for (int i = 0; i < 240; ++i) {
    NewtonUpdate(world.get(), 1 / 60.0f);
    worst = std::max(worst, TiltDegrees(box));
  }
  EXPECT_GT(GetMatrix(box)[12], 0);  // it really slid across many triangles
  EXPECT_LT(worst, 3);
}

// A body of revolution about y: rings of `segments` points at the given (radius, height) pairs.
NewtonBody* MakeTurnedBody(NewtonWorld* world, const std::vector<std::pair<float, float>>& profile,
                           int segments, float mass, const std::array<float, 3>& inertia, const Matrix& at) {
  std::vector<float> points;
  for (const auto& [radius, height] : profile) {
    for (int i = 0; i < segments; ++i) {
      const float a = 2 * 3.14159265f * static_cast<float>(i) / static_cast<float>(segments);
      points.insert(points.end(), {radius * std::cos(a), height, radius * std::sin(a)});
    }
  }
  NewtonCollision* hull =
      NewtonCreateConvexHull(world, static_cast<int>(points.size() / 3), points.data(), 12, nullptr);
  NewtonBody* body = NewtonCreateBody(world, hull);
  NewtonReleaseCollision(world, hull);
  NewtonBodySetMassMatrix(body, mass, inertia[0], inertia[1], inertia[2]);
  NewtonBodySetMatrix(body, at.data());
  NewtonBodySetForceAndTorqueCallback(body, Gravity);
  NewtonBodySetAutoFreeze(body, 0);
  return body;
}

float AngularSpeed(const NewtonBody* body) {
  std::array<float, 3> w;
  NewtonBodyGetOmega(body, w.data());
  return std::hypot(w[0], w[1], w[2]);
}

// Bowling pins (16 high, foot 3.4 wide) on one floor quad, one of them astride its diagonal: left
// alone they stand still. A breaking threshold wider than the foot left each on one contact point,
// rocking until some fell; the diagonal's edge kicked the one beside it.
TEST_F(ContactTest, NarrowFootedPinsStandStillOnATriangulatedFloor) {
  MakeFloor(world.get(), 100, 1);  // its diagonal runs along x = z
  const std::vector<std::pair<float, float>> pin = {{0, -8},    {1.7f, -8},    {1.95f, -7}, {2.2f, -5.5f},
                                                    {2.4f, -4}, {2.0f, -1},    {1.05f, 2},  {0.9f, 3},
                                                    {1.35f, 6}, {0.75f, 7.6f}, {0, 8}};
  std::vector<NewtonBody*> pins;
  for (const Matrix& at : {At(0, 8.5f, 0), At(1.5f, 8.5f, 0), At(-30, 8.5f, 20)})
    pins.push_back(MakeTurnedBody(world.get(), pin, 16, 2, {4.16f, 6.4f, 4.16f}, at));
  Simulate(world.get(), 20);
  for (size_t i = 0; i < pins.size(); ++i) {
    EXPECT_LT(TiltDegrees(pins[i]), 0.5f) << "pin " << i;
    EXPECT_LT(AngularSpeed(pins[i]), 0.01f) << "pin " << i;
  }
}

// A ball rolling along a lane crosses the diagonal of its quad at a shallow angle. The contact found
// on the far triangle's edge lies beside the ball, not under it; pushed up there, the ball hopped.
TEST_F(ContactTest, BallRollsOverTheSharedEdgeOfALaneWithoutHopping) {
  NewtonCollision* tree = NewtonCreateTreeCollision(world.get(), nullptr);
  NewtonTreeCollisionBeginBuild(tree);
  const float a[9] = {-1000, 0, -32, -1000, 0, 32, 0, 0, 32};
  const float b[9] = {-1000, 0, -32, 0, 0, 32, 0, 0, -32};
  NewtonTreeCollisionAddFace(tree, 3, a, 12, 1);
  NewtonTreeCollisionAddFace(tree, 3, b, 12, 1);
  NewtonTreeCollisionEndBuild(tree, 1);
  NewtonBody* lane = NewtonCreateBody(world.get(), tree);
  NewtonReleaseCollision(world.get(), tree);
  ASSERT_NE(lane, nullptr);

  std::vector<std::pair<float, float>> sphere;
  for (int ring = 0; ring <= 16; ++ring) {
    const float angle = 3.14159265f * static_cast<float>(ring) / 16;  // radians from the bottom
    sphere.push_back({4.5f * std::sin(angle), -4.5f * std::cos(angle)});
  }
  const float inertia = 0.4f * 10 * 4.5f * 4.5f;
  NewtonBody* ball =
      MakeTurnedBody(world.get(), sphere, 24, 10, {inertia, inertia, inertia}, At(-950, 4.6f, 1));
  const float v[3] = {100, 0, 0}, w[3] = {0, 0, -100 / 4.5f};  // rolling along +x
  NewtonBodySetVelocity(ball, v);
  NewtonBodySetOmega(ball, w);
  float highest = 0;
  for (int i = 0; i < 600 && GetMatrix(ball)[12] < -100; ++i) {
    NewtonUpdate(world.get(), 1 / 60.0f);
    highest = std::max(highest, GetMatrix(ball)[13]);
  }
  EXPECT_GT(GetMatrix(ball)[12], -400);  // it passed the crossing near x = -500
  EXPECT_LT(highest, 4.5f + 1);
}

// Slides a box on the floor with the given pair friction and returns the distance it travels.
float SlideDistance(float staticFriction, float kineticFriction, float speed) {
  NewtonWorldPtr world = NewtonCreate();
  NewtonBody* floor = MakeFloor(world.get(), 500);
  const int group = NewtonMaterialCreateGroupID(world.get());
  NewtonMaterialSetDefaultFriction(world.get(), NewtonBodyGetMaterialGroupID(floor), group, staticFriction,
                                   kineticFriction);
  // A flat slab: friction at its base cannot tip it over.
  NewtonCollision* slab = NewtonCreateBox(world.get(), 8, 2, 8, nullptr);
  NewtonBody* box = NewtonCreateBody(world.get(), slab);
  NewtonReleaseCollision(world.get(), slab);
  NewtonBodySetMassMatrix(box, 1, 5.67f, 10.67f, 5.67f);
  NewtonBodySetLinearDamping(box, 0);
  const Matrix start = At(0, 1, 0);
  NewtonBodySetMatrix(box, start.data());
  NewtonBodySetForceAndTorqueCallback(box, Gravity);
  NewtonBodySetMaterialGroupID(box, group);
  Simulate(world.get(), 0.5f);  // settle
  const float x0 = GetMatrix(box)[12];
  const float v[3] = {speed, 0, 0};
  NewtonBodySetVelocity(box, v);
  Simulate(world.get(), 6);
  return GetMatrix(box)[12] - x0;
}

TEST(MaterialTest, KineticFrictionSetsTheSlidingDistance) {
  for (float mu : {0.25f, 0.5f, 1.0f}) {
    const float speed = 20;
    const float expected = speed * speed / (2 * mu * kG);
    EXPECT_NEAR(SlideDistance(2.0f, mu, speed), expected, 0.12 * expected) << "kinetic friction " << mu;
  }
}

// Height the box's bottom reaches after its first bounce, dropped from 40 units.
float ReboundHeight(float elasticity) {
  NewtonWorldPtr world = NewtonCreate();
  NewtonBody* floor = MakeFloor(world.get());
  const int group = NewtonMaterialCreateGroupID(world.get());
  NewtonMaterialSetDefaultElasticity(world.get(), NewtonBodyGetMaterialGroupID(floor), group, elasticity);
  NewtonBody* box = MakeBox(world.get(), 4, At(0, 42, 0));
  NewtonBodySetMaterialGroupID(box, group);
  bool rising = false;
  float best = 0;
  for (int i = 0; i < 60 * 5; ++i) {
    NewtonUpdate(world.get(), 1 / 60.0f);
    const float vy = Velocity(box)[1];
    if (vy > 0.5f) rising = true;
    if (rising) best = std::max(best, GetMatrix(box)[13] - 2);
    if (rising && vy < -0.5f) break;
  }
  return best;
}

TEST(MaterialTest, ElasticitySetsTheRebound) {
  const float none = ReboundHeight(0), half = ReboundHeight(0.5f), most = ReboundHeight(0.9f);
  EXPECT_LT(none, 0.5f);
  EXPECT_NEAR(half, 0.25f * 40, 0.15f * 0.25f * 40);
  EXPECT_NEAR(most, 0.81f * 40, 0.15f * 0.81f * 40);
  EXPECT_GT(most, 2 * half);
}

struct ContactLog {
  std::vector<std::pair<NewtonBody*, NewtonBody*>> begins;
  int processes = 0;
  int ends = 0;
  bool accept = true;
};

int LogBegin(const NewtonMaterial* material, NewtonBody* a, NewtonBody* b) {
  auto* log = static_cast<ContactLog*>(NewtonMaterialGetMaterialPairUserData(material));
  log->begins.emplace_back(a, b);
  return log->accept ? 1 : 0;
}
int LogProcess(const NewtonMaterial* material, const NewtonContact*) {
  ++static_cast<ContactLog*>(NewtonMaterialGetMaterialPairUserData(material))->processes;
  return 1;
}
void LogEnd(const NewtonMaterial* material) {
  ++static_cast<ContactLog*>(NewtonMaterialGetMaterialPairUserData(material))->ends;
}

TEST_F(ContactTest, ContactCallbacksRunForTheirPairOnly) {
  NewtonBody* floor = MakeFloor(world.get());
  const int watched = NewtonMaterialCreateGroupID(world.get());
  const int other = NewtonMaterialCreateGroupID(world.get());
  ContactLog log;
  NewtonMaterialSetCollisionCallback(world.get(), NewtonMaterialGetDefaultGroupID(world.get()), watched, &log,
                                     LogBegin, LogProcess, LogEnd);
  NewtonBody* a = MakeBox(world.get(), 4, At(-20, 2.5f, 0));
  NewtonBody* b = MakeBox(world.get(), 4, At(20, 2.5f, 0));
  NewtonBody* c = MakeBox(world.get(), 4, At(-20, 8, 0));  // stacked on a: watched–watched, no callbacks
  NewtonBodySetMaterialGroupID(a, watched);
  NewtonBodySetMaterialGroupID(c, watched);
  NewtonBodySetMaterialGroupID(b, other);
  Simulate(world.get(), 1);
  ASSERT_FALSE(log.begins.empty());
  for (const auto& [x, y] : log.begins) {
    EXPECT_TRUE((x == a && y == floor) || (x == floor && y == a));
  }
  EXPECT_GT(log.processes, 0);
  EXPECT_EQ(log.ends, static_cast<int>(log.begins.size()));
  EXPECT_NEAR(GetMatrix(c)[13], 6, 0.3);  // rests on a

  // A pair its begin callback rejects stops colliding at once: the old contacts are dropped too.
  log.accept = false;
  Simulate(world.get(), 1);
  EXPECT_LT(GetMatrix(a)[13], -2);
  EXPECT_NEAR(GetMatrix(b)[13], 2, 0.2);
}

TEST_F(ContactTest, NonCollidablePairPassesThrough) {
  NewtonBody* floor = MakeFloor(world.get());
  const int ghost = NewtonMaterialCreateGroupID(world.get());
  NewtonMaterialSetDefaultCollidable(world.get(), NewtonBodyGetMaterialGroupID(floor), ghost, 0);
  NewtonBody* box = MakeBox(world.get(), 4, At(0, 3, 0));
  NewtonBodySetMaterialGroupID(box, ghost);
  Simulate(world.get(), 1);
  EXPECT_LT(GetMatrix(box)[13], -2);
}

}  // namespace
