// Sandbox load: bodies thrown into a level, 100 to 2000 of them, measured once all are awake and
// once all are asleep. For each case: the whole frame (update and drawing, off-screen at the
// benchmarks' view size) and the physics update alone (1/60 s), by the wall clock and in processor
// time; the same frames without the overlap of a frame's update and the last frame's rasterising
// (FrameOverlap off, alternating with them); the frame before the first throw (the level's own
// cost); the resident memory the bodies added; the frames while the bodies were thrown (20 a frame,
// in flight), and the time to remove them all (Delete). Frames run at a fixed 1/60 s of play time,
// as the runner runs them. The program's own folder is the content folder, as when the program
// opens an OpenArena level by its path: every kind can be thrown there.
// Usage: bench_sandbox [--frames N] [--counts 100,500,...] [--levels Playground,oa_dm1]
//                      [--from player,spawns]
//                      [--kinds football,bowlingball,pin,crate]   (default 120 frames per figure)
// Prints a Markdown table; levels whose content is missing are left out.
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Timer.h"
#include "app/SandboxControls.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/newtonimport.h"
#include "platform/PerfCounter.h"
#include "rules/Kez_Sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Play time moves by exactly 1/60 s per frame, whatever the wall clock does.
std::int64_t Counter = 0;
void Frame() {
  Counter += platform::QueryPerformanceFrequency() / 60;
  RenderFrame();
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double frameMs = 0, physicsMs = 0;
  double frameCpuMs = 0, physicsCpuMs = 0;
  // The frames without the overlap of update and rasterising (FrameOverlap off).
  double serialMs = 0, serialCpuMs = 0;
  int asleep = 0;
};

// Frames with FrameOverlap on and off in alternate blocks of 10, so both see the same load and
// nearly the same scene; each block ends with the last frame drawn and presented.
Figures Measure(int frames) {
  Figures f;
  constexpr int kBlock = 10;
  int on = 0, off = 0;
  for (int block = 0; on < frames || off < frames; ++block) {
    FrameOverlap = off >= frames || (on < frames && block % 2 == 0);
    int& done = FrameOverlap ? on : off;
    const int n = std::min(kBlock, frames - done);
    glFinish();
    const auto start = Clock::now();
    const double cpu = bench::ProcessCpuMs();
    for (int i = 0; i < n; ++i) Frame();
    PresentPendingFrame();
    glFinish();
    (FrameOverlap ? f.frameMs : f.serialMs) += Milliseconds(Clock::now() - start);
    (FrameOverlap ? f.frameCpuMs : f.serialCpuMs) += bench::ProcessCpuMs() - cpu;
    done += n;
  }
  FrameOverlap = true;
  f.frameMs /= frames, f.frameCpuMs /= frames, f.serialMs /= frames, f.serialCpuMs /= frames;
  auto start = Clock::now();
  double cpu = bench::ProcessCpuMs();
  for (int i = 0; i < frames; ++i) NewtonUpdate(PhysicsWorld.get(), 1.0f / 60);
  f.physicsMs = Milliseconds(Clock::now() - start) / frames;
  f.physicsCpuMs = (bench::ProcessCpuMs() - cpu) / frames;
  for (const auto& body : ThrownBodies()) f.asleep += NewtonBodyGetSleepingState(body->Body);
  return f;
}

// Where the bodies are thrown from: the player's place alone (they heap up around the player in a
// small room), or each of the level's spawn points in turn, at the player's eye height (they spread
// over the level, as they do when a user walks about throwing).
enum class TFrom { Player, Spawns };

// The eyes to throw from for Spawns: one at each spawn point, as high above it as the player's eye
// is above the spawn point nearest to the player. Empty for Player (or a level without spawn
// points): each throw then starts from the player's eye where it is at that moment.
std::vector<TVector3> SpawnEyes(TFrom from) {
  if (from == TFrom::Player || Level.SpawnPoints.empty()) return {};
  TVector3 eye, direction;
  ViewRay(static_cast<float>(ViewWidth) / 2, static_cast<float>(ViewHeight) / 2, &eye, &direction);
  const auto flat = [&](const TSpawnPoint& s) {
    return (s.Origin.x - eye.x) * (s.Origin.x - eye.x) + (s.Origin.z - eye.z) * (s.Origin.z - eye.z);
  };
  const TSpawnPoint& own = *std::min_element(Level.SpawnPoints.begin(), Level.SpawnPoints.end(),
                                             [&](const auto& a, const auto& b) { return flat(a) < flat(b); });
  const float height = eye.y - own.Origin.y;
  std::vector<TVector3> eyes;
  for (const TSpawnPoint& s : Level.SpawnPoints)
    eyes.push_back({s.Origin.x, s.Origin.y + height, s.Origin.z});
  return eyes;
}

