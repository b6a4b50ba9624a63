// The car on fixture levels and the Playground: engine curve, driving, steering, brakes, reset,
// the riding camera and two cars in one level.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "TestSupport.h"
#include "app/Kez_Engine.h"
#include "app/Kez_Startup.h"
#include "level/LevelFixtures.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Vehicle.h"
#include "physics/PhysicsWorldFixture.h"
#include "platform/Keyboard.h"
#include "platform/OffscreenGL.h"

using levelfixtures::TempDir;

namespace {

constexpr float kPi = 3.14159265f;
// Height of the chassis centre when the car rests on a floor at 0: tire radius, half the suspension
// travel, half the chassis height.
constexpr float kRestHeight = 5 + 0.625f + 5;

// A level whose world model is one floor of side 1000 around the origin at height 0 (file axes).
bspfile::Level FloorLevel() {
  bspfile::Level level;
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  level.textures.push_back({"textures/none"});
  bspfile::Face face;
  face.firstVertex = 0;
  face.vertexCount = 4;
  face.meshVertCount = 6;
  const float corners[4][2] = {{-500, -500}, {-500, 500}, {500, 500}, {500, -500}};
  for (const auto& c : corners) {
    bspfile::Vertex v;
    v.position = {c[0], c[1], 0};
    level.vertices.push_back(v);
  }
  level.meshVerts = {0, 1, 2, 0, 2, 3};
  level.faces.push_back(face);
  bspfile::Model world;
  world.faceCount = 1;
  world.mins = {-500, -500, -16};
  world.maxs = {500, 500, 16};
  level.models.push_back(world);
  return level;
}

TMatrix4 Matrix(const NewtonBody* body) {
  TMatrix4 m;
  NewtonBodyGetMatrix(body, m.m);
  return m;
}

TVector3 Position(const NewtonBody* body) {
  const TMatrix4 m = Matrix(body);
  return MakeVector(m[12], m[13], m[14]);
}

float Speed(const NewtonBody* body) {
  float v[3];
  NewtonBodyGetVelocity(body, v);
  return std::hypot(v[0], v[1], v[2]);
}

// Degrees between the chassis up axis and world up.
float TiltDegrees(const NewtonBody* body) {
  return std::acos(std::clamp(Matrix(body)[5], -1.0f, 1.0f)) * 180 / kPi;
}

// Heading of the car's front (chassis -x) in degrees, counter-clockwise seen from above; 0 = -x.
float HeadingDegrees(const NewtonBody* body) {
  const TMatrix4 m = Matrix(body);
  return std::atan2(-m[2], m[0]) * 180 / kPi;
}

class VehicleTest : public PhysicsWorldTest {
 protected:
  // A fresh world with the flat floor and a car spawned at `at` (level units, system axes), the
  // way the spawner places one. The player stands out of the way.
  void OpenFloor(const TVector3& at = MakeVector(0, kRestHeight + 1, 0)) {
    Open(FloorLevel(), "maps/floor.bsp");
    if (HasFatalFailure()) return;
    PlacePlayerBody(MakeVector(400, 30, 400));
    Spawn(at);
  }
  void Spawn(const TVector3& at) {
    Level.VehicleSpawn = at;
    Level.HasVehicle = true;
    SpawnVehicle();
    ASSERT_NE(Vehicle, nullptr);
  }

  // Riding frames at 60 per second: the keys, then the physics step.
  void Drive(float seconds, std::initializer_list<int> keys = {}) {
    for (int key : keys) platform::SetAsyncKeyState(key, true);
    HiResTimer->FrameTime = 1 / 60.0;
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) {
      Vehicle->DriveFromKeys();
      AlignPlayerBody();
      StepPhysics();
    }
    for (int key : keys) platform::SetAsyncKeyState(key, false);
  }
};

TEST_F(VehicleTest, ThrottleFollowsTheEngineCurveOnTheSteeringTiresOnly) {
  OpenFloor();
  struct Case {
    float speed, throttle, torque;
  };
  // rpm = speed × 153.9, held within 1000 .. 6000; torque rpm / 0.5 below 4000, else rpm / 1.5.
  const Case cases[] = {
      {0, 250, 2000},                  // standstill: rpm raised to 1000
      {0, -250, -2000},                // reverse: only the sign of the throttle counts
      {0, 0, 0},                       // no throttle, no torque
      {-20, 1, 2000},                  // rolling backwards counts as standstill
      {3990 / 153.9f, 250, 7980},      // just below the drop
      {4010 / 153.9f, 250, 2673.33f},  // just above it
      {6000 / 153.9f, -0.5f, -4000},   // the cap
      {100, 250, 4000},                // beyond the cap
  };
  for (const Case& c : cases) {
    for (const auto& tire : Vehicle->Tires) tire->Speed = c.speed;
    Vehicle->SetThrottle(c.throttle);
    EXPECT_NEAR(Vehicle->Tires[2]->Torque, c.torque, 0.1f) << "speed " << c.speed;
    EXPECT_NEAR(Vehicle->Tires[3]->Torque, c.torque, 0.1f) << "speed " << c.speed;
    EXPECT_EQ(Vehicle->Tires[0]->Torque, 0);
    EXPECT_EQ(Vehicle->Tires[1]->Torque, 0);
  }
}

