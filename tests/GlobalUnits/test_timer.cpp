// Frame timer over an injected counter: frame time and rounded frames per second.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "GlobalUnits/Timer.h"
#include "platform/PerfCounter.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPerformanceCounterSource([this] { return counter; });
  }
  void TearDown() override { platform::SetPerformanceCounterSource({}); }

  std::int64_t counter = 5'000'000'000;
};

TEST_F(TimerTest, FrameTimeIsSecondsBetweenTicks) {
  THiResTimer timer;
  EXPECT_EQ(timer.Frequency, platform::QueryPerformanceFrequency());
  EXPECT_EQ(timer.FrameTime, 0);
  EXPECT_EQ(timer.FramesPerSecond(), 0);

  counter += timer.Frequency / 4;  // the first Tick measures from construction
  timer.Tick();
  EXPECT_DOUBLE_EQ(timer.FrameTime, 0.25);
  EXPECT_EQ(timer.LastCount, counter);

  counter += 3 * timer.Frequency;  // a long pause is one long frame, uncapped
  timer.Tick();
  EXPECT_DOUBLE_EQ(timer.FrameTime, 3.0);

  timer.Tick();  // the same counter reading again
  EXPECT_EQ(timer.FrameTime, 0);
  EXPECT_EQ(timer.FramesPerSecond(), 0);
}

TEST_F(TimerTest, FramesPerSecondRoundsHalfToEven) {
  struct Case {
    double seconds;
    int fps;
  };
  const Case cases[] = {
      {2.0, 0},                    // 0.5 goes to the even neighbour, 0
      {0.4, 2},     {1 / 1.5, 2},  // 2.5 down, 1.5 up
      {1 / 3.5, 4}, {1 / 4.5, 4},  // 3.5 up, 4.5 down
      {0.25, 4},    {0.02, 50},   {1.0 / 60, 60}, {0.0151, 66}, {1e-9, 1000000000}, {0, 0},
  };
  for (const Case& c : cases) {
    THiResTimer timer;
    timer.FrameTime = c.seconds;
    EXPECT_EQ(timer.FramesPerSecond(), c.fps) << c.seconds << " s";
  }
}

TEST_F(TimerTest, TickFeedsFramesPerSecond) {
  THiResTimer timer;
  for (auto [ticks, fps] :
       {std::pair<std::int64_t, int>{20'000'000, 50}, {250'000'000, 4}, {2'000'000'000, 0}}) {
    counter += ticks;
    timer.Tick();
    EXPECT_EQ(timer.FramesPerSecond(), fps) << ticks << " ticks";
  }
}

}  // namespace
