// Cost of one physics update in the Playground (as its level load leaves it, and with extra hulls
// dropped in), and of building its level collision. Run from build/bin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "app/Kez_Startup.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace {

// The Playground loaded into a fresh world with the player at its start, as start-up leaves it.
bool OpenPlayground() {
  static std::unique_ptr<platform::OffscreenGLContext> gl;
  if (!gl) {
    ShutdownEngine();
    gl = platform::OffscreenGLContext::Create(64, 64);
    if (!gl) return false;
    Camera = std::make_unique<TCamera>();
    HiResTimer = std::make_unique<THiResTimer>();
    BaseDir = platform::ExecutableDir();
  }
  CreatePhysicsWorld();
  if (!LoadLevel(Level, BaseDir + "/maps/Playground.bsp")) return false;
  BuildLevelCollision(Level);
  TSpawnPoint spawn{};
  NextSpawnPoint(Level, spawn);
  PlacePlayerBody(spawn.Origin);
  return true;
}

void Gravity(NewtonBody* body) {
  float mass, ixx, iyy, izz;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  const float force[3] = {0, ::Gravity * mass, 0};
  NewtonBodySetForce(body, force);
}

// n hulls of 60 points (radius 8) on a grid above the player start, awake for good.
void DropHulls(int n) {
  std::vector<float> cloud;
  const float golden = 2.39996323f;
  for (int i = 0; i < 60; ++i) {
    const float y = 1 - 2 * (i + 0.5f) / 60, r = std::sqrt(1 - y * y), a = golden * static_cast<float>(i);
    cloud.insert(cloud.end(), {8 * r * std::cos(a), 8 * y, 8 * r * std::sin(a)});
  }
  const TVector3 start = GetPlayerPosition();
  NewtonWorld* world = PhysicsWorld.get();
  NewtonCollision* hull = NewtonCreateConvexHull(world, 60, cloud.data(), 12, nullptr);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
  for (int i = 0; i < n; ++i) {
    NewtonBody* body = NewtonCreateBody(world, hull);
    NewtonBodySetMassMatrix(body, 5, 128, 128, 128);
    NewtonBodySetMaterialGroupID(body, ObjectMaterial);
    NewtonBodySetForceAndTorqueCallback(body, Gravity);
    NewtonBodySetAutoFreeze(body, 0);
    TMatrix4 m;
    MatrixIdentity(m);
    SetTranslation(m, MakeVector(start.x + 20 * static_cast<float>(i % side - side / 2), start.y + 40,
                                 start.z + 20 * static_cast<float>(i / side - side / 2)));
    NewtonBodySetMatrix(body, m.m);
  }
  NewtonReleaseCollision(world, hull);
}

void BM_PlaygroundUpdate(benchmark::State& state) {
  if (!OpenPlayground()) {
    state.SkipWithError("maps/Playground.bsp did not load");
    return;
  }
  DropHulls(static_cast<int>(state.range(1)));
  const float dt = 1.0f / static_cast<float>(state.range(0));
  for (int i = 0; i < 60; ++i) NewtonUpdate(PhysicsWorld.get(), 1 / 60.0f);  // let things land
  for (auto _ : state) NewtonUpdate(PhysicsWorld.get(), dt);
  int bodies = 0;
  NewtonWorldForEachBodyDo(PhysicsWorld.get(), [&](NewtonBody*) { ++bodies; });
  state.counters["bodies"] = bodies;
  state.counters["substeps"] = NewtonSubStepCount(PhysicsWorld.get(), dt);
}
// Frame rate (updates per second) and extra hulls.
BENCHMARK(BM_PlaygroundUpdate)->ArgsProduct({{60, 20}, {0, 10, 50, 200}})->Unit(benchmark::kMicrosecond);

void BM_BuildLevelCollision(benchmark::State& state) {
  if (!OpenPlayground()) {
    state.SkipWithError("maps/Playground.bsp did not load");
    return;
  }
  for (auto _ : state) BuildLevelCollision(Level);  // each adds one more level body; fine here
  state.counters["faces"] = Level.FaceCount;
}
BENCHMARK(BM_BuildLevelCollision)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
