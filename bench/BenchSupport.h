// Shared set-up for the benchmarks: where the content is, and the engine started off-screen.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "app/Kez_Startup.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace bench {

// Processor time of the whole process in ms: every thread, the software GL's rasteriser threads
// and the engine's workers too. Unlike the wall clock it hardly moves with other programs' load.
inline double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
}

// The view size every frame and load is measured at (pixels).
constexpr int kViewWidth = 860;
constexpr int kViewHeight = 533;

// build/bin: the benchmarks, the program and the generated content (Playground).
inline std::string BinDir() { return platform::ExecutableDir(); }

// The unpacked OpenArena content: KEZ_OPENARENA_DIR, else build/openarena; "" when absent.
inline std::string CorpusDir() {
  std::string dir;
  if (const char* env = std::getenv("KEZ_OPENARENA_DIR"))
    dir = env;
  else
    dir = BinDir() + "/../openarena";
  return std::filesystem::is_directory(dir + "/maps") ? dir : std::string();
}

// A level a benchmark opens: the program's own (in BinDir) or an OpenArena one (in CorpusDir).
struct LevelCase {
  const char* name;
  bool corpus;  // OpenArena content (else the program's own)
  const char* file;
};

// The content folder of the level's case; "" when the corpus is absent.
inline std::string ContentOf(const LevelCase& level) { return level.corpus ? CorpusDir() : BinDir(); }

// The off-screen GL context of the whole run (one per process: the engine keeps GL names).
inline bool EnsureGL() {
  static std::unique_ptr<platform::OffscreenGLContext> gl;
  if (!gl) gl = platform::OffscreenGLContext::Create(kViewWidth, kViewHeight);
  return gl != nullptr;
}

// Starts the engine as the window does, without a level, with content folder `content`.
// Messages go to `capture` instead of a box.
inline bool StartEngineWithout(const std::string& content) {
  if (!EnsureGL()) return false;
  ShutdownEngine();
  if (!InitView(kViewWidth, kViewHeight)) return false;
  BaseDir = content;
  return CreateEngine(TStartupOptions{.levelFile = ""});
}

// One view of a path through a level: a player start and a turn angle.
struct View {
  TVector3 position;  // level units
  float startAngle;   // degrees, as in the entity
  float turn;         // degrees to the right
};

// Every player start of the open level, turned through a full circle in turnSteps steps.
inline std::vector<View> PlayerStartPath(int turnSteps) {
  std::vector<View> path;
  for (const TSpawnPoint& start : Level.SpawnPoints)
    for (int k = 0; k < turnSteps; ++k)
      path.push_back({start.Origin, start.Angle, 360.0f * static_cast<float>(k) / turnSteps});
  return path;
}

// The player and the camera at the view.
inline void StandAt(const View& view) {
  PlacePlayerBody(view.position);
  Camera->Position = view.position;
  Camera->ResetView(view.startAngle);
  Camera->Yaw += view.turn;
}

}  // namespace bench
