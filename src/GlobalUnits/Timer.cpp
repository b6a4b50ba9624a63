// Frame timer: counter differences turned into seconds and frames per second.
#include "GlobalUnits/Timer.h"

#include <climits>
#include <cmath>

#include "platform/PerfCounter.h"

std::unique_ptr<THiResTimer> HiResTimer;

THiResTimer::THiResTimer()
    : Frequency(platform::QueryPerformanceFrequency()), LastCount(platform::QueryPerformanceCounter()) {}

void THiResTimer::Tick() {
  const std::int64_t now = platform::QueryPerformanceCounter();
  FrameTime = static_cast<double>(now - LastCount) / static_cast<double>(Frequency);
  LastCount = now;
}

int THiResTimer::FramesPerSecond() const {
  if (FrameTime == 0) return 0;
  // nearbyint rounds in the default mode, to nearest with ties to even.
  const double fps = std::nearbyint(1.0 / FrameTime);
  if (!(fps < static_cast<double>(INT_MAX))) return INT_MAX;  // also catches a non-finite time
  if (fps < static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(fps);
}
