// Off-screen level rendering through the program's start-up and frame.
#include "LevelRender.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <numeric>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "app/Kez_Startup.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace kezrender {

FrameStats Statistics(const std::vector<double>& frameSeconds) {
  FrameStats s;
  if (frameSeconds.empty()) return s;
  std::vector<double> sorted = frameSeconds;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  s.medianSeconds = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  s.minSeconds = sorted.front();
  s.maxSeconds = sorted.back();
  const double total = std::accumulate(sorted.begin(), sorted.end(), 0.0);
  s.framesPerSecond = total > 0 ? n / total : 0;
  return s;
}

bool RenderLevel(const RenderOptions& options, RenderResult& result, std::string& error) {
  result = RenderResult{};
  // pathStarts may be 0, meaning no path; only a negative value is refused.
  if (options.width <= 0 || options.height <= 0 || options.frames <= 0 || options.pathStarts < 0) {
    error = "size and frame count must be positive";
    return false;
  }
  const auto gl = platform::OffscreenGLContext::Create(options.width, options.height, &error);
  if (!gl) return false;
  const TEngineSession session;  // ends before the context goes, however the render ends
  // The look switches and culling are set before the view and the engine start, ahead of any
  // loading.
  LevelLook = options.look;
  VisibilityCulling = options.culling;

  platform::MessageCapture capture;
  // Copies the messages captured so far into the result; each exit after this point calls it, so
  // the caller sees why a step failed.
  const auto messages = [&] {
    for (const auto& m : capture.Messages()) result.messages.push_back(m.text);
  };
  if (!InitView(options.width, options.height)) {
    messages();
    error = "the view could not be set up";
    return false;
  }
  BaseDir = options.content;
  // The engine starts with an empty level file, so the level is loaded below, where its opening
  // can be timed.
  if (!CreateEngine(TStartupOptions{.levelFile = ""})) {
    messages();
    error = "the engine could not start";
    return false;
  }
  // As start-up does with its default level.
  const auto openStart = std::chrono::steady_clock::now();
  LevelLoaded = LoadLevel(Level, options.level);
  if (!LevelLoaded) {
    messages();
    error = "the level did not load";
    return false;
  }
  // A negative spawn keeps the level's own choice; a valid index sets NextSpawn before StartLevel
  // uses it.
  if (options.spawn >= 0) {
    if (options.spawn >= Level.SpawnPointCount) {
      messages();
      error = "the level has " + std::to_string(Level.SpawnPointCount) + " spawn points";
      return false;
    }
    Level.NextSpawn = options.spawn;
  }
  StartLevel();
  glFinish();  // the uploads are done
  // openSeconds covers loading, starting the level and finishing its GL uploads.
  result.openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - openStart).count();
  messages();

  constexpr int kTurnSteps = 36;
  const int starts = std::min(options.pathStarts, Level.SpawnPointCount);
  // With a path, each start gets 36 frames, one per 10 degrees, and options.frames is ignored:
  // pathStarts 2 gives 72 frames, and frame 40 stands at spawn 1 turned 4 × 10 = 40 degrees. A
  // level with no spawn points then renders no frames.
  const int frames = options.pathStarts > 0 ? starts * kTurnSteps : options.frames;
  for (int i = 0; i < frames; ++i) {
    // A fixed view takes precedence over the path and is placed again before every frame.
    if (options.view) {
      const auto& [x, y, z, yaw] = *options.view;
      // File axes to the engine's (y up); the camera's eye stands the eye height above its position.
      const TVector3 position{x, z - PlayerSize.w, -y};
      PlacePlayerBody(position);
      Camera->Position = position;
      Camera->ResetView(yaw);
    } else if (options.pathStarts > 0) {  // the frame benchmark's path: stand at the start, turn right
      const TSpawnPoint& spawn = Level.SpawnPoints[i / kTurnSteps];
      PlacePlayerBody(spawn.Origin);
      Camera->Position = spawn.Origin;
      Camera->ResetView(spawn.Angle);
      Camera->Yaw += 360.0f * static_cast<float>(i % kTurnSteps) / kTurnSteps;
    }
    const auto start = std::chrono::steady_clock::now();
    RenderFrame();
    glFinish();  // count the drawing, not only its submission
    result.frameSeconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Pixels are read once, after the last frame.
  result.rgba = gl->ReadPixels();
  return true;
}

}  // namespace kezrender
