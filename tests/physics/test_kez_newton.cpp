// The physics world on fixture levels: the player body, contacts, walking, jumping, the level
// collision and world replacement.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Kez_Engine.h"
#include "app/Kez_Startup.h"
#include "level/LevelFixtures.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/PhysicsWorldFixture.h"
#include "platform/OffscreenGL.h"

using levelfixtures::TempDir;

namespace {

// A parallelogram face from `corner` along the edges u then v (file axes), wound as the level
// compiler winds a front face: clockwise seen from the side u x v points to.
void AddQuadFace(bspfile::Level& level, const std::array<float, 3>& corner, const std::array<float, 3>& u,
                 const std::array<float, 3>& v, int type = 1) {
  bspfile::Face face;
  face.type = type;
  face.firstVertex = static_cast<std::int32_t>(level.vertices.size());
  face.vertexCount = 4;
  face.firstMeshVert = static_cast<std::int32_t>(level.meshVerts.size());
  face.meshVertCount = 6;
  const float steps[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto& c : steps) {
    bspfile::Vertex vertex;
    for (int k = 0; k < 3; ++k) vertex.position[k] = corner[k] + c[0] * u[k] + c[1] * v[k];
    level.vertices.push_back(vertex);
  }
  for (std::int32_t mv : {0, 1, 2, 0, 2, 3}) level.meshVerts.push_back(mv);
  level.faces.push_back(face);
}

// A horizontal square (file axes, z up) from (x0, y0) of side `size` at height z, its front up.
void AddFloor(bspfile::Level& level, float x0, float y0, float size, float z, int type = 1) {
  AddQuadFace(level, {x0, y0, z}, {size, 0, 0}, {0, size, 0}, type);
}

// A wall across the file's x axis at file y, `width` wide from x0 and `height` high from z0, its
// front towards -y.
void AddWall(bspfile::Level& level, float x0, float width, float y, float z0, float height) {
  AddQuadFace(level, {x0, y, z0}, {width, 0, 0}, {0, 0, height});
}

bspfile::Model ModelOf(const bspfile::Level& level, int firstFace) {
  bspfile::Model model;
  model.firstFace = firstFace;
  model.faceCount = static_cast<std::int32_t>(level.faces.size()) - firstFace;
  model.mins = {-1000, -1000, -100};
  model.maxs = {1000, 1000, 100};
  return model;
}

// A level whose world model is one floor of side 1000 around the origin at file height z.
bspfile::Level FloorLevel(float z = 0) {
  bspfile::Level level;
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  level.textures.push_back({"textures/none"});
  AddFloor(level, -500, -500, 1000, z);
  level.models.push_back(ModelOf(level, 0));
  return level;
}

using Triangle = std::array<float, 9>;

std::vector<Triangle> LevelTriangles() {
  std::vector<Triangle> triangles;
  NewtonBodyForEachPolygonDo(LevelBody, [&](NewtonBody*, int n, const float* p, int id) {
    EXPECT_EQ(n, 3);
    EXPECT_EQ(id, 1);
    Triangle t;
    std::copy(p, p + 9, t.begin());
    triangles.push_back(t);
  });
  return triangles;
}

float VerticalSpeed() {
  float v[3];
  NewtonBodyGetVelocity(PlayerBody, v);
  return v[1];
}

TEST_F(PhysicsWorldTest, NewWorldHoldsThePlayerSetsTheRidingViewAndLoadsTheLogo) {
  BaseDir = testsupport::BinDir();
  Camera->VehicleAngleB = 5;
  CreatePhysicsWorld();
  EXPECT_TRUE(PhysicsReady);
  EXPECT_EQ(BodyCount(), 1);
  EXPECT_EQ(NewtonBodyGetUserData(PlayerBody), &PlayerContact);
  EXPECT_EQ(VehicleMaterial, DefaultMaterial);
  EXPECT_NE(PlayerMaterial, ObjectMaterial);
  EXPECT_EQ(Camera->VehicleAngleA, 0);
  EXPECT_EQ(Camera->VehicleAngleB, -90);
  EXPECT_EQ(Camera->VehicleOffset.y, -20);
  EXPECT_EQ(Camera->VehicleOffset.z, -100);
  EXPECT_NE(LogoTexture, 0u);
  EXPECT_TRUE(glIsTexture(LogoTexture));
}

TEST_F(PhysicsWorldTest, PlayerFallsOntoTheFloorAndTouchesIt) {
  Open(FloorLevel());
  PlacePlayerBody(MakeVector(10, 40, -20));
  PlayerContact = false;
  Frames(0.5f);
  EXPECT_FALSE(PlayerContact) << "touching before it landed";
  Frames(2.5f);
  const TVector3 p = GetPlayerPosition();
  EXPECT_NEAR(p.y, StandSize.y / 2, 0.5);  // the 45-high box stands on the floor
  EXPECT_NEAR(p.x, 10, 0.5);
  EXPECT_NEAR(p.z, -20, 0.5);
  EXPECT_TRUE(PlayerContact);
}

TEST_F(PhysicsWorldTest, TouchingOnlyAnObjectLeavesTheFlagClear) {
  Open(FloorLevel(-200));
  // A static crate in the objects' group, far above the level's floor.
  NewtonCollision* shape = NewtonCreateBox(PhysicsWorld.get(), 100, 10, 100, nullptr);
  NewtonBody* crate = NewtonCreateBody(PhysicsWorld.get(), shape);
  NewtonReleaseCollision(PhysicsWorld.get(), shape);
  NewtonBodySetMaterialGroupID(crate, ObjectMaterial);
  PlacePlayerBody(MakeVector(0, 30, 0));
  PlayerContact = false;
  Frames(3);
  EXPECT_NEAR(GetPlayerPosition().y, 5 + StandSize.y / 2, 0.5);  // standing on the crate
  EXPECT_FALSE(PlayerContact);

  NewtonBodySetMaterialGroupID(crate, DefaultMaterial);  // the same crate as level geometry
  Frames(0.25f);
  EXPECT_TRUE(PlayerContact);
}

TEST_F(PhysicsWorldTest, WalkingMovesTheBodyAlongTheFloor) {
  Open(FloorLevel());
  PlacePlayerBody(MakeVector(0, StandSize.y / 2, 0));
  Frames(0.5f);
  Camera->Yaw = 30;
  SetPlayerVelocity(MakeVector(0, 0, -80));
  Frames(0.5f);
  const TVector3 p = GetPlayerPosition();
  EXPECT_LT(p.z, -25);
  EXPECT_NEAR(p.x, 0, 1);
  EXPECT_NEAR(p.y, StandSize.y / 2, 0.5);
  TMatrix4 m;
  NewtonBodyGetMatrix(PlayerBody, m.m);
  EXPECT_NEAR(m[5], 1, 1e-5);  // upright
}

TEST_F(PhysicsWorldTest, AlignTurnsTheBodyToTheCameraYawInPlace) {
  CreatePhysicsWorld();
  PlacePlayerBody(MakeVector(5, 6, 7));
  for (float yaw : {30.0f, -135.0f, 270.0f}) {
    Camera->Yaw = yaw;
    AlignPlayerBody();
    TMatrix4 m;
    NewtonBodyGetMatrix(PlayerBody, m.m);
    TMatrix4 expected;
    MatrixIdentity(expected);
    RotationFromEuler(expected, MakeVector(0, yaw, 0));
    SetTranslation(expected, MakeVector(5, 6, 7));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << "yaw " << yaw << " element " << i;
  }
}

// The jump key held down: each landing allows exactly one jump of 20 units/s.
TEST_F(PhysicsWorldTest, JumpAddsTwentyOncePerContact) {
  Open(FloorLevel());
  LevelLoaded = true;
  PlacePlayerBody(MakeVector(0, StandSize.y / 2 + 1, 0));
  Frames(1);
  ASSERT_TRUE(PlayerContact);

  KeyState['Z'] = 1;
  HiResTimer->FrameTime = 1 / 60.0;
  int jumps = 0;
  for (int frame = 0; frame < 60 * 5; ++frame) {
    const float before = VerticalSpeed();
    ProcessInput();
    const float after = VerticalSpeed();
    if (after != before) {
      ++jumps;
      EXPECT_NEAR(after - before, 20, 1e-4);
      EXPECT_FALSE(PlayerContact);
    }
    AlignPlayerBody();
    StepPhysics();
  }
  KeyState['Z'] = 0;
  // Up at 20 units/s against 19.8 units/s² is about two seconds in the air per jump.
  EXPECT_GE(jumps, 2);
  EXPECT_LE(jumps, 3);

  // A jump adds to whatever the body was doing.
  SetPlayerVelocity(MakeVector(3, -5, 2));
  PlayerJump();
  float v[3];
  NewtonBodyGetVelocity(PlayerBody, v);
  EXPECT_EQ((std::array<float, 3>{v[0], v[1], v[2]}), (std::array<float, 3>{3, 15, 2}));
}

float YawSpeed() {
  float w[3];
  NewtonBodyGetOmega(PlayerBody, w);
  return w[1];
}

// An off-centre knock must not set the body spinning: its yaw is the camera's alone. A spinning box,
// turned back every frame, ground its corners through a wall it walked into (and on a real level
// off the floor too).
TEST_F(PhysicsWorldTest, KnockedPlayerDoesNotSpinAndStopsAtAWall) {
  bspfile::Level level = FloorLevel();
  AddWall(level, -200, 400, 100, 0, 128);  // engine z -100, its front towards +z
  level.models[0] = ModelOf(level, 0);
  Open(level);
  Camera->Yaw = -10;  // walking slightly askew, as a player does
  PlacePlayerBody(MakeVector(0, StandSize.y / 2, -60));
  Frames(0.5f);

  // A crate flung at the body's side, 3 units off its centre.
  NewtonCollision* shape = NewtonCreateBox(PhysicsWorld.get(), 8, 8, 8, nullptr);
  NewtonBody* crate = NewtonCreateBody(PhysicsWorld.get(), shape);
  NewtonReleaseCollision(PhysicsWorld.get(), shape);
  NewtonBodySetMassMatrix(crate, 5, 50, 50, 50);
  TMatrix4 m;
  MatrixIdentity(m);
  SetTranslation(m, MakeVector(-30, 20, -57));
  NewtonBodySetMatrix(crate, m.m);
  const float fling[3] = {300, 0, 0};
  NewtonBodySetVelocity(crate, fling);
  float fastestTurn = 0, crateX = -30;
  for (int i = 0; i < 30; ++i) {
    Frames(1 / 60.0f);
    fastestTurn = std::max(fastestTurn, std::fabs(YawSpeed()));
    NewtonBodyGetMatrix(crate, m.m);
    crateX = std::max(crateX, m[12]);
  }
  ASSERT_GT(crateX, -10) << "the crate never reached the body";
  EXPECT_EQ(fastestTurn, 0);
  NewtonDestroyBody(PhysicsWorld.get(), crate);

  // Walking into the wall for three seconds, the velocity set every frame as the walk sets it.
  float lowest = GetPlayerPosition().y, nearest = GetPlayerPosition().z;
  for (int i = 0; i < 180; ++i) {
    SetPlayerWalkVelocity(MakeVector(-12.45f, 0, -70.6f));
    Frames(1 / 60.0f);
    const TVector3 p = GetPlayerPosition();
    lowest = std::min(lowest, p.y);
    nearest = std::min(nearest, p.z);
  }
  // The half width is 4: the centre stays in front of the wall by most of it, and on the floor.
  EXPECT_GT(nearest, -100 + 3);
  EXPECT_LT(nearest, -100 + 6) << "never reached the wall";
  EXPECT_NEAR(lowest, StandSize.y / 2, 0.5);
}

TEST_F(PhysicsWorldTest, LevelTrianglesReachTheTreeReversed) {
  bspfile::Level level = FloorLevel();
  // One more face: a single triangle (a, b, c) plus a stray mesh vertex that completes nothing.
  bspfile::Face face;
  face.type = 1;
  face.firstVertex = static_cast<std::int32_t>(level.vertices.size());
  face.vertexCount = 3;
  face.firstMeshVert = static_cast<std::int32_t>(level.meshVerts.size());
  face.meshVertCount = 4;
  for (const std::array<float, 3>& p : {std::array<float, 3>{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}) {
    bspfile::Vertex v;
    v.position = p;
    level.vertices.push_back(v);
  }
  for (std::int32_t mv : {0, 1, 2, 0}) level.meshVerts.push_back(mv);
  level.faces.push_back(face);
  level.models[0] = ModelOf(level, 0);
  Open(level);

  const auto triangles = LevelTriangles();
  ASSERT_EQ(triangles.size(), 3u);
  // Positions in system axes (x, z, -y); the face's mesh vertices walked backwards from the last:
  // (a, c, b) from the list (a, b, c, a), the first a left over.
  EXPECT_EQ(triangles[2], (Triangle{1, 3, -2, 7, 10, -8, 4, 6, -5}));
  // The floor's mesh list (p0, p1, p2), (p0, p2, p3) as (p3, p2, p0), (p2, p1, p0): front side up.
  EXPECT_EQ(triangles[0], (Triangle{500, 0, 500, 500, 0, -500, -500, 0, 500}));
  EXPECT_EQ(triangles[1], (Triangle{500, 0, -500, -500, 0, -500, -500, 0, 500}));
}

TEST_F(PhysicsWorldTest, OnlyWorldModelPolygonsCollide) {
  bspfile::Level level = FloorLevel();
  // Faces of every other type in the world model, at 100 above the floor under the player...
  for (int type : {2, 3, 4}) AddFloor(level, -50, -50, 100, 100, type);
  level.models[0] = ModelOf(level, 0);
  // ...and a brush entity's polygon at 200.
  const int first = static_cast<int>(level.faces.size());
  AddFloor(level, -50, -50, 100, 200);
  level.models.push_back(ModelOf(level, first));
  level.entities += "{\n\"classname\" \"func_wall\"\n\"model\" \"*1\"\n}\n";
  Open(level);

  EXPECT_EQ(LevelTriangles().size(), 2u);
  PlacePlayerBody(MakeVector(0, 260, 0));
  SetPlayerVelocity(MakeVector(0, -60, 0));
  Frames(8);
  EXPECT_NEAR(GetPlayerPosition().y, StandSize.y / 2, 0.5);
}

TEST_F(PhysicsWorldTest, SecondLevelLeavesNoBodyOfTheFirst) {
  Open(FloorLevel(0));
  NewtonCollision* shape = NewtonCreateBox(PhysicsWorld.get(), 10, 10, 10, nullptr);
  NewtonBody* crate = NewtonCreateBody(PhysicsWorld.get(), shape);
  NewtonReleaseCollision(PhysicsWorld.get(), shape);
  NewtonBodySetMassMatrix(crate, 1, 1, 1, 1);
  EXPECT_EQ(BodyCount(), 3);

  PlayerSize = CrouchSize;  // the next world's player box takes the size of this moment
  Open(FloorLevel(-64), "maps/second.bsp");
  EXPECT_EQ(BodyCount(), 2);
  const auto triangles = LevelTriangles();
  ASSERT_EQ(triangles.size(), 2u);
  EXPECT_EQ(triangles[0][1], -64);
  float lo[3], hi[3];
  TMatrix4 m;
  NewtonBodyGetMatrix(PlayerBody, m.m);
  NewtonCollisionCalculateAABB(NewtonBodyGetCollision(PlayerBody), m.m, lo, hi);
  EXPECT_FLOAT_EQ(hi[1] - lo[1], CrouchSize.y);
  EXPECT_FLOAT_EQ(hi[0] - lo[0], CrouchSize.x);
}

// An open builds the level's collision on a worker while the images load: the triangles are those
// of a build in place. A start that is never finished (its level did not install, or its world
// went first) is dropped: the next build is made in place from the level it is given.
TEST_F(PhysicsWorldTest, CollisionStartedOnAWorkerEqualsOneBuiltInPlace) {
  bspfile::Level level = FloorLevel();
  AddWall(level, -100, 200, 300, 0, 128);
  level.models[0] = ModelOf(level, 0);
  Open(level);
  const auto inPlace = LevelTriangles();
  ASSERT_EQ(inPlace.size(), 4u);

  ASSERT_TRUE(OpenLevel(dir.Write("maps/worker.bsp", bspfile::Write(level))));
  EXPECT_EQ(LevelTriangles(), inPlace);
  EXPECT_EQ(BodyCount(), 2);  // the player and the level

  TLevelFile other;
  std::string error;
  ASSERT_TRUE(ReadLevelFile(dir.Write("maps/other.bsp", bspfile::Write(FloorLevel(-64))), other, error))
      << error;
  { const auto dropped = BeginLevelCollision(other.Record); }
  const auto outlived = BeginLevelCollision(other.Record);
  CreatePhysicsWorld();  // its world goes while the worker may still build
  BuildLevelCollision(Level);
  EXPECT_EQ(LevelTriangles(), inPlace);
  EXPECT_EQ(BodyCount(), 2);
}

// A frame time of many seconds (the view switched off and on) runs a bounded update and the body
// stays on the floor.
TEST_F(PhysicsWorldTest, LongFrameKeepsThePlayerOnTheFloor) {
  Open(FloorLevel());
  PlacePlayerBody(MakeVector(0, 30, 0));
  HiResTimer->FrameTime = 30;
  StepPhysics();
  HiResTimer->FrameTime = 1 / 60.0;
  for (int i = 0; i < 180; ++i) StepPhysics();
  EXPECT_NEAR(GetPlayerPosition().y, StandSize.y / 2, 0.5);
}

TEST_F(PhysicsWorldTest, LevelWithoutFacesGivesAnEmptyTreeAndTheBodyFalls) {
  bspfile::Level level;
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  bspfile::Model model;
  level.models.push_back(model);
  Open(level);
  EXPECT_TRUE(LevelTriangles().empty());
  PlacePlayerBody(MakeVector(0, 0, 0));
  Frames(1);
  EXPECT_LT(GetPlayerPosition().y, -5);
}

}  // namespace
