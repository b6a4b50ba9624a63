// The whole engine on the Playground: start-up, then frames at 60 per second with W held. The
// player body walks forward and never drops through the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "TestSupport.h"
#include "app/Kez_Engine.h"
#include "app/Kez_Startup.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "platform/OffscreenGL.h"
#include "platform/PerfCounter.h"

namespace {

class PlaygroundWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownEngine();
    std::string error;
    gl = platform::OffscreenGLContext::Create(320, 240, &error);
    ASSERT_TRUE(gl) << error;
    platform::SetPerformanceCounterSource([this] { return counter; });
    ASSERT_TRUE(InitView(320, 240));
    BaseDir = testsupport::BinDir();
    ASSERT_TRUE(CreateEngine(TStartupOptions{}));  // maps\Playground.bsp from build/bin
  }
  void TearDown() override {
    ShutdownEngine();
    gl.reset();
  }

  // One frame of 1/60 s of counter time.
  void Frame() {
    counter += platform::QueryPerformanceFrequency() / 60;
    UpdateScene();
  }

  std::int64_t counter = 1'000'000'000;
  std::unique_ptr<platform::OffscreenGLContext> gl;
};

TEST_F(PlaygroundWalk, HeldWWalksThePlayerAlongTheFloor) {
  ASSERT_TRUE(LevelLoaded);
  for (int i = 0; i < 150; ++i) Frame();  // drop from the start onto the floor and settle
  const TVector3 start = GetPlayerPosition();
  EXPECT_TRUE(PlayerContact);
  const float floorCentre = StandSize.y / 2;  // the Playground's floor is at height 0
  EXPECT_NEAR(start.y, floorCentre, 1);

  // The start faces along -z in these axes (angle 90 in the level): W walks straight along -z.
  FormKeyDown('W');
  float lowest = start.y, highest = start.y;
  int slowFrames = 0;
  float wantedTotal = 0;
  for (int i = 0; i < 180; ++i) {
    const TVector3 before = GetPlayerPosition();
    Frame();
    const TVector3 after = GetPlayerPosition();
    // The camera takes the body's place before the step.
    EXPECT_EQ(Camera->Position.z, before.z);
    lowest = std::min(lowest, after.y);
    highest = std::max(highest, after.y);
    // Once the camera is up to speed (a tenth of a second), the body covers the walking step of
    // every frame: the frame's step is its velocity, units per second, for 1/60 s.
    const float walked = before.z - after.z, wanted = -LastCameraStep.z / 60;
    wantedTotal += wanted;
    if (i >= 12 && std::fabs(walked - wanted) > 0.05f * wanted) ++slowFrames;
  }
  FormKeyUp('W');
  const TVector3 end = GetPlayerPosition();
  EXPECT_EQ(slowFrames, 0) << "frames in which the body did not keep the walking speed";
  // 3 s at 50/60 of the camera's speed (86 units/s): about 210 units, all of the frames' steps.
  EXPECT_GT(wantedTotal, 200);
  EXPECT_NEAR(end.z - start.z, -wantedTotal, 0.01f * wantedTotal);
  // Straight ahead: less than a unit sideways over the whole walk.
  EXPECT_NEAR(end.x, start.x, 1);
  EXPECT_GT(lowest, floorCentre - 1);
  EXPECT_LT(highest, floorCentre + 1);
}

}  // namespace
