// Frame timer over the performance counter: the single time step of every frame.
#pragma once

#include <cstdint>
#include <memory>

class THiResTimer {
 public:
  // Reads the counter frequency and the current count; FrameTime starts at 0.
  THiResTimer();

  // FrameTime := seconds since the previous Tick (since construction for the first one).
  void Tick();
  // 1 / FrameTime rounded to the nearest integer, ties to even; 0 when FrameTime is 0.
  int FramesPerSecond() const;

  std::int64_t Frequency = 0;  // counter ticks per second
  std::int64_t LastCount = 0;  // counter at the last Tick
  double FrameTime = 0;        // seconds between the last two counter readings
};

// Created at start-up, ticked first thing in every frame.
extern std::unique_ptr<THiResTimer> HiResTimer;
