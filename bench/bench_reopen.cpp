// Reopen check: one process opens a level, another, the first again, ... (File/Open each time, a
// frame drawn after each open) and reports what the GL and the process hold as the cycles go on.
// Textures and display lists alive must stop growing after the first cycle (images are cached for
// the run, so the first cycle loads them all); resident memory must stay flat. Built with the
// sanitizers (scripts/test-sanitized.sh's build), LeakSanitizer checks the process at exit.
// Usage: bench_reopen [--cycles N] [--content DIR] [levelA levelB]
//        (default 200 cycles, the OpenArena content with maps/oa_dm1.bsp and maps/aggressor.bsp)
// Prints a Markdown table; exit 1 when a level does not open or a GL count grew after cycle 1.
#include <GL/gl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Timer.h"
#include "Soak.h"
#include "app/Kez_Startup.h"
#include "app/ThreeDView_Engine.h"
#include "level/Kez_SkyBox.h"
#include "level/Q3BSP.h"
#include "materials/Kez_Shader_System.h"
#include "physics/Kez_Newton.h"

namespace {

using kezplay::LiveGLLists;
using kezplay::LiveGLTextures;
using kezplay::ResidentMB;

struct Sample {
  int cycle;
  int textures, lists;
  double residentMB;
  double cycleMs;  // the last cycle: two opens and two frames
};

}  // namespace

int main(int argc, char** argv) {
  int cycles = 200;
  std::string content;
  std::string levels[2] = {"maps/oa_dm1.bsp", "maps/aggressor.bsp"};
  int given = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cycles" && i + 1 < argc)
      cycles = std::atoi(argv[++i]);
    else if (arg == "--content" && i + 1 < argc)
      content = argv[++i];
    else if (given < 2 && arg[0] != '-')
      levels[given++] = arg;
    else {
      std::fprintf(stderr, "usage: bench_reopen [--cycles N] [--content DIR] [levelA levelB]\n");
      return 2;
    }
  }
  if (content.empty()) content = bench::CorpusDir();
  if (content.empty() || cycles < 1) {
    std::fprintf(stderr, "bench_reopen: no content folder (KEZ_OPENARENA_DIR) or no cycles\n");
    return 2;
  }
  for (std::string& level : levels)
    if (level[0] != '/') level = content + "/" + level;

  platform::MessageCapture capture;
  if (!bench::StartEngineWithout(content)) {
    std::fprintf(stderr, "bench_reopen: the engine did not start\n");
    return 1;
  }
  std::vector<Sample> samples;
  bool opened = true;
  for (int cycle = 1; cycle <= cycles && opened; ++cycle) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& level : levels) {
      opened = opened && OpenLevel(level);
      RenderFrame();
    }
    glFinish();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (cycle == 1 || cycle == 2 || cycle % (cycles >= 10 ? cycles / 10 : 1) == 0 || cycle == cycles)
      samples.push_back({cycle, LiveGLTextures(), LiveGLLists(), ResidentMB(), ms});
  }
  for (const auto& m : capture.Messages()) std::fprintf(stderr, "message: %s\n", m.text.c_str());

  std::printf(
      "| after cycle | GL textures | display lists | resident MB | last cycle ms |\n|---|---|---|---|---|\n");
  for (const Sample& s : samples)
    std::printf("| %d | %d | %d | %.1f | %.1f |\n", s.cycle, s.textures, s.lists, s.residentMB, s.cycleMs);
  const Sample& first = samples.front();
  const Sample& last = samples.back();
  const bool grew = last.textures > first.textures || last.lists > first.lists;
  std::printf(
      "\n%s and %s, %d cycles: textures %d -> %d, display lists %d -> %d, resident %.1f -> %.1f MB (%+.1f "
      "%%)\n",
      levels[0].c_str(), levels[1].c_str(), last.cycle, first.textures, last.textures, first.lists,
      last.lists, first.residentMB, last.residentMB, (last.residentMB / first.residentMB - 1) * 100);

  // Everything the engine holds goes before exit, so that the leak check sees only real leaks.
  ShutdownEngine();
  if (!opened) std::fprintf(stderr, "bench_reopen: a level did not open\n");
  return opened && !grew ? 0 : 1;
}
