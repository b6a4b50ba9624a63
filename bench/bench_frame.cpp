// The program's own frame off-screen at 860 x 533 along a fixed path, on the Playground (every body
// awake) and on OpenArena's oa_dm1, with its physics update and its level drawing timed on their
// own at the same views; and on oa_dm1, oa_thor and oa_ctf2 the frame with and without visibility
// culling, view by view. Run from build/bin.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Timer.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"

namespace {

using bench::LevelCase;
using bench::StandAt;
using bench::View;
const LevelCase kLevels[] = {{"Playground", false, "maps/Playground.bsp"},
                             {"oa_dm1", true, "maps/oa_dm1.bsp"},
                             {"oa_thor", true, "maps/oa_thor.bsp"},
                             {"oa_ctf2", true, "maps/oa_ctf2.bsp"}};

constexpr int kTurnSteps = 36;  // a full turn in 10 degree steps at each player start

// Opens the level as File/Open does and wakes every body for good. Empty path on failure.
std::vector<View> OpenWithPath(const LevelCase& level) {
  const std::string content = bench::ContentOf(level);
  if (content.empty() || !bench::StartEngineWithout(content)) return {};
  if (!OpenLevel(content + "/" + level.file)) return {};
  NewtonWorldForEachBodyDo(PhysicsWorld.get(), [](NewtonBody* body) {
    NewtonBodySetAutoFreeze(body, 0);
    NewtonWorldUnfreezeBody(PhysicsWorld.get(), body);
  });
  return bench::PlayerStartPath(kTurnSteps);
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Each iteration, at the next view of the path: the whole frame (the benchmark's time); the same
// frame again without the level's draw call (LevelLoaded off for it), the difference being the
// level drawing as the frame does it; and one physics update by the frame's time step on its own.
// All three under the same load of the machine. Counters: means per frame (ms).
void BM_Frame(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  state.SetLabel(kLevels[index].name);
  platform::MessageCapture quiet;
  const std::vector<View> path = OpenWithPath(kLevels[index]);
  if (path.empty()) {
    state.SkipWithError("the level did not open");
    return;
  }
  RenderFrame();  // the first frame after a load measures the load
  glFinish();
  std::size_t k = 0;
  double physicsSeconds = 0, levelSeconds = 0, frameSeconds = 0;
  for (auto _ : state) {
    StandAt(path[k++ % path.size()]);
    const auto start = Clock::now();
    RenderFrame();
    glFinish();  // count the drawing, not only its submission
    const auto framed = Clock::now();
    StandAt(path[(k - 1) % path.size()]);
    LevelLoaded = false;
    const auto bareStart = Clock::now();
    RenderFrame();
    glFinish();
    const auto bareEnd = Clock::now();
    LevelLoaded = true;
    const auto stepStart = Clock::now();
    NewtonUpdate(PhysicsWorld.get(), static_cast<float>(HiResTimer->FrameTime));
    const auto stepped = Clock::now();
    state.SetIterationTime(Seconds(start, framed));
    frameSeconds += Seconds(start, framed);
    physicsSeconds += Seconds(stepStart, stepped);
    levelSeconds += Seconds(start, framed) - Seconds(bareStart, bareEnd);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  int bodies = 0;
  NewtonWorldForEachBodyDo(PhysicsWorld.get(), [&](NewtonBody*) { ++bodies; });
  state.counters["frame_ms"] = 1000 * frameSeconds / n;
  state.counters["physics_ms"] = 1000 * physicsSeconds / n;
  state.counters["level_ms"] = 1000 * levelSeconds / n;
  state.counters["bodies"] = bodies;
  state.counters["views"] = static_cast<double>(path.size());
}
BENCHMARK(BM_Frame)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8 * kTurnSteps);

// Each iteration, at the next view of the path: the whole frame with every world face, then the
// same frame with visibility culling, so both see the same load of the shared machine. The
// benchmark's time is the culled frame; counters: mean full and culled frame (ms) and the mean
// number of world faces each draws.
void BM_FrameCulling(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  state.SetLabel(kLevels[index].name);
  platform::MessageCapture quiet;
  const std::vector<View> path = OpenWithPath(kLevels[index]);
  if (path.empty()) {
    state.SkipWithError("the level did not open");
    return;
  }
  RenderFrame();
  glFinish();
  std::size_t k = 0;
  double fullSeconds = 0, culledSeconds = 0, culledFaces = 0;
  const auto frame = [](bool culling) {
    VisibilityCulling = culling;
    const auto start = Clock::now();
    RenderFrame();
    glFinish();
    return Seconds(start, Clock::now());
  };
  for (auto _ : state) {
    const View& view = path[k++ % path.size()];
    StandAt(view);
    fullSeconds += frame(false);
    StandAt(view);
    const double culled = frame(true);
    culledSeconds += culled;
    culledFaces += Level.Visibility.LastFaceCount;
    state.SetIterationTime(culled);
  }
  VisibilityCulling = false;
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["full_ms"] = 1000 * fullSeconds / n;
  state.counters["culled_ms"] = 1000 * culledSeconds / n;
  state.counters["world_faces"] = Level.Models.empty() ? 0 : Level.Models[0].FaceCount;
  state.counters["culled_faces"] = culledFaces / n;
  state.counters["views"] = static_cast<double>(path.size());
}
BENCHMARK(BM_FrameCulling)
    ->DenseRange(1, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8 * kTurnSteps);

}  // namespace

BENCHMARK_MAIN();
