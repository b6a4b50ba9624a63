// The cost of each level look switch on oa_dm1 and oa_thor, side by side in one run: the open of the
// level (file to first frame ready) and the median frame along the player starts' turns, for the
// plain look, each switch alone and the full look, with each one's ratio to the plain look.
// Prints a Markdown table. Run from build/bin.
// Usage: bench_look [turn steps per start (default 8)] [repeats of the open (default 3)]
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
  double openMs = 0, frameMs = 0;
};

// Opens the level under the look (repeats times, median) and runs the path's frames.
bool Measure(const std::string& content, const std::string& file, const TLevelLook& look, int turnSteps,
             int repeats, Result& result) {
  std::vector<double> opens;
  for (int r = 0; r < repeats; ++r) {
    if (!bench::StartEngineWithout(content)) return false;
    LevelLook = look;
    const auto start = Clock::now();
    if (!OpenLevel(content + "/" + file)) return false;
    RenderFrame();  // what the switches build on first use counts as part of the open
    glFinish();
    opens.push_back(Milliseconds(start, Clock::now()));
  }
  result.openMs = Median(opens);
  std::vector<double> frames;
  for (const bench::View& view : bench::PlayerStartPath(turnSteps)) {
    bench::StandAt(view);
    const auto start = Clock::now();
    RenderFrame();
    glFinish();  // count the drawing, not only its submission
    frames.push_back(Milliseconds(start, Clock::now()));
  }
  result.frameMs = Median(frames);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int turnSteps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string content = bench::CorpusDir();
  if (content.empty()) {
    std::puts("SKIP: no OpenArena content (scripts/setup-corpus.sh)");
    return 0;
  }
  platform::MessageCapture quiet;
  std::printf("| level | look | open ms | open ratio | median frame ms | frame ratio |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const char* level : {"oa_dm1", "oa_thor"}) {
    const std::string file = std::string("maps/") + level + ".bsp";
    Result plain;
    for (const Variant& variant : Variants()) {
      Result r;
      if (!Measure(content, file, variant.look, turnSteps, repeats, r)) {
        std::printf("| %s | %s | failed | | | |\n", level, variant.name.c_str());
        continue;
      }
      if (variant.name == "plain") plain = r;
      std::printf("| %s | %s | %.0f | %.2f | %.2f | %.2f |\n", level, variant.name.c_str(), r.openMs,
                  plain.openMs > 0 ? r.openMs / plain.openMs : 0, r.frameMs,
                  plain.frameMs > 0 ? r.frameMs / plain.frameMs : 0);
      std::fflush(stdout);
    }
  }
  LevelLook = {};
  return 0;
}
