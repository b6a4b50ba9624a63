// The simulation clock through the headless runner on the Playground: freeze, single steps, slow
// motion and steady walking speed, with the real physics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rules/SandboxRun.h"

namespace {

bool Same(const TVector3& a, const TVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(SandboxFreeze, EveryBodyStandsStillForFiveSecondsWhileTheCameraWalks) {
  // Bodies in flight and the level's own at rest; frozen at 0.5 s, walking and turning until 5.6 s.
  const TSandboxRun run = RunSandbox(
      "0.1 throw football 200\n0.2 throw crate 150\n0.3 throw pin 100\n"
      "0.5 freeze\n0.6 keydown W\n2 turn 90\n5.5 keyup W\n5.6 freeze\n",
      6.5);
  const TFrameRecord& frozen = run.frames[30];  // the first frame after the freeze
  ASSERT_EQ(frozen.thrown.size(), 3u);
  for (std::size_t f = 31; f < 336; ++f) {
    const TFrameRecord& r = run.frames[f];
    for (std::size_t i = 0; i < r.thrown.size(); ++i)
      ASSERT_TRUE(Same(r.thrown[i], frozen.thrown[i])) << "thrown " << i << " moved in frame " << f;
    for (std::size_t i = 0; i < r.objects.size(); ++i)
      ASSERT_TRUE(Same(r.objects[i], frozen.objects[i])) << "object " << i << " moved in frame " << f;
  }
  // The camera walked on its own, 100 units/s for about 5 s.
  EXPECT_GT(Distance(run.frames[335].camera, frozen.camera), 300);
  // Running again: the thrown bodies fly on, and the view is back at the player body.
  EXPECT_GT(Distance(run.frames.back().thrown[0], frozen.thrown[0]), 20);
  EXPECT_LT(
      std::hypot(run.frames.back().camera.x - frozen.camera.x, run.frames.back().camera.z - frozen.camera.z),
      1);
  EXPECT_FALSE(run.state.frozen);
}

TEST(SandboxStep, AStepAdvancesExactlyOneUpdateOfASixtiethOfASecond) {
  // The same throw, once running on and once frozen at 0.5 s with a single step at 1 s.
  const std::string throwIt = "0.1 throw football 200\n";
  const TSandboxRun running = RunSandbox(throwIt, 0.6);
  const TSandboxRun stepped = RunSandbox(throwIt + "0.5 freeze\n1 step\n", 1.5);
  const std::size_t last = 29;  // the frame before the freeze takes effect
  ASSERT_TRUE(Same(stepped.frames[last].thrown[0], running.frames[last].thrown[0]));
  // Frozen until the step, one frame's worth at the step, frozen after it.
  const TVector3 before = stepped.frames[59].thrown[0], after = stepped.frames[60].thrown[0];
  EXPECT_TRUE(Same(before, stepped.frames[last + 1].thrown[0]));
  EXPECT_LT(Distance(after, running.frames[last + 1].thrown[0]), 1e-3f);
  EXPECT_TRUE(Same(stepped.frames.back().thrown[0], after));
  EXPECT_GT(Distance(after, before), 3);  // 200 units/s for 1/60 s
  EXPECT_TRUE(stepped.state.frozen);
}

TEST(SandboxTimeScale, AQuarterSpeedCoversAQuarterOfTheFlightInTheSameTime) {
  // A crate thrown level: after one second at 1/4 it is where a quarter second at full speed took it.
  const std::string throwIt = "0 throw crate 400\n";
  const TSandboxRun full = RunSandbox(throwIt, 1);
  const TSandboxRun slow = RunSandbox("0 timescale 1/4\n" + throwIt, 1);
  const TVector3 start = full.frames[0].thrown[0];
  const TVector3 quarter = full.frames[14].thrown[0];  // 0.25 s of flight
  const TVector3 slowed = slow.frames[59].thrown[0];   // 1 s at 1/4
  EXPECT_LT(Distance(slowed, quarter), 1.0f);
  // A quarter of the horizontal distance the full speed covers in the second, and a sixteenth of
  // the drop (it falls from rest).
  EXPECT_NEAR(start.z - slowed.z, (start.z - full.frames[59].thrown[0].z) / 4, 2);
  EXPECT_NEAR(start.y - slowed.y, (start.y - full.frames[59].thrown[0].y) / 16, 0.2);
  EXPECT_FLOAT_EQ(slow.state.timeScale, 0.25f);
}

// Distance the player walks (running) in 3 s from the first start at a frame rate.
float RunDistance(double frameRate, bool steady) {
  const std::string script = std::string(steady ? "0 steady on\n" : "") +
                             "0.5 keydown shift\n0.5 keydown W\n2.5 keyup W\n2.5 keyup shift\n";
  const TSandboxRun run = RunSandbox(script, 3, frameRate);
  return std::hypot(run.state.playerPosition.x, run.state.playerPosition.z);
}

TEST(SandboxSteady, WalkingCoversTheSameDistanceAt20_60And240Fps) {
  const float at60 = RunDistance(60, true);
  EXPECT_GT(at60, 200);
  for (const double rate : {20.0, 240.0})
    EXPECT_NEAR(RunDistance(rate, true), at60, at60 * 0.05) << rate << " fps";
  // Off, the default: the frame rate changes the distance, and 60 fps is the same.
  EXPECT_NEAR(RunDistance(60, false), at60, at60 * 0.01);
  EXPECT_GT(RunDistance(20, false), at60 * 1.5f);
}

}  // namespace