// Throws count bodies, a fan of 36 directions a little above the horizon, 20 per frame, the kinds
// asked for in turn (those the content has), from the eyes in turn, then lets them come to rest:
// until all but 2 % sleep (a body afloat never does), at most 20 s of play. Gives the mean frame
// time while throwing.
double ThrowAndSettle(int count, const std::vector<TThrowKind>& kinds, TFrom from) {
  const float yaw = Camera->Yaw, pitch = Camera->Pitch;
  const std::vector<TVector3> eyes = SpawnEyes(from);
  const int places = std::max(static_cast<int>(eyes.size()), 1);
  int frames = 0, sinceFrame = 0;
  const auto start = Clock::now();
  for (int i = 0; ThrownBodyCount() < count && i < 4 * count; ++i) {
    const int turn = i / places;
    Camera->Yaw = yaw + static_cast<float>(turn % 36) * 10;
    Camera->Pitch = -10.0f - static_cast<float>((turn / 36) % 3) * 10;
    TVector3 eye, direction;
    ViewRay(static_cast<float>(ViewWidth) / 2, static_cast<float>(ViewHeight) / 2, &eye, &direction);
    if (!eyes.empty()) eye = eyes[static_cast<size_t>(i % places)];
    if (ThrowBody(kinds[static_cast<size_t>(i) % kinds.size()], eye, direction, 300) ==
            TThrowResult::Thrown &&
        ++sinceFrame == 20) {
      Frame();
      ++frames;
      sinceFrame = 0;
    }
  }
  // Half a second more: the last throws are still in the air.
  for (int i = 0; i < 30; ++i, ++frames) Frame();
  const double throwingMs = Milliseconds(Clock::now() - start) / std::max(frames, 1);
  Camera->Yaw = yaw;
  Camera->Pitch = pitch;
  for (int i = 0; i < 20 * 60; ++i) {
    Frame();
    if (i % 60 != 59) continue;
    int asleep = 0;
    for (const auto& body : ThrownBodies()) asleep += NewtonBodyGetSleepingState(body->Body);
    if (asleep * 50 >= ThrownBodyCount() * 49) break;
  }
  return throwingMs;
}

