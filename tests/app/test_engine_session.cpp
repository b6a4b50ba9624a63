// Ending an engine session: after a full start on the Playground (bodies, the car, both games,
// held keys, a fixed counter), ShutdownEngine leaves nothing of it behind, and a second session
// in the same process starts exactly as the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "TestSupport.h"
#include "ViewFixture.h"
#include "app/Kez_Startup.h"
#include "app/ThreeDView_Engine.h"
#include "level/Kez_SkyBox.h"
#include "level/Q3BSP.h"
#include "materials/Kez_Shader_System.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Vehicle.h"
#include "physics/PhysicsWorldFixture.h"
#include "physics/PickSpring.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/PerfCounter.h"
#include "rules/Kez_Rules.h"

namespace {

class EngineSession : public ViewFixture {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(testsupport::BinDir() + "/maps/Playground.bsp"))
      GTEST_SKIP() << "maps/Playground.bsp is not built";
    ViewFixture::SetUp();
  }

  // The Playground as the program starts it, from the build's content folder.
  void Start() {
    BaseDir = testsupport::BinDir();
    ASSERT_TRUE(CreateEngine(TStartupOptions{}));
    ASSERT_TRUE(LevelLoaded);
  }

  void ExpectNothingLeft() {
    EXPECT_FALSE(PhysicsWorld);
    EXPECT_FALSE(PhysicsReady);
    EXPECT_EQ(PlayerBody, nullptr);
    EXPECT_EQ(LevelBody, nullptr);
    EXPECT_EQ(ContactTarget, nullptr);
    EXPECT_EQ(Vehicle, nullptr);
    EXPECT_FALSE(PrimitiveManager);
    EXPECT_TRUE(Level.Objects.empty());
    EXPECT_TRUE(Level.Entities.empty());
    EXPECT_TRUE(Level.Meshes.empty());
    EXPECT_EQ(Level.ObjectCount, 0);
    EXPECT_FALSE(Level.HasVehicle);
    EXPECT_EQ(SkyTextureIndex, -1);
    EXPECT_TRUE(DrawVertices.empty());
    EXPECT_FALSE(Camera);
    EXPECT_FALSE(HiResTimer);
    EXPECT_FALSE(SkyBox);
    EXPECT_FALSE(ShaderManager);
    EXPECT_EQ(Team1Goals + Team2Goals + BowlingPoints + BowlingPenalties, 0);
    EXPECT_FALSE(FootballActive || BowlingActive || PenaltyPending);
    EXPECT_FALSE(GLReady || LevelLoaded || InVehicle || Paused || ShowNewtonCollision);
    EXPECT_TRUE(View3DEnabled);
    EXPECT_TRUE(std::all_of(KeyState.begin(), KeyState.end(), [](auto k) { return k == 0; }));
    EXPECT_EQ(PlayerSize.y, StandSize.y);
    EXPECT_EQ(FarPlane, 4000);
    EXPECT_EQ(WorldSize, 4000);
    EXPECT_EQ(LogoTexture, 0u);
    EXPECT_EQ(FontListBase, 0u);
    EXPECT_TRUE(BaseDir.empty());
    EXPECT_FALSE(platform::GetAsyncKeyDown('W'));
    EXPECT_NE(platform::QueryPerformanceCounter(), kFixedCount) << "the counter source is still the test's";
  }

  static constexpr std::int64_t kFixedCount = 42;
  platform::MessageCapture messages;
};

TEST_F(EngineSession, ShutdownLeavesNothingAndASecondSessionStartsLikeTheFirst) {
  platform::SetPerformanceCounterSource([] { return kFixedCount; });
  Start();
  const int objects = Level.ObjectCount;
  ASSERT_GT(objects, 0);
  ASSERT_NE(Vehicle, nullptr);
  ASSERT_TRUE(FootballActive && BowlingActive);
  // A session in full play: scores, riding, held keys, crouching, the collision view.
  Team1Goals = 2;
  BowlingPoints = 7;
  InVehicle = true;
  Paused = true;
  ShowNewtonCollision = true;
  KeyState['W'] = 1;
  platform::SetAsyncKeyState('W', true);
  PlayerSize = CrouchSize;
  RenderFrame();

  ShutdownEngine();
  ExpectNothingLeft();
  ShutdownEngine();  // a second call finds nothing more to do
  ExpectNothingLeft();

  ASSERT_TRUE(InitView(kWidth, kHeight));
  Start();
  EXPECT_EQ(Level.ObjectCount, objects);
  EXPECT_NE(Vehicle, nullptr);
  EXPECT_TRUE(FootballActive && BowlingActive);
  EXPECT_EQ(Team1Goals + BowlingPoints, 0);
  RenderFrame();
  EXPECT_TRUE(messages.Messages().empty());
}

// A level is replaced in a fresh world: the old world goes while the old level still holds its
// objects, and none of them may keep a pointer to its freed body.
TEST_F(EngineSession, TheWorldTakesItsBodiesAwayFromTheLevelObjectsWhenItGoes) {
  Start();
  ASSERT_FALSE(Level.Objects.empty());
  for (const auto& object : Level.Objects) ASSERT_NE(object->Body, nullptr);
  DestroyPhysicsWorld();
  ASSERT_FALSE(Level.Objects.empty());
  for (const auto& object : Level.Objects) EXPECT_EQ(object->Body, nullptr) << object->EntityClass;
}

// A level read over the open one in the same world (as the tools and several tests read levels):
// the old level's bodies and car leave the world with it, the held one too, and play goes on.
TEST_F(EngineSession, ALevelReadOverTheOpenOneTakesItsBodiesAndCarAlong) {
  Start();
  const int bodies = BodyCount();
  ASSERT_NE(Vehicle, nullptr);
  ASSERT_FALSE(Level.Objects.empty());
  NewtonBody* held = Level.Objects.front()->Body;
  PickBody(held, Level.Objects.front()->SpawnPosition, true);
  RenderFrame();

  ASSERT_TRUE(LoadLevel(Level, testsupport::BinDir() + "/maps/Playground.bsp"));
  EXPECT_EQ(BodyCount(), bodies) << "the old objects and car are gone, the new ones in";
  EXPECT_EQ(PickedBody(), nullptr);
  ASSERT_NE(Vehicle, nullptr);
  EXPECT_EQ(NewtonBodyGetUserData(Vehicle->Body), Vehicle);
  for (int frame = 0; frame < 10; ++frame) RenderFrame();
  EXPECT_TRUE(messages.Messages().empty());
}

// A program that ends without ShutdownEngine: the statics go in their own order, and the car must
// leave a world that still exists (the sanitized run reports any touch of a freed one).
TEST_F(EngineSession, AProcessEndingMidSessionExitsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child ends with its GL context and the driver's objects in it alive (nothing tears them
  // down on this path), which LeakSanitizer would report; what is checked here is the order the
  // engine's statics go in. The child (a new run of this program) reads the option at its start.
  const char* const sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string kept = sanitizer ? sanitizer : "";
  ::setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  EXPECT_EXIT(
      {
        Start();
        RenderFrame();
        std::exit(Vehicle && !Level.Objects.empty() ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  if (sanitizer)
    ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
  else
    ::unsetenv("ASAN_OPTIONS");
}

}  // namespace
