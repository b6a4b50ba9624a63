// Bodies on real Bullet: static and dynamic kinds, and buoyancy with its drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "physics/bullet/BulletFixture.h"

namespace {

using namespace bullettest;

using BodyTest = WorldTest;

// Calls of the force callback below; a static body must get none.
int gCallbacks = 0;
void HugeForce(NewtonBody* body) {
  ++gCallbacks;
  const float f[3] = {1e6f, 1e6f, 0};
  NewtonBodySetForce(body, f);
}

TEST_F(BodyTest, MassZeroIsStaticAndCrossingZeroSwitchesKind) {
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

TEST_F(BodyTest, BuoyancyMatchesTheSubmergedVolume) {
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

TEST_F(BodyTest, SphereRestsOnItsRadiusAndFloatsByTheCapBelowTheWater) {
  constexpr float r = 6;
  NewtonCollision* ball = NewtonCreateSphere(world.get(), r);
  const float ballVolume = 4.0f / 3.0f * 3.14159265f * r * r * r;
  EXPECT_NEAR(NewtonConvexCollisionCalculateVolume(ball), ballVolume, 1e-2f);
  float lo[3], hi[3];
  const Matrix at = At(1, 2, 3);
  NewtonCollisionCalculateAABB(ball, at.data(), lo, hi);
  EXPECT_NEAR(lo[1], 2 - r, 1e-5);
  EXPECT_NEAR(hi[0], 1 + r, 1e-5);

  // Centre at y = 10: the cap below water at height w holds pi h² (3r - h) / 3, h = w - (10 - r).
  for (float water : {3.0f, 6.0f, 10.0f, 13.0f, 30.0f}) {
    NewtonWorldPtr w = NewtonCreate();
    NewtonCollision* shape = NewtonCreateSphere(w.get(), r);
    NewtonBody* body = NewtonCreateBody(w.get(), shape);
    NewtonBodySetMassMatrix(body, 1, 1, 1, 1);
    const Matrix centre = At(0, 10, 0);
    NewtonBodySetMatrix(body, centre.data());
    NewtonBodySetForceAndTorqueCallback(body, Buoyancy);
    gHeight = water;
    gForce = gTorque = {0, 0, 0};
    NewtonUpdate(w.get(), 1 / 60.0f);
    const float h = std::clamp(water - (10 - r), 0.0f, 2 * r);
    const float cap = 3.14159265f * h * h * (3 * r - h) / 3;
    EXPECT_NEAR(gForce[1], 2 * 0.5f * cap, 0.03f * ballVolume) << "water at " << water;
    EXPECT_NEAR(gTorque[0], 0, 1e-2f);
    EXPECT_NEAR(gTorque[2], 0, 1e-2f);
  }

  // On a floor it rests with its centre one radius up, wherever it touches the floor's triangles.
  MakeFloor(world.get(), 200, 4);
  for (float x : {0.0f, 37.0f, 100.0f}) {
    NewtonBody* body = NewtonCreateBody(world.get(), ball);
    NewtonBodySetMassMatrix(body, 2, 1, 1, 1);
    const Matrix drop = At(x, 20, x / 2);
    NewtonBodySetMatrix(body, drop.data());
    NewtonBodySetForceAndTorqueCallback(body, Gravity);
  }
  NewtonReleaseCollision(world.get(), ball);
  Simulate(world.get(), 3);
  int balls = 0;
  NewtonWorldForEachBodyDo(world.get(), [&](NewtonBody* body) {
    if (NewtonBodyGetCollision(body) != ball) return;
    ++balls;
    EXPECT_NEAR(GetMatrix(body)[13], r, 0.05f);
  });
  EXPECT_EQ(balls, 3);
}

// A ball rolling on a floor without slipping, with and without rolling resistance; no damping.
TEST_F(BodyTest, RollingResistanceStopsARollingBall) {
  MakeFloor(world.get(), 400, 4);
  NewtonCollision* shape = NewtonCreateSphere(world.get(), 1);
  auto roll = [&](float resistance) {
    NewtonBody* ball = NewtonCreateBody(world.get(), shape);
    NewtonBodySetMassMatrix(ball, 1, 0.4f, 0.4f, 0.4f);
    NewtonBodySetLinearDamping(ball, 0);
    const float noDamping[3] = {0, 0, 0};
    NewtonBodySetAngularDamping(ball, noDamping);
    NewtonBodySetRollingResistance(ball, resistance);
    NewtonBodySetForceAndTorqueCallback(ball, Gravity);
    const Matrix at = At(resistance > 0 ? -300 : 300, 1, 0);
    NewtonBodySetMatrix(ball, at.data());
    const float v[3] = {10, 0, 0}, w[3] = {0, 0, -10};
    NewtonBodySetVelocity(ball, v);
    NewtonBodySetOmega(ball, w);
    return ball;
  };
  NewtonBody* free = roll(0);
  NewtonBody* resisted = roll(0.2f);
  NewtonReleaseCollision(world.get(), shape);
  // Against the floor half the resistance acts: a torque of 0.1 times the normal force, which slows
  // this ball by 0.1 · 19.8 / 1.4 = 1.4 units/s².
  Simulate(world.get(), 3);
  EXPECT_NEAR(Velocity(free)[0], 10, 0.3f);
  EXPECT_NEAR(Velocity(resisted)[0], 10 - 3 * 1.41f, 1);
  Simulate(world.get(), 6);
  EXPECT_NEAR(Velocity(free)[0], 10, 0.5f);
  EXPECT_LT(std::fabs(Velocity(resisted)[0]), 0.3f);
}

// A body drifting at 1.5 units/s: awake under the default thresholds, asleep after 2 s under higher.
TEST_F(BodyTest, SleepingThresholdsAreThoseOfTheBody) {
  struct Case {
    float linear, angular;
    int asleep;
  } cases[] = {{0.8f, 0.25f, 0}, {2, 0.5f, 1}, {2, 0, 0}};
  for (const Case& c : cases) {
    NewtonBody* body = MakeBox(world.get(), 2, At(0, 100, 0));
    NewtonBodySetForceAndTorqueCallback(body, nullptr);
    NewtonBodySetLinearDamping(body, 0);
    if (c.linear != 0.8f) NewtonBodySetSleepingThresholds(body, c.linear, c.angular);
    const float v[3] = {1.5f, 0, 0};
    NewtonBodySetVelocity(body, v);
    Simulate(world.get(), 3);
    EXPECT_EQ(NewtonBodyGetSleepingState(body), c.asleep) << c.linear << " " << c.angular;
    NewtonDestroyBody(world.get(), body);
  }
}

std::array<float, 3> gDragForce;
void Drag(NewtonBody* body) {
  const float gravity[3] = {0, -2, 0};
  NewtonBodyAddBuoyancyForce(body, 0, 0.5f, 0, gravity, WaterAt, nullptr);
  NewtonBodyGetForce(body, gDragForce.data());
}

TEST_F(BodyTest, BuoyancyDragGrowsWithTheSubmergedFraction) {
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
