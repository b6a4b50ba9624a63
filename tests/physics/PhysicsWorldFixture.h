// A physics world on fixture levels, off screen: a level opened into a fresh world and frames of
// physics stepped as the program's frame steps them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "app/Kez_Startup.h"
#include "level/LevelFixtures.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "platform/OffscreenGL.h"

// Bodies in the current world.
inline int BodyCount() {
  int count = 0;
  NewtonWorldForEachBodyDo(PhysicsWorld.get(), [&](NewtonBody*) { ++count; });
  return count;
}

class PhysicsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownEngine();
    std::string error;
    gl = platform::OffscreenGLContext::Create(64, 64, &error);
    ASSERT_TRUE(gl) << error;
    Camera = std::make_unique<TCamera>();
    HiResTimer = std::make_unique<THiResTimer>();
    BaseDir = dir.Path();
  }
  void TearDown() override {
    ShutdownEngine();
    gl.reset();
  }

  // A fresh world, the level loaded into it and its collision built, as a level opening does.
  void Open(const bspfile::Level& level, const std::string& name = "maps/test.bsp") {
    CreatePhysicsWorld();
    ASSERT_TRUE(LoadLevel(Level, dir.Write(name, bspfile::Write(level))));
    BuildLevelCollision(Level);
  }

  // Steps the physics as the frame does, 60 times a second.
  void Frames(float seconds) {
    HiResTimer->FrameTime = 1 / 60.0;
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      AlignPlayerBody();
      StepPhysics();
    }
  }

  levelfixtures::TempDir dir;
  std::unique_ptr<platform::OffscreenGLContext> gl;
};
