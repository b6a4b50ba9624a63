// Runs the program's own frame off-screen on a level and keeps the last picture and frame times.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "level/LevelLook.h"

namespace kezrender {

struct RenderOptions {
  std::string level;              // level file (as the program's File/Open takes it)
  std::string content;            // content folder (textures, scripts, models), BaseDir of the run
  int width = 860, height = 533;  // pixels
  int frames = 100;
  int spawn = -1;  // spawn point to start from; -1: the player start the program chooses
  TLevelLook look;
  bool culling = false;  // visibility culling of the world's faces (the picture stays the same)
  // When above 0: instead of standing still, the frames visit the first pathStarts player starts
  // in file order with a full turn in 10-degree steps at each (36 frames a start); frames is unused.
  int pathStarts = 0;
  // When set: every frame is seen from this eye, x, y, z in the level file's axes (z up, level
  // units), heading yaw in degrees as a player start's angle; the player stands there. For
  // pictures beside another engine's at the same view.
  std::optional<std::array<float, 4>> view;
};

struct RenderResult {
  std::vector<double> frameSeconds;   // wall time of each frame, drawing finished
  double openSeconds = 0;             // wall time of reading and starting the level (before frame 1)
  std::vector<std::uint8_t> rgba;     // the last frame, top row first
  std::vector<std::string> messages;  // messages shown during start-up and loading
};

struct FrameStats {
  double medianSeconds = 0, minSeconds = 0, maxSeconds = 0;
  double framesPerSecond = 0;  // frames / total time
};
FrameStats Statistics(const std::vector<double>& frameSeconds);

// Starts the engine in an off-screen GL context, loads the level, places the player at its start
// and runs the frames. False with error set when GL, the start-up or the level fails.
bool RenderLevel(const RenderOptions& options, RenderResult& result, std::string& error);

}  // namespace kezrender
