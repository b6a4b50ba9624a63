// Performance counter over the monotonic clock, in nanoseconds.
#include "platform/PerfCounter.h"

#include <ctime>

namespace platform {
namespace {

// Empty until a source is set; a set source then replaces the clock.
std::function<std::int64_t()>& Source() {
  static std::function<std::int64_t()> source;
  return source;
}

}  // namespace

std::int64_t QueryPerformanceCounter() {
  if (Source()) return Source()();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole nanoseconds: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Fixed at 10^9 even with a custom source, so a source must count nanoseconds.
std::int64_t QueryPerformanceFrequency() { return 1'000'000'000; }

void SetPerformanceCounterSource(std::function<std::int64_t()> source) { Source() = std::move(source); }

}  // namespace platform
