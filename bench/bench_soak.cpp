// Soak: the headless runner plays the same scripted minute (bowl, kick, walk and jump, throw every
// kind, grab, drive, freeze and step, slow motion; tools/kezplay/Soak.cpp) for 30 minutes of play
// time on the Playground and on OpenArena's oa_dm1. Reports the wall time per frame and the
// resident memory of the first and the last minute, whether every body's position is finite at the
// end, and the GL textures and display lists alive at the start, at the end and after reopening the
// level twice (a reopen must leave as many as the one before).
// Usage: bench_soak [--minutes N] [--fps F] [--csv FILE] [--level NAME]   (default 30 minutes at
//        60 fps on both levels; the CSV gets the frame cost and memory of every minute; --level
//        plays only the one named, Playground or oa_dm1). Levels whose content is missing are
//        left out. Prints a Markdown table; exit 1 when a position is not finite, a level does not
//        reopen or a reopen leaves GL objects behind.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSupport.h"
#include "Soak.h"

int main(int argc, char** argv) {
  int minutes = 30;
  double fps = 60;
  std::string csv, only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--minutes" && i + 1 < argc)
      minutes = std::atoi(argv[++i]);
    else if (arg == "--fps" && i + 1 < argc)
      fps = std::atof(argv[++i]);
    else if (arg == "--csv" && i + 1 < argc)
      csv = argv[++i];
    else if (arg == "--level" && i + 1 < argc)
      only = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench_soak [--minutes N] [--fps F] [--csv FILE] [--level NAME]\n");
      return 2;
    }
  }
  FILE* minuteFile = csv.empty() ? nullptr : std::fopen(csv.c_str(), "w");
  if (minuteFile) std::fprintf(minuteFile, "level,minute,frame_ms,frame_cpu_ms,resident_mb\n");

  const bench::LevelCase levels[] = {{"Playground", false, "maps/Playground.bsp"},
                                     {"oa_dm1", true, "maps/oa_dm1.bsp"}};
  std::printf(
      "| level | play minutes | frame ms, first minute | frame ms, last minute | processor ms a frame, first "
      "minute | processor ms a frame, last minute | resident MB, "
      "first minute | resident MB, last minute | bodies at the end (not finite) | GL textures: "
      "start, end, reopened, again | display lists: start, end, reopened, again |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|---|---|\n");
  bool good = true;
  for (const auto& level : levels) {
    if (!only.empty() && only != level.name) continue;
    const std::string content = bench::ContentOf(level);
    if (content.empty()) continue;
    kezplay::RunOptions options;
    options.contentDir = content;
    options.levelFile = content + "/" + level.file;
    options.frameRate = fps;
    kezplay::SoakReport r;
    std::string error;
    if (!kezplay::RunSoak(options, minutes, &r, &error)) {
      std::fprintf(stderr, "bench_soak: %s: %s\n", level.file, error.c_str());
      return 1;
    }
    if (r.frameMs.empty()) continue;
    std::string notFinite;
    for (const std::string& name : r.notFinite) notFinite += (notFinite.empty() ? "" : ", ") + name;
    const double growth = (r.residentMB.back() / r.residentMB.front() - 1) * 100;
    std::printf(
        "| %s | %d | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f (%+.1f %%) | %d, %d thrown (%s) | %d, %d, %d, "
        "%d | %d, %d, %d, %d |\n",
        level.name, minutes, r.frameMs.front(), r.frameMs.back(), r.frameCpuMs.front(), r.frameCpuMs.back(),
        r.residentMB.front(), r.residentMB.back(), growth, r.bodies, r.thrownAtEnd,
        notFinite.empty() ? "none" : notFinite.c_str(), r.texturesStart, r.texturesEnd, r.texturesReopened,
        r.texturesReopenedTwice, r.listsStart, r.listsEnd, r.listsReopened, r.listsReopenedTwice);
    std::fflush(stdout);
    if (minuteFile)
      for (size_t m = 0; m < r.frameMs.size(); ++m)
        std::fprintf(minuteFile, "%s,%zu,%.3f,%.3f,%.1f\n", level.name, m + 1, r.frameMs[m], r.frameCpuMs[m],
                     r.residentMB[m]);
    const bool leftBehind =
        r.texturesReopenedTwice > r.texturesReopened || r.listsReopenedTwice > r.listsReopened;
    if (!r.notFinite.empty() || !r.reopened || leftBehind) {
      std::fprintf(stderr, "bench_soak: %s: %s\n", level.name,
                   !r.notFinite.empty() ? "a position is not finite"
                   : !r.reopened        ? "the level did not reopen"
                                        : "a reopen left GL objects behind");
      good = false;
    }
  }
  if (minuteFile) std::fclose(minuteFile);
  return good ? 0 : 1;
}
