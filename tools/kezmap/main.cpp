// kezmap: compiles a Quake 3 .map level source into a level file ("IBSP" version 46).
#include <cstdio>
#include <filesystem>
#include <string>

#include "CommandLine.h"
#include "MapCompiler.h"
#include "platform/FileSystem.h"

namespace {

constexpr const char* kUsage =
    "usage: kezmap [-base <content folder>] <input.map> <output.bsp>\n"
    "  Texture images are looked up as <content folder>/textures/<name>.jpg|.tga|.bmp to scale\n"
    "  texture coordinates; the content folder defaults to the folder above the input's folder.\n";

// Builds every refusal with this program's name and usage text, and returns the exit code that
// toolcli::Refuse gives.
int Refuse(const std::string& why) { return toolcli::Refuse("kezmap", why, kUsage); }

}  // namespace

int main(int argc, char** argv) {
  if (toolcli::AsksForHelp(argc, argv)) return toolcli::Help(kUsage);
  std::string base, input, output;
  // One pass over the arguments: "-base" may stand anywhere, and the first two words that are not
  // options become the input and then the output, in that order.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-base") {
      if (i + 1 >= argc) return Refuse("-base needs a folder");
      // The pre-increment uses up the folder argument, so it is never taken as the input or output
      // file.
      base = argv[++i];
    } else if (toolcli::LooksLikeOption(arg)) {
      return Refuse("unknown option " + arg);
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return Refuse("one input and one output file only");
    }
  }
  if (input.empty() || output.empty()) return Refuse("an input and an output file are needed");
  // Example: input "maps/src/room.map" becomes the absolute ".../maps/src/room.map"; taking the
  // parent twice gives ".../maps".
  if (base.empty()) base = std::filesystem::absolute(input).parent_path().parent_path().string();

  const auto bytes = platform::ReadWholeFile(input);
  if (!bytes) {
    std::fprintf(stderr, "kezmap: cannot read %s\n", input.c_str());
    return 1;
  }
  try {
    const std::string text(bytes->begin(), bytes->end());
    // The compiler gets the input's bare file name, without its folder, along with an image lookup
    // rooted at base.
    const kezmap::CompileResult result =
        kezmap::CompileMap(text, std::filesystem::path(input).filename().string(), kezmap::ImagesBelow(base));
    // Warnings are printed before the write, so they still show when the write then fails.
    for (const std::string& w : result.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
    if (!bspfile::SaveFile(output, bspfile::Write(result.level))) {
      std::fprintf(stderr, "kezmap: cannot write %s\n", output.c_str());
      return 1;
    }
    std::printf("kezmap: %s: %zu models, %zu faces, %zu vertices, %zu textures\n", output.c_str(),
                result.level.models.size(), result.level.faces.size(), result.level.vertices.size(),
                result.level.textures.size());
  } catch (const kezmap::MapError& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
