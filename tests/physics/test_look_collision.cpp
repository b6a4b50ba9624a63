// The level collision under the look switches: curved surfaces that carry the player, brushes
// (clips that stop only the player, passable water) and switches changed in the middle of a level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/Kez_Engine.h"
#include "level/BspFormat.h"
#include "level/LevelFixtures.h"
#include "level/LevelLook.h"
#include "physics/PhysicsWorldFixture.h"

namespace {

class LookCollision : public PhysicsWorldTest {
 protected:
  // As the fixture's, with the level counted as loaded, as a switch changed from the menu needs.
  void Open(const bspfile::Level& level) {
    PhysicsWorldTest::Open(level);
    LevelLoaded = true;
  }
};

// The world model is one curved patch, 512 units square around the origin; its middle control
// row is lifted by `hump` (file z), so a hump of 0 is a flat curved-surface floor.
bspfile::Level PatchFloorLevel(float hump = 0) {
  bspfile::Level level;
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  level.textures.push_back({"textures/none"});
  levelfixtures::AddPatch(level, 3, 3, {0, 0, 0, hump, hump, hump, 0, 0, 0}, -256, -256, 0, 256);
  bspfile::Model world;
  world.mins = {-256, -256, 0};
  world.maxs = {256, 256, hump};
  world.faceCount = 1;
  level.models.push_back(world);
  return level;
}

TEST_F(LookCollision, PlayerStandsOnACurvedFloorOnlyWhenCurvesAreSolid) {
  for (const float hump : {0.0f, 64.0f}) {
    for (const bool curves : {false, true}) {
      LevelLook.CurvedSurfaces = curves;
      Open(PatchFloorLevel(hump));
      // Over the middle row, where the surface reaches half the hump (the Bezier midpoint).
      PlacePlayerBody({0, hump / 2 + 40, 0});
      Frames(3);  // a fall of 89 units under this world's gravity
      const float y = GetPlayerPosition().y;
      if (curves) {
        EXPECT_GT(y, hump / 2) << "hump " << hump << ": the player stands on the curve";
        EXPECT_LT(y, hump / 2 + PlayerSize.y) << "hump " << hump;
        EXPECT_TRUE(PlayerContact) << "hump " << hump;
      } else {
        EXPECT_LT(y, hump / 2 - PlayerSize.y / 2)
            << "hump " << hump << ": without curves the player falls through";
      }
      PlayerContact = false;
    }
  }
}

TEST_F(LookCollision, SwitchingCurvesMidLevelRebuildsTheCollisionAndKeepsTheBodies) {
  Open(PatchFloorLevel());
  const int bodies = BodyCount();
  TLevelLook look;
  look.CurvedSurfaces = true;
  SetLevelLook(look);  // before the player falls through: now it lands
  PlacePlayerBody({0, 40, 0});
  Frames(2);
  const float standing = GetPlayerPosition().y;
  EXPECT_GT(standing, 0);
  EXPECT_EQ(BodyCount(), bodies);

  look.PatchSubdivisions = 8;  // finer curves: built again, the player stays where it stands
  SetLevelLook(look);
  Frames(0.5f);
  EXPECT_NEAR(GetPlayerPosition().y, standing, 1);

  SetLevelLook({});  // the floor goes at once: the player falls from where it stood
  Frames(2);
  EXPECT_LT(GetPlayerPosition().y, standing - 30);
  EXPECT_EQ(BodyCount(), bodies);
}

void Gravitate(NewtonBody* body) {
  float mass, ixx, iyy, izz;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  const float force[3] = {0, Gravity * mass, 0};
  NewtonBodySetForce(body, force);
}

// A dynamic body of the shape (its reference is handed over) in the level objects' group, awake
// for good, at position, moving at velocity; mass 1, the given moment on every axis.
NewtonBody* AddObjectBody(NewtonCollision* shape, float inertia, const TVector3& position,
                          const TVector3& velocity = {}) {
  NewtonBody* body = NewtonCreateBody(PhysicsWorld.get(), shape);
  NewtonReleaseCollision(PhysicsWorld.get(), shape);
  NewtonBodySetMassMatrix(body, 1, inertia, inertia, inertia);
  NewtonBodySetMaterialGroupID(body, ObjectMaterial);
  NewtonBodySetForceAndTorqueCallback(body, Gravitate);
  NewtonBodySetAutoFreeze(body, 0);
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position.x, position.y, position.z, 1};
  NewtonBodySetMatrix(body, m);
  const float v[3] = {velocity.x, velocity.y, velocity.z};
  NewtonBodySetVelocity(body, v);
  return body;
}

// A dynamic 8-unit box at position, moving at velocity.
NewtonBody* AddObject(const TVector3& position, const TVector3& velocity) {
  return AddObjectBody(NewtonCreateBox(PhysicsWorld.get(), 8, 8, 8, nullptr), 10, position, velocity);
}

TVector3 PositionOf(const NewtonBody* body) {
  float m[16];
  NewtonBodyGetMatrix(body, m);
  return {m[12], m[13], m[14]};
}

