// kezinspect: loads a level as the program does and prints a JSON summary of it.
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "ContentOptions.h"
#include "LevelInspect.h"
#include "level/LevelContent.h"
#include "platform/FileSystem.h"
#include "platform/OffscreenGL.h"

namespace {

// Built when the program starts, from this tool's text followed by the shared look-switch and
// content-folder usage.
const std::string kUsageText =
    std::string(
        "usage: kezinspect [--content <folder>] [--base <folder>] [--game <mod>] [look switches] <level>\n"
        "       kezinspect [--content <folder>] [--base <folder>] [--game <mod>] --list\n"
        "  Loads the level with the program's own loader (texture images from the content\n"
        "  folder, default the folder of this program) and prints a JSON summary: header,\n"
        "  counts, world size, spawn points, class names, textures with images, load time,\n"
        "  and whether its visibility data can cull the world's faces (Visibility Culling).\n"
        "  A level path that does not exist as given is also looked for below the content\n"
        "  folder. Exit status 1 when the level does not load. With look switches, \"look\" says\n"
        "  what they built (lightmap textures, curved surface meshes, shader images) and how long\n"
        "  that took.\n"
        "  --list            prints the levels (maps/*.bsp) of the search path, one a line\n"
        "Level look switches (all off by default):\n") +
    kLookSwitchUsage + toolcli::kContentUsage;
// kUsageText is defined earlier in this file, so it is built before this pointer into its buffer
// is taken, and it lives for the whole program.
const char* const kUsage = kUsageText.c_str();

int Refuse(const std::string& why) { return toolcli::Refuse("kezinspect", why, kUsage); }

}  // namespace

// Exit status is 0 after a listing or a successful load, and 1 when a level is missing, cannot get
// OpenGL or fails to load.
int main(int argc, char** argv) {
  if (toolcli::AsksForHelp(argc, argv)) return toolcli::Help(kUsage);
  // The content folder defaults to the program's own folder.
  std::string content = platform::ExecutableDir(), level, why;
  toolcli::ContentOptions folders;
  bool list = false;
  TLevelLook look;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The shared folder options get the first look at each argument. When Take claims one but sets
    // why, its value was bad.
    if (folders.Take(argc, argv, i, why)) {
      if (!why.empty()) return Refuse(why);
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--content") {
      if (i + 1 >= argc) return Refuse("--content needs a folder");
      content = argv[++i];
    } else if (arg == "--curve-detail") {
      // The value is consumed only when it exists, because the || stops before ++i.
      if (i + 1 >= argc || !ParseCurveDetail(argv[++i], look))
        return Refuse("--curve-detail needs a whole number from 1 to 32");
    } else if (ParseLookSwitch(arg, look)) {
    } else if (toolcli::LooksLikeOption(arg)) {
      return Refuse("unknown option " + arg);
    } else if (!level.empty()) {
      return Refuse("one level file only");
    } else {
      level = arg;
    }
  }
  if (list && !level.empty()) return Refuse("--list takes no level");
  if (!list && level.empty()) return Refuse("no level file given");
  // The folders are mounted after parsing and before listing or finding, so both see the mounted
  // search path.
  if (!folders.Mount("kezinspect")) return 1;
  if (list) {
    for (const std::string& file : ListLevels(content)) std::printf("%s\n", file.c_str());
    return 0;
  }

  const std::string file = kezinspect::FindLevelFile(level, content);
  if (file.empty()) {
    std::fprintf(stderr, "kezinspect: Could not find the BSP file! (%s)\n", level.c_str());
    return 1;
  }
  std::string error;
  // InspectLevel needs a current OpenGL context for textures. gl is held until main returns, so
  // the context outlives the load.
  const auto gl = platform::OffscreenGLContext::Create(64, 64, &error);
  if (!gl) {
    std::fprintf(stderr, "kezinspect: no off-screen OpenGL for the textures: %s\n", error.c_str());
    return 1;
  }
  kezinspect::LevelSummary summary;
  const bool loaded = kezinspect::InspectLevel(file, content, summary, look);
  // The JSON is printed even when the load fails; the loader's messages are then repeated on
  // stderr.
  std::fputs(kezinspect::SummaryJson(summary).c_str(), stdout);
  if (!loaded) {
    for (const std::string& m : summary.messages) std::fprintf(stderr, "Error: %s\n", m.c_str());
    return 1;
  }
  return 0;
}
