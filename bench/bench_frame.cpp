// The program's own frame off-screen at 860 x 533 along a fixed path, on the Playground (every body
// awake) and on OpenArena's oa_dm1, and the two parts of it that are timed on their own: the
// physics update and the level's drawing. Run from build/bin.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Cam.h"
#include "app/ThreeDView_Engine.h"
#include "app/Timer.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"

namespace {

struct LevelCase {
  const char* name;
  bool corpus;  // OpenArena content (else the program's own)
  const char* file;
};
const LevelCase kLevels[] = {{"Playground", false, "maps/Playground.bsp"}, {"oa_dm1", true, "maps/oa_dm1.bsp"}};

constexpr int kTurnSteps = 36;  // a full turn in 10 degree steps at each player start

// One view of the path: a player start and a turn angle.
struct View {
  TVector3 position;  // level units
  float startAngle;   // degrees, as in the entity
  float turn;         // degrees to the right
};

// Opens the level as File/Open does and wakes every body for good. Empty path on failure.
std::vector<View> OpenWithPath(const LevelCase& level) {
  const std::string content = level.corpus ? bench::CorpusDir() : bench::BinDir();
  if (content.empty() || !bench::StartEngineWithout(content)) return {};
  if (!OpenLevel(content + "/" + level.file)) return {};
  NewtonWorldForEachBodyDo(PhysicsWorld.get(), [](NewtonBody* body) {
    NewtonBodySetAutoFreeze(body, 0);
    NewtonWorldUnfreezeBody(PhysicsWorld.get(), body);
  });
  std::vector<View> path;
  for (const TSpawnPoint& start : Level.SpawnPoints)
    for (int k = 0; k < kTurnSteps; ++k)
      path.push_back({start.Origin, start.Angle, 360.0f * static_cast<float>(k) / kTurnSteps});
  return path;
}

void StandAt(const View& view) {
  PlacePlayerBody(view.position);
  Camera->Position = view.position;
  Camera->ResetView(view.startAngle);
  Camera->Yaw += view.turn;
}

// Mean frame time (seconds) of the last run of BM_Frame per level: the physics part steps by it.
std::map<int, double> frameSeconds;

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
  double timed = 0;  // the frame timer's own sum, seconds
  for (auto _ : state) {
    StandAt(path[k++ % path.size()]);
    RenderFrame();
    glFinish();  // count the drawing, not only its submission
    timed += HiResTimer->FrameTime;
  }
  frameSeconds[index] = k > 0 ? timed / static_cast<double>(k) : 0;
  int bodies = 0;
  NewtonWorldForEachBodyDo(PhysicsWorld.get(), [&](NewtonBody*) { ++bodies; });
  state.counters["bodies"] = bodies;
  state.counters["views"] = static_cast<double>(path.size());
}
BENCHMARK(BM_Frame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(8 * kTurnSteps);

void BM_FramePhysics(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  state.SetLabel(kLevels[index].name);
  platform::MessageCapture quiet;
  const std::vector<View> path = OpenWithPath(kLevels[index]);
  if (path.empty()) {
    state.SkipWithError("the level did not open");
    return;
  }
  const float dt = static_cast<float>(frameSeconds.count(index) ? frameSeconds[index] : 1 / 20.0);
  for (int i = 0; i < 20; ++i) NewtonUpdate(PhysicsWorld.get(), 1 / 60.0f);  // let things land
  for (auto _ : state) NewtonUpdate(PhysicsWorld.get(), dt);
  state.counters["substeps"] = NewtonSubStepCount(PhysicsWorld.get(), dt);
}
BENCHMARK(BM_FramePhysics)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(8 * kTurnSteps);

void BM_FrameLevelDraw(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  state.SetLabel(kLevels[index].name);
  platform::MessageCapture quiet;
  const std::vector<View> path = OpenWithPath(kLevels[index]);
  if (path.empty()) {
    state.SkipWithError("the level did not open");
    return;
  }
  std::size_t k = 0;
  for (auto _ : state) {
    StandAt(path[k++ % path.size()]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    Camera->Apply();
    glColor3f(1, 1, 1);
    glCullFace(GL_FRONT);
    DrawLevel(Level);
    glCullFace(GL_BACK);
    glFinish();
  }
}
BENCHMARK(BM_FrameLevelDraw)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(8 * kTurnSteps);

}  // namespace

BENCHMARK_MAIN();