// A ball: a convex hull of 26 points on a sphere of radius 8, at rest.
NewtonBody* AddBall(const TVector3& position) {
  std::vector<float> points;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z) {
        if (x == 0 && y == 0 && z == 0) continue;
        const float scale = 8 / std::sqrt(static_cast<float>(x * x + y * y + z * z));
        points.insert(points.end(), {x * scale, y * scale, z * scale});
      }
  const int count = static_cast<int>(points.size() / 3);
  return AddObjectBody(NewtonCreateConvexHull(PhysicsWorld.get(), count, points.data(), 12, nullptr), 25,
                       position);
}

TEST_F(LookCollision, BallRollsDownACurvedRamp) {
  // A curved ramp: control rows at file y -256, 0, 256 with heights 128, 0, 0, so the surface
  // falls from 128 and flattens out towards +y (the system's -z).
  bspfile::Level level;
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  level.textures.push_back({"textures/none"});
  levelfixtures::AddPatch(level, 3, 3, {128, 128, 128, 0, 0, 0, 0, 0, 0}, -256, -256, 0, 256);
  bspfile::Model world;
  world.mins = {-256, -256, 0};
  world.maxs = {256, 256, 128};
  world.faceCount = 1;
  level.models.push_back(world);
  LevelLook.CurvedSurfaces = true;
  Open(level);
  // Near the top (file y -200): the surface is at 128 (1 - 0.11)^2 = 101 there.
  NewtonBody* ball = AddBall({0, 120, 200});
  Frames(6);
  const TVector3 p = PositionOf(ball);
  EXPECT_LT(p.z, 170) << "rolled down the ramp towards file +y (slowly: gravity is 19.8 units/s²)";
  // On the surface, not through it: the ramp is at 128 (1 - v)^2 for v = (256 - z) / 512.
  const float v = (256 - p.z) / 512, surface = 128 * (1 - v) * (1 - v);
  EXPECT_GT(p.y, surface);
  EXPECT_LT(p.y, surface + 16);
}

// ---- Brush collision ----

enum { kFloorTexture, kClipTexture, kWaterTexture };

// A level of brushes and no faces: a solid floor slab (top at file z 0), a player clip wall across
// the way at file x 64 .. 80, and a water block from file z 64 to 128 over x -200 .. -100.
bspfile::Level BrushLevel() {
  bspfile::Level level;
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  level.textures = {{"textures/base/floor", 0, bspfile::kContentsSolid},
                    {"textures/common/clip", 0, bspfile::kContentsPlayerClip},
                    {"textures/liquids/water", 0, bspfile::kContentsWater}};
  levelfixtures::AddBoxBrush(level, {-512, -512, -16}, {512, 512, 0}, kFloorTexture);
  levelfixtures::AddBoxBrush(level, {64, -512, 0}, {80, 512, 256}, kClipTexture);
  levelfixtures::AddBoxBrush(level, {-200, -512, 64}, {-100, 512, 128}, kWaterTexture);
  bspfile::Model world;
  world.mins = {-512, -512, -16};
  world.maxs = {512, 512, 256};
  world.brushCount = 3;
  level.models.push_back(world);
  return level;
}

TEST_F(LookCollision, ClipWallStopsThePlayerButNotABody) {
  LevelLook.BrushCollision = true;
  Open(BrushLevel());
  ASSERT_NE(LevelClipBody, nullptr);
  PlacePlayerBody({0, 30, 0});
  NewtonBody* object = AddObject({0, 10, 100}, {200, 0, 0});
  HiResTimer->FrameTime = 1 / 60.0;
  for (int i = 0; i < 120; ++i) {
    SetPlayerWalkVelocity({100, 0, 0});  // walking into the wall
    AlignPlayerBody();
    StepPhysics();
  }
  const TVector3 player = GetPlayerPosition();
  EXPECT_LT(player.x, 64 - PlayerSize.x / 2 + 1) << "the clip stops the player";
  EXPECT_GT(player.x, 40);
  EXPECT_GT(player.y, 0) << "the solid floor carries the player";
  const TVector3 box = PositionOf(object);
  EXPECT_GT(box.x, 100) << "the body passes through the clip";
  EXPECT_GT(box.y, 0) << "and rests on the solid floor";
}

TEST_F(LookCollision, WaterBrushIsPassableAndFacesAreNotSolidUnderBrushCollision) {
  LevelLook.BrushCollision = true;
  Open(BrushLevel());
  PlacePlayerBody({-150, 160, 0});  // above the water block
  Frames(5);                        // a fall of 247 units under this world's gravity
  const TVector3 player = GetPlayerPosition();
  EXPECT_LT(player.y, 64) << "fell through the water";
  EXPECT_GT(player.y, 0) << "onto the floor";

  // The same level under face collision has nothing solid: it has no faces.
  SetLevelLook({});
  EXPECT_EQ(LevelClipBody, nullptr);
  Frames(3);
  EXPECT_LT(GetPlayerPosition().y, -50);
}

TEST_F(LookCollision, LevelWithoutBrushesKeepsItsFaceCollision) {
  LevelLook.BrushCollision = true;
  Open(levelfixtures::SmallLevel());  // one floor quad, compiled without brushes
  PlacePlayerBody({0, 40, 0});
  Frames(3);
  EXPECT_GT(GetPlayerPosition().y, 0);
  EXPECT_TRUE(PlayerContact);
}

}  // namespace
