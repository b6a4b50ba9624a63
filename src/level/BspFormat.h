// The Quake 3 level file as stored: lump numbers, record sizes and face types, and where the
// "IBSP" and "RBSP" layouts differ. The loader and the tools that write levels both use it.
// Sizes and offsets are bytes; every number is little-endian.
#pragma once

#include <cstddef>

namespace bspfile {

// The header: a 4-byte magic, a 32-bit version, then an (offset, length) pair of 32-bit integers
// per lump. Only the lumps below are read or written with content; the others stay empty.
constexpr int kMagicSize = 4;
constexpr int kLumpDirectoryAt = 8;
constexpr int kLumpEntrySize = 8;

enum Lump {
  kEntities = 0,
  kTextures = 1,
  kPlanes = 2,
  kNodes = 3,
  kLeaves = 4,
  kLeafFaces = 5,
  kModels = 7,
  kBrushes = 8,
  kBrushSides = 9,
  kVertices = 10,
  kMeshVerts = 11,
  kFaces = 13,
  kLightmaps = 14,
  kVisibility = 16
};

// Record sizes that are the same in both layouts.
constexpr int kTextureRecordSize = 72;  // name, flags, contents
constexpr int kTextureNameSize = 64;    // zero-padded; at most 63 characters kept
constexpr int kModelRecordSize = 40;
constexpr int kMeshVertRecordSize = 4;
constexpr int kPlaneRecordSize = 16;      // normal[3], distance (floats)
constexpr int kNodeRecordSize = 36;       // plane, children[2], mins[3], maxs[3] (integers)
constexpr int kLeafRecordSize = 48;       // cluster, area, mins[3], maxs[3], faces, brushes
constexpr int kLeafFaceRecordSize = 4;    // a face index
constexpr int kVisibilityHeaderSize = 8;  // cluster count, bytes per cluster row
constexpr int kBrushRecordSize = 12;      // first side, side count, texture
// One lightmap page: 128 x 128 RGB bytes, rows in the order the lightmap coordinates count them.
constexpr int kLightmapSide = 128;
constexpr int kLightmapRecordSize = kLightmapSide * kLightmapSide * 3;

// Content flags of a texture record (also set by shader scripts' "surfaceparm").
enum Contents : int {
  kContentsSolid = 0x1,
  kContentsLava = 0x8,
  kContentsSlime = 0x10,
  kContentsWater = 0x20,
  kContentsFog = 0x40,
  kContentsPlayerClip = 0x10000,
};

// A face's type field.
enum FaceType { kPolygonFace = 1, kPatchFace = 2, kMeshFace = 3, kBillboardFace = 4 };

// Where the two layouts differ: "IBSP" (46, 47) has 17 lumps, 44-byte vertices and 104-byte faces;
// "RBSP" 1 adds a lump and keeps four lightmap coordinates and colours per vertex and four
// lightmaps per face. Offsets are bytes within a record.
struct Layout {
  int lumpCount;
  int vertexSize, vertexNormalAt, vertexColorAt;  // position, s t, lightmap s t lead in both
  int faceSize;
  int faceLightmapAt, faceLightmapXAt, faceLightmapYAt;  // the first lightmap's index and corner
  int faceLightmapSizeAt;  // lightmap size, origin, vectors, normal and patch size follow, as in IBSP
  bool wholeRecords;       // every lump must hold a whole number of records
  int brushSideSize;       // plane, texture (RBSP: and a surface)
};
constexpr Layout kIbspLayout{17, 44, 28, 40, 104, 28, 32, 36, 40, false, 8};
constexpr Layout kRbspLayout{18, 80, 52, 64, 148, 36, 52, 68, 84, true, 12};
constexpr int kMaxLumpCount = kRbspLayout.lumpCount;

// Bytes before the first lump: magic, version and the lump directory.
constexpr std::size_t HeaderSize(const Layout& layout) {
  return static_cast<std::size_t>(kLumpDirectoryAt) +
         static_cast<std::size_t>(kLumpEntrySize) * static_cast<std::size_t>(layout.lumpCount);
}

}  // namespace bspfile
