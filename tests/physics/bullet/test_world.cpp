// The world on real Bullet: stepping in equal, bounded sub-steps, the force callbacks, removal
// during an update, teleports and the world box.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "physics/bullet/BulletFixture.h"

namespace {

using namespace bullettest;

TEST_F(WorldTest, BoxDroppedOnTreeComesToRestOnIt) {
  MakeFloor(world.get());
  NewtonBody* box = MakeBox(world.get(), 10, At(0, 30, 0));
  Simulate(world.get(), 4);
  EXPECT_NEAR(GetMatrix(box)[13], 5, 0.2);
  const auto v = Velocity(box);
  EXPECT_LT(std::hypot(v[0], v[1], v[2]), 0.05);
  EXPECT_LT(TiltDegrees(box), 1);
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

// A fast body without continuous collision cuts every sub-step of the world into pieces; with it,
// the body is swept alone and the world keeps one step per sub-step. A slow body's force callback
// counts the pieces of one 1/60 s update.
TEST_F(WorldTest, OnlyFastBodiesWithoutContinuousCollisionCutTheSubSteps) {
  NewtonBody* slow = MakeBox(world.get(), 8, At(0, 100, 0));
  NewtonBodySetForceAndTorqueCallback(slow, CountingGravity);
  NewtonBody* fast = MakeBox(world.get(), 2, At(-500, 100, 0));
  const float velocity[3] = {600, 0, 0};  // 10 units a sub-step, many times its reach
  struct Case {
    unsigned mode;
    int least, most;
  } cases[] = {{0, 8, 32}, {1, 1, 1}, {0, 8, 32}};
  for (const Case& c : cases) {
    NewtonBodySetContinuousCollisionMode(fast, c.mode);
    NewtonBodySetVelocity(fast, velocity);
    gCallbacks = 0;
    NewtonUpdate(world.get(), 1 / 60.0f);
    EXPECT_GE(gCallbacks, c.least) << "mode " << c.mode;
    EXPECT_LE(gCallbacks, c.most) << "mode " << c.mode;
  }
}

// A floor with a wall of one face at x = 50 standing on it, its front towards -x: one tree, as a
// level's floor and walls are.
NewtonBody* MakeFloorAndWall(NewtonWorld* world) {
  NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
  NewtonTreeCollisionBeginBuild(tree);
  const float floor[12] = {-200, 0, -200, -200, 0, 200, 200, 0, 200, 200, 0, -200};
  const float wall[12] = {50, 0, -200, 50, 0, 200, 50, 200, 200, 50, 200, -200};
  NewtonTreeCollisionAddFace(tree, 4, floor, 12, 1);
  NewtonTreeCollisionAddFace(tree, 4, wall, 12, 1);
  NewtonTreeCollisionEndBuild(tree, 1);
  NewtonBody* body = NewtonCreateBody(world, tree);
  NewtonReleaseCollision(world, tree);
  return body;
}

// Swept bodies from a pin's thickness to a crate's, thrown at the wall along the floor or through
// the air at up to three times the fastest throw: none passes it, and each bounces back off it.
TEST(ContinuousCollision, SweptBodiesNeitherPassAThinWallNorStickToIt) {
  for (const float side : {3.0f, 10.0f, 32.0f}) {
    for (const float speed : {300.0f, 2000.0f, 6000.0f}) {
      for (const float height : {0.0f, 40.0f}) {
        NewtonWorldPtr world = NewtonCreate();
        MakeFloorAndWall(world.get());
        NewtonBody* body = MakeBox(world.get(), side, At(0, side / 2 + height, 0));
        NewtonBodySetContinuousCollisionMode(body, 1);
        const float velocity[3] = {speed, 0, 0};
        NewtonBodySetVelocity(body, velocity);
        float farthest = -1e9f, backwards = 0;
        for (int i = 0; i < 60; ++i) {
          NewtonUpdate(world.get(), 1 / 60.0f);
          farthest = std::max(farthest, GetMatrix(body)[12]);
          backwards = std::min(backwards, Velocity(body)[0]);
        }
        SCOPED_TRACE("side " + std::to_string(side) + ", " + std::to_string(speed) + " units/s, " +
                     std::to_string(height) + " above the floor");
        EXPECT_LT(farthest, 50) << "it passed the wall";
        EXPECT_LT(backwards, -0.05f * speed) << "it did not bounce";
      }
    }
  }
}

// A small swept ball just above a one-sided floor, a much heavier box (a heap's weight) starting
// in it from above: the solver pushes the ball out of the box in one step, with no sweep, deep into
// the floor, and once its centre was behind the floor the floor's own contact pushed it out below
// (under a heap of thrown bodies in a small room, bowling balls and pins fell below the level).
// Its centre now never passes the floor, whatever the weight.
TEST(ContinuousCollision, SweptBodiesPushedOutOfOthersStayAboveTheFloor) {
  struct Case {
    float radius;   // the ball's (units): a bowling ball, a football-sized one, a pin's thickness
    float overlap;  // how deep the box starts in it (units)
    float boxMass;  // the ball weighs 10
    float gap;      // between the ball and the floor at the start (units)
  };
  const Case cases[] = {
      {4.3f, 8, 2000, 1.5f}, {4.3f, 8, 1000, 1.5f}, {11, 16, 4000, 1.5f}, {2.5f, 6, 1000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + ", box " + std::to_string(c.boxMass));
    NewtonWorldPtr world = NewtonCreate();
    MakeFloor(world.get(), 200, 4);
    NewtonCollision* sphere = NewtonCreateSphere(world.get(), c.radius);
    NewtonBody* ball = NewtonCreateBody(world.get(), sphere);
    NewtonReleaseCollision(world.get(), sphere);
    const float inertia = 0.4f * 10 * c.radius * c.radius;
    NewtonBodySetMassMatrix(ball, 10, inertia, inertia, inertia);
    NewtonBodySetMatrix(ball, At(0, c.radius + c.gap, 0).data());
    NewtonBodySetForceAndTorqueCallback(ball, Gravity);
    NewtonBodySetContinuousCollisionMode(ball, 1);
    NewtonBody* box = MakeBox(world.get(), 32, At(0, 2 * c.radius + c.gap + 16 - c.overlap, 0), c.boxMass);
    NewtonBodySetContinuousCollisionMode(box, 1);
    float lowest = 1e9f;
    for (int i = 0; i < 120; ++i) {
      NewtonUpdate(world.get(), 1 / 60.0f);
      lowest = std::min(lowest, GetMatrix(ball)[13]);
    }
    EXPECT_GT(lowest, 0) << "the ball's centre went below the floor";
    EXPECT_GT(GetMatrix(box)[13], GetMatrix(ball)[13]);
  }
}

// A heap of boxes in one spot, each touching every other, removed together: the rest of the world
// goes on (the box beside the heap stays on the floor and a box dropped on it lands on it).
TEST_F(WorldTest, BodiesRemovedTogetherLeaveTheRestColliding) {
  MakeFloor(world.get());
  NewtonBody* keeper = MakeBox(world.get(), 4, At(50, 2, 0));
  std::vector<NewtonBody*> heap;
  for (int i = 0; i < 200; ++i)
    heap.push_back(MakeBox(world.get(), 4, At(0.01f * static_cast<float>(i), 10, 0)));
  NewtonUpdate(world.get(), 1 / 60.0f);
  NewtonDestroyBodies(world.get(), heap.data(), static_cast<int>(heap.size()));
  int count = 0;
  NewtonWorldForEachBodyDo(world.get(), [&](NewtonBody*) { ++count; });
  EXPECT_EQ(count, 2);
  NewtonBody* dropped = MakeBox(world.get(), 4, At(50, 20, 0));
  Simulate(world.get(), 3);
  EXPECT_NEAR(GetMatrix(keeper)[13], 2, 0.2);
  EXPECT_NEAR(GetMatrix(dropped)[13], 6, 0.3);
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

}  // namespace
