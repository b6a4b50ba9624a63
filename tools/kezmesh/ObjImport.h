// Wavefront .obj to the program's mesh records.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "KezMeshFile.h"

namespace kezmesh {

class ObjError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One sub-mesh per material ("usemtl"), in order of first use; polygons become triangle fans with
// their winding turned to clockwise-from-outside. The sub-mesh's texture is textureOverride when it
// is not empty, otherwise the material's name. Throws ObjError "<file>:<line>: ..." on bad input.
Mesh ImportObj(std::string_view text, const std::string& fileName, const std::string& textureOverride);

}  // namespace kezmesh
