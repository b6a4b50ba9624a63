// The program's mesh file (.KezMesh): a 40-byte header and triangle-list sub-meshes, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "level/KezMeshFormat.h"

namespace kezmesh {

using Vec3 = std::array<float, 3>;
using Vec2 = std::array<float, 2>;

struct SubMesh {
  std::string texture;          // image path relative to the content folder, no extension, <= 51 chars
  std::vector<Vec3> positions;  // three per triangle, clockwise seen from outside; y up
  std::vector<Vec2> texCoords;  // s, t per position; t = 0 is the image's bottom row
};

struct Mesh {
  std::vector<SubMesh> subMeshes;
};

// Corners of the box around every position of every sub-mesh (zero for an empty mesh).
void Bounds(const Mesh& mesh, Vec3& boundsMax, Vec3& boundsMin);

// File bytes: length-prefixed "Kez1" in 8 bytes, version 1, sub-mesh count, BoundsMax, BoundsMin,
// then per sub-mesh its vertex count, 52-byte length-prefixed texture name, positions, coordinates.
// Throws std::invalid_argument for a texture name over 51 characters, a vertex count that is not a
// multiple of 3, or positions and coordinates of different counts.
std::vector<std::uint8_t> Encode(const Mesh& mesh);

bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kezmesh