TEST_F(VehicleTest, SpawnedCarSettlesUprightOnItsFourTires) {
  OpenFloor(MakeVector(30, kRestHeight + 5, -20));
  EXPECT_EQ(Vehicle->Tires.size(), 4u);
  EXPECT_NE(dynamic_cast<TNewtonSteeringTire*>(Vehicle->Tires[2].get()), nullptr);
  EXPECT_EQ(dynamic_cast<TNewtonSteeringTire*>(Vehicle->Tires[0].get()), nullptr);
  Drive(3);
  const TVector3 p = Position(Vehicle->Body);
  EXPECT_NEAR(p.x, 30, 0.1f);
  EXPECT_NEAR(p.y, kRestHeight, 0.2f);
  EXPECT_NEAR(p.z, -20, 0.1f);
  EXPECT_LT(TiltDegrees(Vehicle->Body), 1);
  EXPECT_LT(Speed(Vehicle->Body), 0.05f);
  // The drawn box and tires follow the bodies.
  EXPECT_EQ(Vehicle->ChassisBox->Matrix[13], Matrix(Vehicle->Body)[13]);
  EXPECT_NEAR(Vehicle->Tires[0]->Cylinder->Matrix[12], 40, 0.1f);
  EXPECT_NEAR(Vehicle->Tires[0]->Cylinder->Matrix[13], 5, 0.2f) << "the hub one radius above the floor";
}

TEST_F(VehicleTest, UpArrowDrivesForwardAndReleasingRollsToAStop) {
  OpenFloor();
  Drive(1);
  const TVector3 start = Position(Vehicle->Body);
  Drive(2, {platform::VK_UP});
  const TVector3 moved = Position(Vehicle->Body);
  EXPECT_LT(moved.x - start.x, -30) << "the front, where the steering tires are, is -x";
  EXPECT_NEAR(moved.z, start.z, 1);
  EXPECT_LT(TiltDegrees(Vehicle->Body), 5);
  EXPECT_GT(Speed(Vehicle->Body), 20);
  EXPECT_GT(Vehicle->Tires[2]->Speed, 20) << "the rim speed the engine curve reads";

  Drive(1);
  EXPECT_EQ(Vehicle->Tires[2]->Torque, 0) << "released keys remove the drive torque";
  Drive(14);
  EXPECT_LT(Speed(Vehicle->Body), 0.2f);
  EXPECT_LT(TiltDegrees(Vehicle->Body), 2);

  const float stopped = Position(Vehicle->Body).x;
  Drive(2, {platform::VK_DOWN});
  EXPECT_GT(Position(Vehicle->Body).x, stopped + 10) << "the down arrow drives backwards";
}

TEST_F(VehicleTest, SteeringTurnsTheWayOfTheArrow) {
  struct Case {
    std::initializer_list<int> keys;
    float sign;  // of the heading change, counter-clockwise seen from above
  };
  const Case cases[] = {
      {{platform::VK_UP, platform::VK_LEFT}, 1},
      {{platform::VK_UP, platform::VK_RIGHT}, -1},
      {{platform::VK_UP, platform::VK_LEFT, platform::VK_RIGHT}, -1},  // the later call wins
  };
  for (const Case& c : cases) {
    OpenFloor();
    Drive(1);
    Drive(2, c.keys);
    const float heading = HeadingDegrees(Vehicle->Body);
    EXPECT_GT(heading * c.sign, 20) << "heading " << heading;
    EXPECT_GT(Position(Vehicle->Body).z * c.sign, 5) << "left of a car heading -x is +z";
    EXPECT_LT(TiltDegrees(Vehicle->Body), 15);
    DestroyPhysicsWorld();
  }
}

