// Reading content in place from pk3 archives: the time to mount OpenArena's base folder, and open
// to first frame of oa_thor from the archives against the same level from the unpacked folder.
// Run from build/bin; needs Debian's openarena-data (and the unpacked corpus for the comparison).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/ThreeDView_Engine.h"
#include "level/LevelContent.h"
#include "level/Q3BSP.h"
#include "materials/Kez_Shader_System.h"
#include "platform/ContentSearch.h"

namespace {

const std::string kBaseOA = "/usr/share/games/openarena/baseoa";

void BM_MountBaseFolder(benchmark::State& state) {
  if (!std::filesystem::exists(kBaseOA + "/pak0.pk3")) {
    state.SkipWithError("openarena-data is not installed");
    return;
  }
  std::size_t levels = 0;
  for (auto _ : state) {
    std::vector<std::string> messages;
    platform::MountContentFolders({"", "", kBaseOA}, messages);
    state.PauseTiming();
    levels = ListLevels(bench::BinDir()).size();
    platform::UnmountContent();
    state.ResumeTiming();
  }
  state.counters["levels"] = static_cast<double>(levels);
}
BENCHMARK(BM_MountBaseFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

// Open and first frame of oa_thor: range 0 from the unpacked folder, 1 from the archives (mounted
// before, as after start-up). Textures and the shader cache go between iterations, untimed.
void BM_OpenFromArchives(benchmark::State& state) {
  const bool archives = state.range(0) == 1;
  state.SetLabel(archives ? "oa_thor archives" : "oa_thor unpacked");
  const std::string corpus = bench::CorpusDir();
  platform::MessageCapture quiet;
  if (!std::filesystem::exists(kBaseOA + "/pak0.pk3") || corpus.empty()) {
    state.SkipWithError("needs openarena-data and the unpacked corpus");
    return;
  }
  const std::string content = archives ? bench::BinDir() : corpus;
  if (!bench::StartEngineWithout(content)) {
    state.SkipWithError("no GL");
    return;
  }
  std::vector<std::string> messages;
  if (archives) platform::MountContentFolders({"", "", kBaseOA}, messages);
  const std::string file = archives ? FindLevel(content, "oa_thor") : corpus + "/maps/oa_thor.bsp";
  int withImage = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ShaderManager = std::make_unique<TShaderManager>(BaseDir + "/");
    glFinish();
    state.ResumeTiming();
    if (!OpenLevel(file)) {
      state.SkipWithError("the level did not load");
      return;
    }
    RenderFrame();
    glFinish();
    state.PauseTiming();
    withImage = 0;
    for (const TTexture& t : Level.LevelTextures) withImage += t.Id != 0;
    state.ResumeTiming();
  }
  state.counters["textures_with_image"] = withImage;
  platform::UnmountContent();
}
BENCHMARK(BM_OpenFromArchives)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