void KeepAwake(bool awake) {
  for (const auto& body : ThrownBodies()) {
    NewtonBodySetAutoFreeze(body->Body, awake ? 0 : 1);
    if (awake) NewtonWorldUnfreezeBody(PhysicsWorld.get(), body->Body);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 120;
  std::vector<int> counts = {100, 500, 1000, 2000};
  std::string levelNames = "Playground,oa_dm1";
  std::vector<TThrowKind> throwKinds;
  std::vector<TFrom> froms = {TFrom::Player, TFrom::Spawns};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    std::stringstream list(argv[i + 1]);
    if (option == "--frames") {
      frames = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--counts") {
      counts.clear();
      for (std::string n; std::getline(list, n, ',');) counts.push_back(std::max(1, std::atoi(n.c_str())));
    } else if (option == "--levels") {
      levelNames = argv[i + 1];
    } else if (option == "--from") {
      froms.clear();
      for (std::string n; std::getline(list, n, ',');) {
        if (n != "player" && n != "spawns") {
          std::fprintf(stderr, "--from takes player and spawns, not %s\n", n.c_str());
          return 2;
        }
        froms.push_back(n == "player" ? TFrom::Player : TFrom::Spawns);
      }
    } else if (option == "--kinds") {
      for (std::string n; std::getline(list, n, ',');) {
        TThrowKind kind{};
        if (!ParseThrowKind(n, &kind)) {
          std::fprintf(stderr, "unknown kind %s\n", n.c_str());
          return 2;
        }
        throwKinds.push_back(kind);
      }
    }
  }
  if (throwKinds.empty())
    for (int k = 0; k < ThrowKindCount; ++k) throwKinds.push_back(static_cast<TThrowKind>(k));
  const bench::LevelCase levels[] = {{"Playground", false, "maps/Playground.bsp"},
                                     {"oa_dm1", true, "maps/oa_dm1.bsp"}};
  std::printf(
      "| level | thrown from | bodies | state | frame ms | physics ms / update | frame, processor ms | "
      "physics, processor "
      "ms | frame ms without overlap (processor) "
      "| frame ms before throwing (processor) | resident MB added | frame ms while throwing | remove ms |\n");
  std::printf("|---|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::string kinds;
  for (const auto& level : levels) {
    const std::string content = bench::ContentOf(level);
    if (content.empty() || levelNames.find(level.name) == std::string::npos) continue;
    for (const TFrom from : froms)
      for (const int count : counts) {
        if (!bench::StartEngineWithout(bench::BinDir()) || !OpenLevel(content + "/" + level.file)) {
          std::fprintf(stderr, "%s does not open\n", level.file);
          return 1;
        }
        // After the engine start, which puts the real clock back.
        platform::SetPerformanceCounterSource([] { return Counter; });
        ResetSandboxControls();
        for (int i = 0; i < 60; ++i) Frame();
        const Figures empty = Measure(frames);
        const double before = ResidentMB();
        const double throwingMs = ThrowAndSettle(count, throwKinds, from);
        const double added = ResidentMB() - before;
        KeepAwake(false);
        const Figures asleep = Measure(frames);
        KeepAwake(true);
        const Figures awake = Measure(frames);
        const int thrown = ThrownBodyCount();
        std::string names;
        for (int k = 0; k < ThrowKindCount; ++k) {
          const auto kind = static_cast<TThrowKind>(k);
          const auto& bodies = ThrownBodies();
          const std::string cls = std::string("thrown_") + ThrowKindName(kind);
          if (std::any_of(bodies.begin(), bodies.end(), [&](const auto& b) { return b->EntityClass == cls; }))
            names += std::string(names.empty() ? "" : ", ") + ThrowKindName(kind);
        }
        if (kinds.find(level.name) == std::string::npos)
          kinds += std::string(level.name) + ": " + names + ". ";
        const auto start = Clock::now();
        RemoveThrownBodies();
        const double removeMs = Milliseconds(Clock::now() - start);
        for (const auto& [state, f] : {std::pair{"asleep", asleep}, std::pair{"awake", awake}}) {
          std::printf(
              "| %s | %s | %d | %s (%d of %d asleep) | %.2f | %.2f | %.2f | %.2f | %.2f (%.2f) | %.2f (%.2f) "
              "| %.1f "
              "| %.1f "
              "| %.0f |\n",
              level.name, from == TFrom::Player ? "the player" : "every spawn point", count, state, f.asleep,
              thrown, f.frameMs, f.physicsMs, f.frameCpuMs, f.physicsCpuMs, f.serialMs, f.serialCpuMs,
              empty.frameMs, empty.frameCpuMs, added, throwingMs, removeMs);
        }
        std::fflush(stdout);
        ResetSandboxControls();
      }
  }
  std::printf("\nKinds thrown: %s\n", kinds.c_str());

  // A heap: pins thrown into one spot with no update between, so each touches every other.
  const std::string own = bench::BinDir();
  if (bench::StartEngineWithout(own) && OpenLevel(own + "/maps/Playground.bsp")) {
    ResetSandboxControls();
    const int heap = *std::max_element(counts.begin(), counts.end());
    for (int i = 0; i < heap; ++i) ThrowFromEye(TThrowKind::Pin, 400);
    const int thrown = ThrownBodyCount();
    const auto start = Clock::now();
    RemoveThrownBodies();
    std::printf(
        "\nA heap of %d pins thrown into one spot (each touching every other) is removed in %.0f ms.\n",
        thrown, Milliseconds(Clock::now() - start));
    ResetSandboxControls();
  }
  return 0;
}