TEST_F(VehicleTest, SteeringTurnsAQuarterOfTheRemainingWayEachStep) {
  OpenFloor();
  NewtonJoint* joint = Vehicle->Joint;
  const int steering = 3;  // the first steering tire's id
  platform::SetAsyncKeyState(platform::VK_LEFT, true);
  Vehicle->DriveFromKeys();
  float expected = 0;
  HiResTimer->FrameTime = 1 / 60.0;
  for (int step = 0; step < 3; ++step) {
    StepPhysics();
    expected += (0.5235988f - expected) * 0.25f;
    EXPECT_NEAR(NewtonVehicleGetTireSteerAngle(joint, steering), expected, 1e-5f);
  }
  EXPECT_EQ(NewtonVehicleGetTireSteerAngle(joint, 1), 0) << "plain tires do not steer";
  platform::SetAsyncKeyState(platform::VK_LEFT, false);
  Vehicle->DriveFromKeys();
  StepPhysics();
  EXPECT_NEAR(NewtonVehicleGetTireSteerAngle(joint, steering), expected * 0.75f, 1e-5f)
      << "released arrows turn back towards straight ahead";
}

TEST_F(VehicleTest, SpaceBrakesToAStopMuchSoonerThanRollingOut) {
  for (const bool brake : {true, false}) {
    OpenFloor();
    Drive(1);
    Drive(2, {platform::VK_UP});
    ASSERT_GT(Speed(Vehicle->Body), 20);
    Drive(3, brake ? std::initializer_list<int>{platform::VK_SPACE} : std::initializer_list<int>{});
    if (brake) {
      EXPECT_LT(Speed(Vehicle->Body), 0.5f);
      EXPECT_LT(TiltDegrees(Vehicle->Body), 3);
    } else {
      EXPECT_GT(Speed(Vehicle->Body), 5);
    }
    DestroyPhysicsWorld();
  }
}

TEST_F(VehicleTest, TiresInTheAirGetNoBrake) {
  // The car stands across the floor's east edge: the plain tires (x + 10) hang over it.
  OpenFloor(MakeVector(495, kRestHeight, 0));
  Drive(1 / 60.0f);
  ASSERT_EQ(NewtonVehicleTireIsAirBorne(Vehicle->Joint, 1), 1);
  ASSERT_EQ(NewtonVehicleTireIsAirBorne(Vehicle->Joint, 3), 0);
  Vehicle->SetBrakes(1);
  EXPECT_EQ(Vehicle->Tires[0]->Brake, 0);
  EXPECT_EQ(Vehicle->Tires[1]->Brake, 0);
  EXPECT_EQ(Vehicle->Tires[2]->Brake, 1);
  EXPECT_EQ(Vehicle->Tires[3]->Brake, 1);
  StepPhysics();
  for (const auto& tire : Vehicle->Tires) EXPECT_EQ(tire->Brake, 0) << "every step consumes the brake";

  // A car in the air keeps rolling with the brake held.
  const float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 300, 0, 1};
  NewtonBodySetMatrix(Vehicle->Body, up);
  const float fast[3] = {-30, 0, 0};
  NewtonBodySetVelocity(Vehicle->Body, fast);
  Drive(0.1f, {platform::VK_SPACE});
  float v[3];
  NewtonBodyGetVelocity(Vehicle->Body, v);
  EXPECT_LT(v[0], -29);
}

TEST_F(VehicleTest, ReturnPutsTheCarUprightFiveUnitsUpAtRest) {
  OpenFloor();
  Drive(1);
  // Knock it onto its side, moving and spinning.
  const float c = std::cos(1.4f), s = std::sin(1.4f);
  const float side[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 12, 9, -7, 1};
  NewtonBodySetMatrix(Vehicle->Body, side);
  const float v[3] = {5, 3, -2}, w[3] = {1, 2, 3};
  NewtonBodySetVelocity(Vehicle->Body, v);
  NewtonBodySetOmega(Vehicle->Body, w);
  Vehicle->Tires[2]->Torque = 500;

  platform::SetAsyncKeyState(platform::VK_RETURN, true);
  Vehicle->DriveFromKeys();
  platform::SetAsyncKeyState(platform::VK_RETURN, false);
  const TMatrix4 m = Matrix(Vehicle->Body);
  const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 12, 14, -7, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]) << "element " << i;
  EXPECT_EQ(Speed(Vehicle->Body), 0);
  float omega[3];
  NewtonBodyGetOmega(Vehicle->Body, omega);
  EXPECT_EQ(std::hypot(omega[0], omega[1], omega[2]), 0);
  EXPECT_EQ(Vehicle->Tires[2]->Torque, 0);

  Drive(3);
  EXPECT_LT(TiltDegrees(Vehicle->Body), 1) << "it lands on its tires";
  EXPECT_NEAR(Position(Vehicle->Body).y, kRestHeight, 0.2f);
}

