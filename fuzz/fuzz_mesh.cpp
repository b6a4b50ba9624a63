// The .KezMesh reader (header, sub-meshes, counts and texture names); no GL.
#include "FuzzSupport.h"
#include "level/UnitKezMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::WriteInput("input.KezMesh", data, size);
  TKezMesh mesh;
  std::string error;
  ReadKezMesh(path, mesh, error);
  return 0;
}
