// kezinspect: loads a level as the program does and prints a JSON summary of it.
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "LevelInspect.h"
#include "platform/FileSystem.h"
#include "platform/OffscreenGL.h"

namespace {

const std::string kUsage = std::string(
    "usage: kezinspect [--content <folder>] [look switches] <level.bsp>\n"
    "  Loads the level with the program's own loader (texture images from the content\n"
    "  folder, default the folder of this program) and prints a JSON summary: header,\n"
    "  counts, world size, spawn points, class names, textures with images, load time.\n"
    "  A level path that does not exist as given is also looked for below the content\n"
    "  folder. Exit status 1 when the level does not load. With look switches, \"look\" says\n"
    "  what they built (lightmap textures, curved surface meshes, shader images) and how long\n"
    "  that took.\n"
    "Level look switches (all off by default):\n") + kLookSwitchUsage;

int Refuse(const std::string& why) { return toolcli::Refuse("kezinspect", why, kUsage.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  if (toolcli::AsksForHelp(argc, argv)) return toolcli::Help(kUsage.c_str());
  std::string content = platform::ExecutableDir(), level;
  TLevelLook look;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--content") {
      if (i + 1 >= argc) return Refuse("--content needs a folder");
      content = argv[++i];
    } else if (arg == "--curve-detail") {
      if (i + 1 >= argc || !ParseCurveDetail(argv[++i], look)) return Refuse("--curve-detail needs a whole number from 1 to 32");
    } else if (ParseLookSwitch(arg, look)) {
    } else if (toolcli::LooksLikeOption(arg)) {
      return Refuse("unknown option " + arg);
    } else if (!level.empty()) {
      return Refuse("one level file only");
    } else {
      level = arg;
    }
  }
  if (level.empty()) return Refuse("no level file given");

  const std::string file = kezinspect::FindLevelFile(level, content);
  if (file.empty()) {
    std::fprintf(stderr, "kezinspect: Could not find the BSP file! (%s)\n", level.c_str());
    return 1;
  }
  std::string error;
  const auto gl = platform::OffscreenGLContext::Create(64, 64, &error);
  if (!gl) {
    std::fprintf(stderr, "kezinspect: no off-screen OpenGL for the textures: %s\n", error.c_str());
    return 1;
  }
  kezinspect::LevelSummary summary;
  const bool loaded = kezinspect::InspectLevel(file, content, summary, look);
  std::fputs(kezinspect::SummaryJson(summary).c_str(), stdout);
  if (!loaded) {
    for (const std::string& m : summary.messages) std::fprintf(stderr, "Error: %s\n", m.c_str());
    return 1;
  }
  return 0;
}
