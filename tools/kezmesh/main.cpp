// kezmesh: writes the program's mesh files (.KezMesh): built-in shapes, or converted .obj models.
#include <cstdio>
#include <exception>
#include <string>

#include "KezMeshFile.h"
#include "ObjImport.h"
#include "Shapes.h"
#include "platform/FileSystem.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: kezmesh football|bowlingball|pin <out.KezMesh>\n"
      "       kezmesh obj <in.obj> <out.KezMesh> [-texture <name>]\n"
      "  Texture names are image paths relative to the content folder, without extension\n"
      "  (at most 51 characters); an .obj sub-mesh takes its material's name unless -texture is given.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string what = argv[1];
  try {
    kezmesh::Mesh mesh;
    std::string out;
    if (what == "obj") {
      if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "-texture")) return Usage();
      const auto bytes = platform::ReadWholeFile(argv[2]);
      if (!bytes) {
        std::fprintf(stderr, "kezmesh: cannot read %s\n", argv[2]);
        return 1;
      }
      mesh = kezmesh::ImportObj(std::string(bytes->begin(), bytes->end()), argv[2], argc == 6 ? argv[5] : "");
      out = argv[3];
    } else if (argc == 3 && (what == "football" || what == "bowlingball" || what == "pin")) {
      mesh = what == "football"      ? kezmesh::Football()
             : what == "bowlingball" ? kezmesh::BowlingBall()
                                     : kezmesh::Pin();
      out = argv[2];
    } else {
      return Usage();
    }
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
