// Small fixture levels for the level tests: a temporary content folder and level builders.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BspWriter.h"

namespace levelfixtures {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ =
        std::filesystem::temp_directory_path() / ("kez_level_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path() const { return path_.string(); }
  std::string File(const std::string& relative) const { return (path_ / relative).string(); }

  // Writes bytes to a file below the folder, creating its sub-folders.
  std::string Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    bspfile::SaveFile(p.string(), bytes);
    return p.string();
  }

 private:
  std::filesystem::path path_;
};

// A square polygon face of side `size` at height z (file axes), two triangles, texture `texture`,
// facing up: wound clockwise as seen from above, as the level compiler winds front faces.
inline void AddQuad(bspfile::Level& level, float x0, float y0, float size, float z, int texture) {
  bspfile::Face face;
  face.texture = texture;
  face.type = 1;
  face.firstVertex = static_cast<std::int32_t>(level.vertices.size());
  face.vertexCount = 4;
  face.firstMeshVert = static_cast<std::int32_t>(level.meshVerts.size());
  face.meshVertCount = 6;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    bspfile::Vertex v;
    v.position = {x0 + c[0] * size, y0 + c[1] * size, z};
    v.texCoord = {c[0], c[1]};
    v.normal = {0, 0, 1};
    level.vertices.push_back(v);
  }
  for (std::int32_t mv : {0, 2, 1, 0, 3, 2}) level.meshVerts.push_back(mv);
  level.faces.push_back(face);
}

// A curved patch face over a width x height control grid from (x0, y0) in the file's axes, control
// points `spacing` units apart; heights[k] lifts control point k (row-major) above z = 0. The
// normal points up.
inline bspfile::Face AddPatch(bspfile::Level& level, int width, int height,
                              const std::vector<float>& heights = {}, float x0 = -64, float y0 = -64,
                              int texture = 0, float spacing = 32) {
  bspfile::Face face;
  face.type = 2;
  face.texture = texture;
  face.firstVertex = static_cast<std::int32_t>(level.vertices.size());
  face.vertexCount = width * height;
  face.patchSize = {width, height};
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      bspfile::Vertex v;
      const std::size_t k = static_cast<std::size_t>(j * width + i);
      v.position = {x0 + spacing * i, y0 + spacing * j, k < heights.size() ? heights[k] : 0.0f};
      v.texCoord = {i / float(width - 1), j / float(height - 1)};
      v.normal = {0, 0, 1};
      level.vertices.push_back(v);
    }
  level.faces.push_back(face);
  return face;
}

// An axis-aligned box brush from mins to maxs (file axes) of the given texture: six planes facing
// out and their sides, appended to the level's lumps. Returns the brush's index.
inline int AddBoxBrush(bspfile::Level& level, std::array<float, 3> mins, std::array<float, 3> maxs,
                       int texture) {
  bspfile::Brush brush;
  brush.firstSide = static_cast<std::int32_t>(level.brushSides.size());
  brush.sideCount = 6;
  brush.texture = texture;
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.0f, -1.0f}) {
      bspfile::Plane plane;
      plane.normal[axis] = sign;
      plane.distance = sign > 0 ? maxs[axis] : -mins[axis];
      level.brushSides.push_back({static_cast<std::int32_t>(level.planes.size()), texture});
      level.planes.push_back(plane);
    }
  }
  level.brushes.push_back(brush);
  return static_cast<int>(level.brushes.size()) - 1;
}

// A world model of one quad, one texture and a player start.
inline bspfile::Level SmallLevel() {
  bspfile::Level level;
  level.entities =
      "{\n\"classname\" \"worldspawn\"\n}\n"
      "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 64\"\n\"angle\" \"90\"\n}\n";
  level.textures.push_back({"textures/base/floor"});
  AddQuad(level, -64, -64, 128, 0, 0);
  bspfile::Model world;
  world.mins = {-64, -64, -8};
  world.maxs = {64, 64, 8};
  world.faceCount = 1;
  level.models.push_back(world);
  return level;
}

// Lump directory entry i of a written file: offset and length, read or patched in place.
inline std::int32_t LumpField(const std::vector<std::uint8_t>& file, int lump, int field) {
  std::int32_t v;
  std::memcpy(&v, file.data() + 8 + lump * 8 + field * 4, 4);
  return v;
}
inline void SetLumpField(std::vector<std::uint8_t>& file, int lump, int field, std::int32_t value) {
  std::memcpy(file.data() + 8 + lump * 8 + field * 4, &value, 4);
}
constexpr int kOffset = 0, kLength = 1;

// Overwrites a 32-bit integer at a byte position of the file.
inline void PokeInt(std::vector<std::uint8_t>& file, std::size_t at, std::int32_t value) {
  std::memcpy(file.data() + at, &value, 4);
}

}  // namespace levelfixtures
