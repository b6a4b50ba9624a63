// The cost of each level look switch on oa_dm1 and oa_thor, side by side in one run: the open of the
// level (file to first frame ready) and the median frame along the player starts' turns, for the
// plain look, each switch alone and the full look, with each one's ratio to the plain look.
// The looks take turns round by round; every figure is the median over the rounds, by the wall clock
// and in processor time. Prints a Markdown table. Run from build/bin.
// Usage: bench_look [turn steps per start (default 8)] [rounds (default 3)]
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Kez_Engine.h"
#include "app/ThreeDView_Engine.h"
#include "level/LevelLook.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Variant {
  std::string name;
  TLevelLook look;
};

std::vector<Variant> Variants() {
  std::vector<Variant> variants{{"plain", {}}};
  for (const TLookOptionName& name : LookOptionNames()) {
    TLevelLook look;
    LookFlag(look, name.Option) = true;
    variants.push_back({name.Switch, look});
  }
  TLevelLook full;
  SetFullLook(full);
  variants.push_back({"--full-look", full});
  return variants;
}

struct Result {
  double openMs = 0, openCpuMs = 0, frameMs = 0, frameCpuMs = 0;
};

// Opens the level under the look once and runs the path's frames; the frame figures are medians.
bool MeasureOnce(const std::string& content, const std::string& file, const TLevelLook& look, int turnSteps,
                 Result& result) {
  if (!bench::StartEngineWithout(content)) return false;
  LevelLook = look;
  const double cpu = bench::ProcessCpuMs();
  const auto start = Clock::now();
  if (!OpenLevel(content + "/" + file)) return false;
  RenderFrame();  // what the switches build on first use counts as part of the open
  glFinish();
  result.openMs = Milliseconds(start, Clock::now());
  result.openCpuMs = bench::ProcessCpuMs() - cpu;
  std::vector<double> frames, frameCpu;
  for (const bench::View& view : bench::PlayerStartPath(turnSteps)) {
    bench::StandAt(view);
    const double viewCpu = bench::ProcessCpuMs();
    const auto viewStart = Clock::now();
    RenderFrame();
    glFinish();  // count the drawing, not only its submission
    frames.push_back(Milliseconds(viewStart, Clock::now()));
    frameCpu.push_back(bench::ProcessCpuMs() - viewCpu);
  }
  result.frameMs = Median(frames);
  result.frameCpuMs = Median(frameCpu);
  return true;
}

// Each figure's median over the rounds.
Result MedianOf(const std::vector<Result>& rounds) {
  std::vector<double> open, openCpu, frame, frameCpu;
  for (const Result& r : rounds) {
    open.push_back(r.openMs);
    openCpu.push_back(r.openCpuMs);
    frame.push_back(r.frameMs);
    frameCpu.push_back(r.frameCpuMs);
  }
  return {Median(open), Median(openCpu), Median(frame), Median(frameCpu)};
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

int main(int argc, char** argv) {
  const int turnSteps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string content = bench::CorpusDir();
  if (content.empty()) {
    std::puts("SKIP: no OpenArena content (scripts/setup-corpus.sh)");
    return 0;
  }
  platform::MessageCapture quiet;
  const std::vector<Variant> variants = Variants();
  std::printf(
      "| level | look | open ms | open ratio | open, processor ms | median frame ms | frame ratio | "
      "median frame, processor ms | processor ratio |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const char* level : {"oa_dm1", "oa_thor"}) {
    const std::string file = std::string("maps/") + level + ".bsp";
    // The looks take turns round by round, so a change in the machine's load falls on all of them.
    std::vector<std::vector<Result>> results(variants.size());
    std::vector<bool> failed(variants.size(), false);
    Result warmUp;  // a process's first open also pays for its first use of the driver and the files
    MeasureOnce(content, file, variants.back().look, 1, warmUp);
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t v = 0; v < variants.size(); ++v) {
        Result r;
        if (MeasureOnce(content, file, variants[v].look, turnSteps, r)) {
          results[v].push_back(r);
        } else {
          failed[v] = true;
        }
      }
    }
    const Result plain = results[0].empty() ? Result{} : MedianOf(results[0]);
    for (std::size_t v = 0; v < variants.size(); ++v) {
      if (failed[v] || results[v].empty()) {
        std::printf("| %s | %s | failed | | | | | | |\n", level, variants[v].name.c_str());
        continue;
      }
      const Result r = MedianOf(results[v]);
      std::printf("| %s | %s | %.0f | %.2f | %.0f | %.2f | %.2f | %.2f | %.2f |\n", level,
                  variants[v].name.c_str(), r.openMs, Ratio(r.openMs, plain.openMs), r.openCpuMs, r.frameMs,
                  Ratio(r.frameMs, plain.frameMs), r.frameCpuMs, Ratio(r.frameCpuMs, plain.frameCpuMs));
    }
    std::fflush(stdout);
  }
  LevelLook = {};
  return 0;
}
