// The rigid-body layer on real Bullet: stepping, callbacks, materials, shapes, bodies, joints,
// buoyancy and walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "physics/newtonimport.h"

namespace {

constexpr float kG = 19.8f;  // units/s², as the engine uses

using Matrix = std::array<float, 16>;

Matrix At(float x, float y, float z) {
  Matrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  return m;
}

// Rotation by angle (radians) about z, then the translation.
Matrix RotatedZ(float angle, float x, float y, float z) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Matrix{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

Matrix GetMatrix(const NewtonBody* body) {
  Matrix m;
  NewtonBodyGetMatrix(body, m.data());
  return m;
}

std::array<float, 3> Velocity(const NewtonBody* body) {
  std::array<float, 3> v;
  NewtonBodyGetVelocity(body, v.data());
  return v;
}

void Gravity(NewtonBody* body) {
  float mass, ixx, iyy, izz;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  const float force[3] = {0, -kG * mass, 0};
  NewtonBodySetForce(body, force);
}

// A square floor at y = 0 from -half to +half, split into cells × cells quads of two triangles,
// front side up.
NewtonBody* MakeFloor(NewtonWorld* world, float half = 200, int cells = 1, int attribute = 1) {
  NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
  NewtonTreeCollisionBeginBuild(tree);
  const float step = 2 * half / static_cast<float>(cells);
  for (int i = 0; i < cells; ++i) {
    for (int j = 0; j < cells; ++j) {
      const float x0 = -half + step * static_cast<float>(i), z0 = -half + step * static_cast<float>(j);
      const float x1 = x0 + step, z1 = z0 + step;
      // Counter-clockwise seen from above (+y).
      const float a[9] = {x0, 0, z0, x0, 0, z1, x1, 0, z1};
      const float b[9] = {x0, 0, z0, x1, 0, z1, x1, 0, z0};
      NewtonTreeCollisionAddFace(tree, 3, a, 12, attribute);
      NewtonTreeCollisionAddFace(tree, 3, b, 12, attribute);
    }
  }
  NewtonTreeCollisionEndBuild(tree, 1);
  NewtonBody* floor = NewtonCreateBody(world, tree);
  NewtonReleaseCollision(world, tree);
  return floor;
}

// A dynamic cube of the given side with box inertia, gravity and no damping.
NewtonBody* MakeBox(NewtonWorld* world, float side, const Matrix& at, float mass = 1) {
  NewtonCollision* box = NewtonCreateBox(world, side, side, side, nullptr);
  NewtonBody* body = NewtonCreateBody(world, box);
  NewtonReleaseCollision(world, box);
  const float inertia = mass * side * side / 6;
  NewtonBodySetMassMatrix(body, mass, inertia, inertia, inertia);
  NewtonBodySetMatrix(body, at.data());
  NewtonBodySetForceAndTorqueCallback(body, Gravity);
  NewtonBodySetLinearDamping(body, 0);
  const float noDamp[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(body, noDamp);
  return body;
}

void Simulate(NewtonWorld* world, float seconds, float dt = 1 / 60.0f) {
  for (float t = 0; t < seconds; t += dt) NewtonUpdate(world, dt);
}

// Angle in degrees between the body's y axis and world up.
float TiltDegrees(const NewtonBody* body) {
  const Matrix m = GetMatrix(body);
  return std::acos(std::clamp(m[5], -1.0f, 1.0f)) * 180 / 3.14159265f;
}

struct WorldTest : ::testing::Test {
  NewtonWorldPtr world = NewtonCreate();
  void SetUp() override { NewtonSetMinimumFrameRate(world.get(), 60); }
};

TEST_F(WorldTest, BoxDroppedOnTreeComesToRestOnIt) {
  MakeFloor(world.get());
  NewtonBody* box = MakeBox(world.get(), 10, At(0, 30, 0));
  Simulate(world.get(), 4);
  EXPECT_NEAR(GetMatrix(box)[13], 5, 0.2);
  const auto v = Velocity(box);
  EXPECT_LT(std::hypot(v[0], v[1], v[2]), 0.05);
  EXPECT_LT(TiltDegrees(box), 1);
}

// Internal edges: a box sliding across a floor of many triangles must not trip on their edges.
TEST_F(WorldTest, BoxSlidesOverTriangleEdgesWithoutTripping) {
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
TEST_F(WorldTest, NarrowFootedPinsStandStillOnATriangulatedFloor) {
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
TEST_F(WorldTest, BallRollsOverTheSharedEdgeOfALaneWithoutHopping) {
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
    const float a = 3.14159265f * static_cast<float>(ring) / 16;
    sphere.push_back({4.5f * std::sin(a), -4.5f * std::cos(a)});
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

TEST_F(WorldTest, SubStepsAreEqualAndBounded) {
  struct Case {
    float dt;
    int steps;
    float subStep;
  } cases[] = {
      {1 / 20.0f, 3, 1 / 60.0f},
      {1 / 60.0f, 1, 1 / 60.0f},
      {1 / 45.0f, 2, 1 / 90.0f},
      {1 / 200.0f, 1, 1 / 200.0f},
      {0.1f, 6, 1 / 60.0f},
      {5.0f, NewtonMaxSubSteps, 1 / 60.0f},
      {0, 0, 0},
      {-1, 0, 0},
      {NAN, 0, 0},
  };
  for (const Case& c : cases) {
    float subStep = -1;
    EXPECT_EQ(NewtonSubStepCount(world.get(), c.dt, &subStep), c.steps) << c.dt;
    EXPECT_NEAR(subStep, c.subStep, 1e-7) << c.dt;
  }
}

int gCallbacks = 0;
void CountingGravity(NewtonBody* body) {
  ++gCallbacks;
  Gravity(body);
}

// One 1/20 s update runs three equal sub-steps, the force callback once in each, and its force
// acts for one sub-step only: semi-implicit Euler gives v = 3·g·h and a drop of g·h²·(1+2+3).
TEST_F(WorldTest, ForceCallbackRunsOncePerSubStepWithFreshAccumulators) {
  NewtonBody* box = MakeBox(world.get(), 2, At(0, 100, 0));
  NewtonBodySetForceAndTorqueCallback(box, CountingGravity);
  gCallbacks = 0;
  NewtonUpdate(world.get(), 1 / 20.0f);
  EXPECT_EQ(gCallbacks, 3);
  const float h = 1 / 60.0f;
  EXPECT_NEAR(Velocity(box)[1], -3 * kG * h, 1e-4);
  EXPECT_NEAR(GetMatrix(box)[13], 100 - kG * h * h * 6, 1e-4);

  gCallbacks = 0;
  NewtonUpdate(world.get(), 30.0f);  // a stalled frame: bounded work
  EXPECT_EQ(gCallbacks, NewtonMaxSubSteps);
}

// Bodies whose callback destroys a body, and a world destroyed with bodies, joints and shapes in it.
void DestroySelf(NewtonBody* body) { NewtonDestroyBody(NewtonBodyGetWorld(body), body); }

TEST_F(WorldTest, BodyDestroyedInsideItsCallbackGoesAfterTheUpdate) {
  NewtonBody* box = MakeBox(world.get(), 2, At(0, 10, 0));
  MakeBox(world.get(), 2, At(5, 10, 0));
  NewtonBodySetForceAndTorqueCallback(box, DestroySelf);
  NewtonUpdate(world.get(), 1 / 20.0f);
  int count = 0;
  NewtonWorldForEachBodyDo(world.get(), [&](NewtonBody*) { ++count; });
  EXPECT_EQ(count, 1);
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

TEST_F(WorldTest, ContactCallbacksRunForTheirPairOnly) {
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

TEST_F(WorldTest, NonCollidablePairPassesThrough) {
  NewtonBody* floor = MakeFloor(world.get());
  const int ghost = NewtonMaterialCreateGroupID(world.get());
  NewtonMaterialSetDefaultCollidable(world.get(), NewtonBodyGetMaterialGroupID(floor), ghost, 0);
  NewtonBody* box = MakeBox(world.get(), 4, At(0, 3, 0));
  NewtonBodySetMaterialGroupID(box, ghost);
  Simulate(world.get(), 1);
  EXPECT_LT(GetMatrix(box)[13], -2);
}

void HugeForce(NewtonBody* body) {
  ++gCallbacks;
  const float f[3] = {1e6f, 1e6f, 0};
  NewtonBodySetForce(body, f);
}

TEST_F(WorldTest, MassZeroIsStaticAndCrossingZeroSwitchesKind) {
  NewtonCollision* shape = NewtonCreateBox(world.get(), 20, 2, 20, nullptr);
  NewtonBody* shelf = NewtonCreateBody(world.get(), shape);
  NewtonReleaseCollision(world.get(), shape);
  const Matrix shelfAt = At(0, 10, 0);
  NewtonBodySetMatrix(shelf, shelfAt.data());
  NewtonBodySetForceAndTorqueCallback(shelf, HugeForce);
  NewtonBody* box = MakeBox(world.get(), 4, At(0, 15, 0));
  gCallbacks = 0;
  Simulate(world.get(), 2);
  EXPECT_EQ(gCallbacks, 0);
  EXPECT_EQ(GetMatrix(shelf), shelfAt);
  EXPECT_NEAR(GetMatrix(box)[13], 13, 0.2);  // rests on the static shelf

  NewtonBodySetForceAndTorqueCallback(shelf, Gravity);
  NewtonBodySetMassMatrix(shelf, 5, 1, 1, 1);  // now dynamic: it falls and the box with it
  Simulate(world.get(), 0.5f);
  EXPECT_LT(GetMatrix(shelf)[13], 8);
  NewtonBodySetMassMatrix(shelf, 0, 0, 0, 0);  // static again, where it is
  const Matrix stopped = GetMatrix(shelf);
  Simulate(world.get(), 2);
  EXPECT_EQ(GetMatrix(shelf), stopped);
  EXPECT_NEAR(GetMatrix(box)[13], stopped[13] + 3, 0.2);
}

TEST_F(WorldTest, SetMatrixTeleports) {
  MakeFloor(world.get());
  NewtonBody* box = MakeBox(world.get(), 4, At(0, 2, 0));
  Simulate(world.get(), 0.5f);
  // Straight through where a sweep would hit the floor, to a place below it.
  const Matrix below = RotatedZ(0.3f, 50, -20, 7);
  NewtonBodySetMatrix(box, below.data());
  EXPECT_EQ(GetMatrix(box), below);
  NewtonUpdate(world.get(), 1 / 60.0f);
  EXPECT_NEAR(GetMatrix(box)[12], 50, 0.01);
  EXPECT_LT(GetMatrix(box)[13], -20);

  // A body that left the world box is frozen, and a teleport brings it back.
  const float lo[3] = {-100, -100, -100}, hi[3] = {100, 100, 100};
  NewtonSetWorldSize(world.get(), lo, hi);
  const Matrix far = At(0, -5000, 0);
  NewtonBodySetMatrix(box, far.data());
  NewtonUpdate(world.get(), 1 / 60.0f);
  const float frozenAt = GetMatrix(box)[13];
  Simulate(world.get(), 0.5f);
  EXPECT_EQ(NewtonBodyGetSleepingState(box), 1);
  EXPECT_EQ(GetMatrix(box)[13], frozenAt);
  const Matrix back = At(0, 20, 0);
  NewtonBodySetMatrix(box, back.data());
  Simulate(world.get(), 0.25f);
  EXPECT_LT(GetMatrix(box)[13], 20);
}

// Walks a body's polygons; answers them as lists of points.
std::vector<std::vector<std::array<float, 3>>> Polygons(const NewtonBody* body,
                                                        std::vector<int>* ids = nullptr) {
  std::vector<std::vector<std::array<float, 3>>> polygons;
  NewtonBodyForEachPolygonDo(body, [&](NewtonBody*, int count, const float* p, int id) {
    auto& polygon = polygons.emplace_back();
    for (int i = 0; i < count; ++i) polygon.push_back({p[3 * i], p[3 * i + 1], p[3 * i + 2]});
    if (ids) ids->push_back(id);
  });
  return polygons;
}

// Area-weighted outward normal of a polygon (Newell).
std::array<float, 3> AreaNormal(const std::vector<std::array<float, 3>>& poly) {
  std::array<float, 3> n{0, 0, 0};
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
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
    const auto n = AreaNormal(face);
    areas.push_back(std::hypot(n[0], n[1], n[2]));
    std::array<float, 3> mid{0, 0, 0};
    for (const auto& p : face) {
      for (int k = 0; k < 3; ++k) mid[k] += p[k] / 4;
    }
    const float out = n[0] * (mid[0] - centre[0]) + n[1] * (mid[1] - centre[1]) + n[2] * (mid[2] - centre[2]);
    EXPECT_GT(out, 0) << "face winds inwards";
  }
  std::sort(areas.begin(), areas.end());
  const float expected[6] = {8, 8, 12, 12, 24, 24};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(areas[static_cast<size_t>(i)], expected[i], 1e-3);
}

TEST_F(WorldTest, PolygonWalkListsBoxAndHullFaces) {
  NewtonCollision* box = NewtonCreateBox(world.get(), 2, 4, 6, nullptr);
  NewtonBody* body = NewtonCreateBody(world.get(), box);
  NewtonReleaseCollision(world.get(), box);
  const Matrix at = RotatedZ(0.7f, 10, 1, -3);
  NewtonBodySetMatrix(body, at.data());
  ExpectBoxFaces(body, {10, 1, -3});

  // The same box as a hull of its corners and some inner points: coplanar facets merge.
  std::vector<float> cloud;
  for (int i = 0; i < 8; ++i)
    cloud.insert(cloud.end(), {i & 1 ? 1.f : -1.f, i & 2 ? 2.f : -2.f, i & 4 ? 3.f : -3.f});
  cloud.insert(cloud.end(), {0, 0, 0, 0.5f, 1, -1, 1, 0, 0});
  NewtonCollision* hull = NewtonCreateConvexHull(world.get(), 11, cloud.data(), 12, nullptr);
  EXPECT_NEAR(NewtonConvexCollisionCalculateVolume(hull), 48, 1e-3);
  NewtonBody* hullBody = NewtonCreateBody(world.get(), hull);
  NewtonReleaseCollision(world.get(), hull);
  NewtonBodySetMatrix(hullBody, at.data());
  ExpectBoxFaces(hullBody, {10, 1, -3});
}

TEST_F(WorldTest, TreeWalkKeepsTriangleOrderWindingAndAttribute) {
  NewtonCollision* tree = NewtonCreateTreeCollision(world.get(), nullptr);
  NewtonTreeCollisionBeginBuild(tree);
  const float quad[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  NewtonTreeCollisionAddFace(tree, 4, quad, 12, 7);  // fanned into (0,1,2), (0,2,3)
  const float degenerate[6] = {5, 5, 5, 6, 6, 6};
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
  EXPECT_EQ(triangles, expected);
  EXPECT_EQ(ids, (std::vector<int>{7, 7}));
}

TEST_F(WorldTest, ReleasedShapeStaysAliveInItsBody) {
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
  EXPECT_NEAR(GetMatrix(second)[13], 2, 0.2);
  EXPECT_EQ(Polygons(second).size(), 6u);
  float lo[3], hi[3];
  NewtonCollisionCalculateAABB(shape, at.data(), lo, hi);
  EXPECT_NEAR(hi[1] - lo[1], 4, 1e-5);
}

TEST_F(WorldTest, EqualPointCloudsShareOneHull) {
  // A tetrahedron-like cloud with an inner point, as a pin row's bodies would pass it, body by body.
  const float cloud[] = {0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 1, 1, 1};
  const float moved[] = {0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 5, 1, 1, 1};
  NewtonCollision* a = NewtonCreateConvexHull(world.get(), 5, cloud, 12, nullptr);
  NewtonBody* first = NewtonCreateBody(world.get(), a);
  NewtonReleaseCollision(world.get(), a);
  NewtonCollision* b = NewtonCreateConvexHull(world.get(), 5, cloud, 12, nullptr);
  EXPECT_EQ(a, b);
  const Matrix shifted = At(0, 1, 0);
  for (NewtonCollision* other : {NewtonCreateConvexHull(world.get(), 5, moved, 12, nullptr),
                                 NewtonCreateConvexHull(world.get(), 5, cloud, 12, shifted.data())}) {
    EXPECT_NE(other, a);
    NewtonReleaseCollision(world.get(), other);
  }

  // The shared hull lives while anyone holds it, and a later equal cloud after all let go is whole.
  NewtonDestroyBody(world.get(), first);
  NewtonBody* second = NewtonCreateBody(world.get(), b);
  NewtonReleaseCollision(world.get(), b);
  EXPECT_EQ(Polygons(second).size(), 4u);
  EXPECT_NEAR(NewtonConvexCollisionCalculateVolume(b), 64.0f / 6, 1e-3);
  NewtonDestroyBody(world.get(), second);
  NewtonUpdate(world.get(), 1 / 60.0f);
  NewtonCollision* c = NewtonCreateConvexHull(world.get(), 5, cloud, 12, nullptr);
  EXPECT_NEAR(NewtonConvexCollisionCalculateVolume(c), 64.0f / 6, 1e-3);
  NewtonReleaseCollision(world.get(), c);
}

TEST_F(WorldTest, UpVectorJointKeepsTheBodyUpright) {
  NewtonBody* box = MakeBox(world.get(), 4, At(0, 50, 0));
  const float pin[3] = {0, 1, 0};
  ASSERT_NE(NewtonConstraintCreateUpVector(world.get(), pin, box), nullptr);
  const float spin[3] = {3, 2, 5};
  NewtonBodySetOmega(box, spin);
  float omega[3];
  NewtonBodyGetOmega(box, omega);
  EXPECT_EQ((std::array<float, 3>{omega[0], omega[1], omega[2]}), (std::array<float, 3>{0, 2, 0}));
  Simulate(world.get(), 1);
  EXPECT_LT(TiltDegrees(box), 0.01);
  EXPECT_GT(std::fabs(GetMatrix(box)[8]), 0.5);  // it did turn about y
}

// Buoyancy: a plane source at height gHeight, the fluid below.
float gHeight = 0;
int WaterAt(void*, const float*, float* plane) {
  plane[0] = 0;
  plane[1] = 1;
  plane[2] = 0;
  plane[3] = -gHeight;
  return 1;
}
std::array<float, 3> gForce, gTorque;
void Buoyancy(NewtonBody* body) {
  const float gravity[3] = {0, -2, 0};
  NewtonBodyAddBuoyancyForce(body, 0.5f, 0, 0, gravity, WaterAt, nullptr);
  NewtonBodyGetForce(body, gForce.data());
  NewtonBodyGetTorque(body, gTorque.data());
}

TEST_F(WorldTest, BuoyancyMatchesTheSubmergedVolume) {
  // A 2 × 4 × 6 box centred at y = 10 (bottom 8, top 12), turned about y so only height matters;
  // and the same box tilted 45° about z, for which the half below the centre plane is known.
  struct Case {
    float angleZ, water, volume, centreX, centreY;
  } cases[] = {
      {0, 7, 0, 0, 0},    {0, 9, 12, 0, 8.5f}, {0, 10, 24, 0, 9},
      {0, 12, 48, 0, 10}, {0, 30, 48, 0, 10},  {0.7853982f, 10, 24, NAN, NAN},
  };
  for (const Case& c : cases) {
    NewtonWorldPtr w = NewtonCreate();
    NewtonCollision* box = NewtonCreateBox(w.get(), 2, 4, 6, nullptr);
    NewtonBody* body = NewtonCreateBody(w.get(), box);
    NewtonBodySetMassMatrix(body, 1, 1, 1, 1);
    const Matrix at = RotatedZ(c.angleZ, 0, 10, 0);
    NewtonBodySetMatrix(body, at.data());
    NewtonBodySetForceAndTorqueCallback(body, Buoyancy);
    gHeight = c.water;
    gForce = gTorque = {0, 0, 0};
    NewtonUpdate(w.get(), 1 / 60.0f);
    // force = -gravity · density · volume
    EXPECT_NEAR(gForce[1], 2 * 0.5f * c.volume, 1e-3) << "water at " << c.water << " angle " << c.angleZ;
    if (c.volume > 0 && !std::isnan(c.centreY)) {
      // torque about z = (centre.x - 0) · F.y; about x = -(centre.z) · F.y
      EXPECT_NEAR(gTorque[2], c.centreX * gForce[1], 1e-3);
      EXPECT_NEAR(gTorque[0], 0, 1e-3);
    }
  }
}

std::array<float, 3> gDragForce;
void Drag(NewtonBody* body) {
  const float gravity[3] = {0, -2, 0};
  NewtonBodyAddBuoyancyForce(body, 0, 0.5f, 0, gravity, WaterAt, nullptr);
  NewtonBodyGetForce(body, gDragForce.data());
}

TEST_F(WorldTest, BuoyancyDragGrowsWithTheSubmergedFraction) {
  NewtonCollision* box = NewtonCreateBox(world.get(), 2, 2, 2, nullptr);
  NewtonBody* body = NewtonCreateBody(world.get(), box);
  NewtonBodySetMassMatrix(body, 4, 1, 1, 1);
  NewtonBodySetLinearDamping(body, 0);
  NewtonBodySetForceAndTorqueCallback(body, Drag);
  for (float water : {0.0f, 1.0f, 5.0f}) {  // box from y = -1 to 1: none, half, all submerged
    const Matrix at = At(0, 0, 0);
    NewtonBodySetMatrix(body, at.data());
    const float v[3] = {10, 0, 0};
    NewtonBodySetVelocity(body, v);
    gHeight = water - 1;
    gDragForce = {0, 0, 0};
    NewtonUpdate(world.get(), 1 / 60.0f);
    const float fraction = std::clamp(water / 2, 0.0f, 1.0f);
    EXPECT_NEAR(gDragForce[0], -10 * 4 * 0.5f * fraction, 1e-3) << water;
  }
}

}  // namespace
