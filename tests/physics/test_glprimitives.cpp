// Drawn collision primitives and the collision outlines, on a real off-screen GL context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "app/Kez_Startup.h"
#include "physics/Kez_Newton.h"
#include "physics/glPrimitives.h"
#include "platform/OffscreenGL.h"

namespace {

// The off-screen frame is 64 by 64 pixels, so Centre reads pixel (32, 32).
constexpr int kSize = 64;

TMatrix4 At(float x, float y, float z) {
  TMatrix4 m;
  MatrixIdentity(m);
  SetTranslation(m, MakeVector(x, y, z));
  return m;
}

class PrimitivesTest : public ::testing::Test {
 protected:
  // The engine is shut down both before and after each test, so each test starts and ends with the
  // engine shut down.
  void SetUp() override {
    ShutdownEngine();
    std::string error;
    gl = platform::OffscreenGLContext::Create(kSize, kSize, &error);
    ASSERT_TRUE(gl) << error;
    // Looking down -z at the square from -10 to 10 in x and y.
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The 20 units across the view map onto 64 pixels, which is 3.2 pixels per unit.
    glOrtho(-10, 10, -10, 10, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    ShutdownEngine();
    gl.reset();
  }

  // Pixels that are not the black clear colour.
  int Lit() const {
    const std::vector<std::uint8_t> rgba = gl->ReadPixels();
    int lit = 0;
    // A pixel counts as lit if any of red, green or blue is non-zero. Alpha is skipped.
    for (std::size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] || rgba[i + 1] || rgba[i + 2];
    return lit;
  }
  std::array<int, 3> Centre() const {
    const std::vector<std::uint8_t> rgba = gl->ReadPixels();
    // The offset is for row 32, column 32, four bytes each: (32 * 64 + 32) * 4 = 8320.
    const std::size_t i = (static_cast<std::size_t>(kSize / 2) * kSize + kSize / 2) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }

  std::unique_ptr<platform::OffscreenGLContext> gl;
};

TEST_F(PrimitivesTest, ManagerOwnsItsPrimitivesAndTheirDisplayLists) {
  auto manager = std::make_unique<TNewtonPrimitiveManager>();
  // The shared cube list already exists once the manager has been constructed.
  ASSERT_NE(UnitCubeList, 0u);
  EXPECT_TRUE(glIsList(UnitCubeList));
  const std::uint32_t cubeList = UnitCubeList;
  TNewtonBox* box = manager->AddBox(MakeVector(2, 4, 6), At(1, 2, 3));
  TNewtonChamferCylinder* tire = manager->AddChamferCylinder(At(0, 0, 0), 5, 4);
  TNewtonBox* second = manager->AddBox(MakeVector(1, 1, 1), At(0, 0, 0));
  // ListIndex counts additions in order across primitive types: box 0, tire 1, box 2.
  EXPECT_EQ(box->ListIndex, 0);
  EXPECT_EQ(tire->ListIndex, 1);
  EXPECT_EQ(second->ListIndex, 2);
  // At(1, 2, 3) puts y 2 in element 13.
  EXPECT_EQ(box->Matrix[13], 2);
  for (const auto& p : manager->Primitives) {
    for (float c : {p->Color.x, p->Color.y, p->Color.z}) {
      EXPECT_GE(c, 0.2f);
      EXPECT_LT(c, 1.2f);
    }
  }
  manager->DrawAll();  // builds the tire's list
  const std::uint32_t tireList = tire->DisplayList;
  ASSERT_NE(tireList, 0u);
  // Destroying the manager deletes the tire's list and the shared cube list, and sets UnitCubeList
  // back to 0.
  manager.reset();
  EXPECT_FALSE(glIsList(tireList));
  EXPECT_FALSE(glIsList(cubeList));
  EXPECT_EQ(UnitCubeList, 0u);
}

TEST_F(PrimitivesTest, TireIsCompiledOnItsFirstDrawAndShownFromTheSecond) {
  TNewtonPrimitiveManager manager;
  TNewtonChamferCylinder* tire = manager.AddChamferCylinder(At(0, 0, 0), 5, 4);
  tire->Color = MakeVector(1, 0, 0);
  tire->Draw();
  EXPECT_NE(tire->DisplayList, 0u);
  // The width 5 and 4 given to AddChamferCylinder are stored halved, as radius 2.5 and width 2.
  EXPECT_EQ(tire->Radius, 2.5f);
  EXPECT_EQ(tire->Width, 2.0f);
  EXPECT_EQ(Lit(), 0) << "the first draw only compiles";
  tire->Draw();
  EXPECT_EQ(tire->Radius, 2.5f) << "halved once only";
  // After the list's quarter turn about y the disc faces the viewer: radius 2.5 + 2 = 4.5.
  EXPECT_GT(Lit(), 0);
  EXPECT_EQ(Centre(), (std::array<int, 3>{255, 0, 0}));
  GLint front = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CCW) << "the list restores the front face";
}

TEST_F(PrimitivesTest, BoxDrawsItsSizeInItsColour) {
  TNewtonPrimitiveManager manager;
  TNewtonBox* box = manager.AddBox(MakeVector(10, 10, 10), At(0, 0, 0));
  box->Color = MakeVector(0, 1, 0);
  manager.DrawAll();
  EXPECT_EQ(Centre(), (std::array<int, 3>{0, 255, 0}));
  // 10 of the view's 20 units: a quarter of the pixels.
  EXPECT_NEAR(Lit(), kSize * kSize / 4, kSize);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(PrimitivesTest, OutlinesShowEveryBodyOfTheWorld) {
  // The camera and timer globals are created before CreatePhysicsWorld is called.
  Camera = std::make_unique<TCamera>();
  HiResTimer = std::make_unique<THiResTimer>();
  CreatePhysicsWorld();
  glColor3f(0.5f, 0.5f, 0.5f);
  DrawCollisionOutlines();  // the player box at the origin: its 8 x 45 outline
  const int player = Lit();
  EXPECT_GT(player, 0);
  // Edges only: the box's inside stays dark.
  EXPECT_EQ(Centre(), (std::array<int, 3>{0, 0, 0}));

  NewtonCollision* shape = NewtonCreateBox(PhysicsWorld.get(), 4, 4, 4, nullptr);
  NewtonBody* crate = NewtonCreateBody(PhysicsWorld.get(), shape);
  NewtonReleaseCollision(PhysicsWorld.get(), shape);
  // The crate at x 7 sits inside the view's ±10, to the side of the player box.
  const TMatrix4 aside = At(7, 0, 0);
  NewtonBodySetMatrix(crate, aside.m);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawCollisionOutlines();
  // The crate's outline adds lit pixels to the player's.
  EXPECT_GT(Lit(), player);
}

}  // namespace