TEST_F(VehicleTest, RidingCameraFollowsTheChassisFromBehind) {
  OpenFloor();
  Drive(1);
  Drive(0.5f, {platform::VK_UP, platform::VK_LEFT});  // some yaw and pitch to follow
  InVehicle = true;
  UpdateScene();
  EXPECT_TRUE(InVehicle);
  EXPECT_TRUE(Camera->VehicleMode);

  // view = translate(offset) · rotate(A about y) · rotate(B about y) · inverse(chassis)
  const TMatrix4 chassis = Vehicle->Matrix;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Camera->Apply();
  float view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  glLoadIdentity();
  glTranslatef(Camera->VehicleOffset.x, Camera->VehicleOffset.y, Camera->VehicleOffset.z);
  glRotatef(Camera->VehicleAngleA, 0, 1, 0);
  glRotatef(Camera->VehicleAngleB, 0, 1, 0);
  // The inverse of a rigid transform: transposed rotation, rotated and negated translation.
  float inverse[16] = {};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) inverse[4 * c + r] = chassis[4 * r + c];
    inverse[12 + r] =
        -(chassis[4 * r] * chassis[12] + chassis[4 * r + 1] * chassis[13] + chassis[4 * r + 2] * chassis[14]);
  }
  inverse[15] = 1;
  glMultMatrixf(inverse);
  float expected[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, expected);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view[i], expected[i], 1e-3f) << "element " << i;

  // With the riding view of a new world the eye sits 100 behind the car (+x, chassis space) and 20
  // up: the world point of chassis-space (100, 20, 0) lands on the eye, the view's origin.
  float eye[3];
  const float px = chassis[0] * 100 + chassis[4] * 20 + chassis[12];
  const float py = chassis[1] * 100 + chassis[5] * 20 + chassis[13];
  const float pz = chassis[2] * 100 + chassis[6] * 20 + chassis[14];
  for (int r = 0; r < 3; ++r) eye[r] = view[r] * px + view[4 + r] * py + view[8 + r] * pz + view[12 + r];
  EXPECT_NEAR(eye[0], 0, 1e-2f);
  EXPECT_NEAR(eye[1], 0, 1e-2f);
  EXPECT_NEAR(eye[2], 0, 1e-2f);
}

TEST_F(VehicleTest, TwoCarsDriveOnlyTheLaterAndGoWithTheWorld) {
  OpenFloor(MakeVector(0, kRestHeight + 1, 100));
  TNewtonVehicle* first = Vehicle;
  Spawn(MakeVector(0, kRestHeight + 1, -100));
  TNewtonVehicle* second = Vehicle;
  ASSERT_NE(first, second);
  int bodies = 0;
  NewtonWorldForEachBodyDo(PhysicsWorld.get(), [&](NewtonBody*) { ++bodies; });
  EXPECT_EQ(bodies, 4) << "level, player and both chassis";
  EXPECT_EQ(PrimitiveManager->Primitives.size(), 10u);

  Drive(1);
  const TVector3 firstAt = Position(first->Body), secondAt = Position(second->Body);
  Drive(1.5f, {platform::VK_UP});
  EXPECT_NEAR(Position(first->Body).x, firstAt.x, 0.1f) << "the earlier car stays undriven";
  EXPECT_LT(Position(second->Body).x, secondAt.x - 10);

  DestroyPhysicsWorld();
  EXPECT_EQ(Vehicle, nullptr);
  EXPECT_FALSE(Level.HasVehicle);
}

TEST_F(VehicleTest, PlaygroundCarDrivesAHundredUnitsForwardUpright) {
  BaseDir = testsupport::BinDir();
  CreatePhysicsWorld();
  ASSERT_TRUE(LoadLevel(Level, "maps/Playground.bsp"));
  BuildLevelCollision(Level);
  ASSERT_TRUE(Level.HasVehicle);  // the level load spawned the car
  ASSERT_NE(Vehicle, nullptr);
  Drive(1);
  const TVector3 start = Position(Vehicle->Body);
  EXPECT_NEAR(start.x, Level.VehicleSpawn.x, 0.5f);
  EXPECT_NEAR(start.z, Level.VehicleSpawn.z, 0.5f);
  EXPECT_LT(TiltDegrees(Vehicle->Body), 2);

  float driven = 0;
  while (start.x - Position(Vehicle->Body).x < 100 && driven < 5) {
    Drive(0.1f, {platform::VK_UP});
    driven += 0.1f;
    ASSERT_LT(TiltDegrees(Vehicle->Body), 10) << "after " << driven << " s";
  }
  EXPECT_GE(start.x - Position(Vehicle->Body).x, 100);
  EXPECT_NEAR(Position(Vehicle->Body).z, start.z, 5);
  Drive(4, {platform::VK_SPACE});
  EXPECT_LT(TiltDegrees(Vehicle->Body), 3);
}

}  // namespace
