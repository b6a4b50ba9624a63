// Shader scripts of the OpenArena content: discovered and split (what start-up does once), and
// every shader of them parsed. Run from build/bin; needs the corpus (KEZ_OPENARENA_DIR).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "materials/Kez_Shader_System.h"

namespace {

// Times constructing a shader manager over the corpus; the counters keep the script file and
// shader counts of the last iteration, since each iteration overwrites them.
void BM_ShaderScriptsSplit(benchmark::State& state) {
  const std::string corpus = bench::CorpusDir();
  if (corpus.empty()) {
    state.SkipWithError("no OpenArena content");
    return;
  }
  platform::MessageCapture quiet;
  int files = 0, sources = 0;
  for (auto _ : state) {
    // A fresh manager each iteration, so every iteration repeats the discovery and splitting.
    TShaderManager manager(corpus + "/");
    files = static_cast<int>(manager.ScriptFiles.size());
    sources = manager.SourceCount;
  }
  state.counters["files"] = files;
  state.counters["shaders"] = sources;
}
BENCHMARK(BM_ShaderScriptsSplit)->Unit(benchmark::kMillisecond);

void BM_ShaderScriptsSplitAndParse(benchmark::State& state) {
  const std::string corpus = bench::CorpusDir();
  if (corpus.empty()) {
    state.SkipWithError("no OpenArena content");
    return;
  }
  platform::MessageCapture quiet;
  int parsed = 0, refused = 0;
  for (auto _ : state) {
    TShaderManager manager(corpus + "/");
    // Reset each iteration so the counters report one pass over the sources, not a sum over all
    // iterations.
    parsed = refused = 0;
    for (const TShaderSrc& source : manager.Sources) {
      try {
        manager.ParseShader(source.Name, source.Body);
        ++parsed;
      } catch (const EShaderParseError&) {
        ++refused;
      }
    }
  }
  state.counters["parsed"] = parsed;
  state.counters["refused"] = refused;
}
BENCHMARK(BM_ShaderScriptsSplitAndParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
