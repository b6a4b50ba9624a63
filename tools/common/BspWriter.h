// Writes Quake 3 level files ("IBSP" 46, or the "RBSP" 1 layout) from in-memory records, in the
// file's own axes (z up). Used by the level compiler and by tests that build fixture levels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "level/BspFormat.h"

namespace bspfile {

struct Texture {     // kTextureRecordSize bytes on disk
  std::string name;  // at most kTextureNameSize - 1 characters are kept
  std::int32_t flags = 0, contents = 0;
};

struct Model {  // kModelRecordSize bytes
  std::array<float, 3> mins{}, maxs{};
  std::int32_t firstFace = 0, faceCount = 0, firstBrush = 0, brushCount = 0;
};

struct Vertex {  // the layout's vertexSize bytes
  std::array<float, 3> position{};
  std::array<float, 2> texCoord{}, lightmapCoord{};
  std::array<float, 3> normal{};
  std::array<std::uint8_t, 4> color{255, 255, 255, 255};
};

struct Face {  // the layout's faceSize bytes
  std::int32_t texture = 0, effect = -1, type = kPolygonFace;
  std::int32_t firstVertex = 0, vertexCount = 0, firstMeshVert = 0, meshVertCount = 0;
  std::int32_t lightmapIndex = -1;
  std::array<std::int32_t, 2> lightmapStart{}, lightmapSize{};
  std::array<float, 3> lightmapOrigin{};
  std::array<float, 6> lightmapVectors{};
  std::array<float, 3> normal{};
  std::array<std::int32_t, 2> patchSize{};
};

struct Plane {  // kPlaneRecordSize bytes; points p with normal . p = distance
  std::array<float, 3> normal{};
  float distance = 0;
};

struct Brush {  // kBrushRecordSize bytes
  std::int32_t firstSide = 0, sideCount = 0, texture = 0;
};

struct BrushSide {  // the layout's brushSideSize bytes
  std::int32_t plane = 0, texture = 0;
};

struct Level {
  std::string entities;  // written with a terminating zero byte
  std::vector<Texture> textures;
  std::vector<Model> models;
  std::vector<Vertex> vertices;
  std::vector<std::int32_t> meshVerts;
  std::vector<Face> faces;
  std::vector<Plane> planes;
  std::vector<Brush> brushes;
  std::vector<BrushSide> brushSides;
  std::vector<std::uint8_t> lightmaps;  // whole pages of kLightmapRecordSize bytes
};

// The whole file: header, then the lumps in index order; unused lumps are present and empty.
// With the magic "RBSP" the file has that format's layout (18 lumps, 80-byte vertices with four
// lightmap coordinates and colours, 148-byte faces with four lightmaps): a vertex's lightmap
// coordinate and colour and a face's lightmap go in the first of the four, the other three are
// unused (lightmap -1, style 255, zeros). Any other magic writes the "IBSP" 46 layout.
std::vector<std::uint8_t> Write(const Level& level, const std::string& magic = "IBSP",
                                std::int32_t version = 46);

// Writes the bytes to path; false when the file cannot be written.
bool SaveFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace bspfile
