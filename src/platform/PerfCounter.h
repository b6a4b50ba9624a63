// Monotonic high-resolution performance counter.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Current counter value in ticks.
std::int64_t QueryPerformanceCounter();
// Ticks per second.
std::int64_t QueryPerformanceFrequency();

// Replaces the counter source (tests, fixed-step runners). An empty function restores the clock.
void SetPerformanceCounterSource(std::function<std::int64_t()> source);

}  // namespace platform
