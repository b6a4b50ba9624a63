// kezmesh: writes the program's mesh files (.KezMesh): built-in shapes, or converted .obj models.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "KezMeshFile.h"
#include "ObjImport.h"
#include "Shapes.h"
#include "platform/FileSystem.h"

namespace {

constexpr const char* kUsage =
    "usage: kezmesh football|bowlingball|pin <out.KezMesh>\n"
    "       kezmesh obj <in.obj> <out.KezMesh> [-texture <name>]\n"
    "  Texture names are image paths relative to the content folder, without extension\n"
    "  (at most 51 characters); an .obj sub-mesh takes its material's name unless -texture is given.\n";

int Refuse(const std::string& why) { return toolcli::Refuse("kezmesh", why, kUsage); }

}  // namespace

int main(int argc, char** argv) {
  if (toolcli::AsksForHelp(argc, argv)) return toolcli::Help(kUsage);
  std::vector<std::string> words;  // the shape or "obj", then the file names
  std::string texture;
  // "-texture" may appear anywhere; every other non-option word is kept in order.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-texture") {
      if (i + 1 >= argc) return Refuse("-texture needs a name");
      texture = argv[++i];
    } else if (toolcli::LooksLikeOption(arg)) {
      return Refuse("unknown option " + arg);
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return Refuse("no shape given");
  const std::string& what = words[0];
  const bool shape = what == "football" || what == "bowlingball" || what == "pin";
  if (!shape && what != "obj") return Refuse("unknown shape " + what);
  // A shape needs one file name (two words in all); obj needs an input and an output (three).
  if (words.size() != (shape ? 2u : 3u)) return Refuse("wrong number of file names for " + what);
  // Built-in shapes carry fixed texture names, so an override is refused for them.
  if (shape && !texture.empty()) return Refuse("-texture goes with obj only");
  try {
    kezmesh::Mesh mesh;
    if (!shape) {
      const auto bytes = platform::ReadWholeFile(words[1]);
      if (!bytes) {
        std::fprintf(stderr, "kezmesh: cannot read %s\n", words[1].c_str());
        return 1;
      }
      // The input path doubles as the file name in ObjError messages.
      mesh = kezmesh::ImportObj(std::string(bytes->begin(), bytes->end()), words[1], texture);
    } else {
      mesh = what == "football"      ? kezmesh::Football()
             : what == "bowlingball" ? kezmesh::BowlingBall()
                                     : kezmesh::Pin();
    }
    // In both forms the output file is the last word.
    const std::string& out = words.back();
    if (!kezmesh::Save(out, kezmesh::Encode(mesh))) {
      std::fprintf(stderr, "kezmesh: cannot write %s\n", out.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
