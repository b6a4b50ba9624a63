// .KezMesh encoder.
#include "KezMeshFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kezmesh {
namespace {

// Copies the object's bytes as they lie in memory, so integers and floats are written in the
// host's own byte order.
void PutRaw(std::vector<std::uint8_t>& b, const void* p, std::size_t n) {
  const auto* bytes = static_cast<const std::uint8_t*>(p);  // little-endian host
  b.insert(b.end(), bytes, bytes + n);
}
void PutInt(std::vector<std::uint8_t>& b, std::int32_t v) { PutRaw(b, &v, 4); }
void PutVec(std::vector<std::uint8_t>& b, const Vec3& v) { PutRaw(b, v.data(), kPositionSize); }

}  // namespace

// The any flag lets the first position seed both corners. Starting from zero instead would pull
// the origin into every box: a single point (2, 3, 4) gives max = min = (2, 3, 4), not min (0, 0,
// 0).
void Bounds(const Mesh& mesh, Vec3& boundsMax, Vec3& boundsMin) {
  bool any = false;
  boundsMax = boundsMin = {0, 0, 0};
  for (const SubMesh& s : mesh.subMeshes)
    for (const Vec3& p : s.positions) {
      for (int k = 0; k < 3; ++k) {
        boundsMax[k] = any ? std::max(boundsMax[k], p[k]) : p[k];
        boundsMin[k] = any ? std::min(boundsMin[k], p[k]) : p[k];
      }
      any = true;
    }
}

// The header is written first, then each sub-mesh's checks run just before its bytes. A throw
// part-way through discards the local buffer, so a caller never gets a partial file image.
std::vector<std::uint8_t> Encode(const Mesh& mesh) {
  std::vector<std::uint8_t> b;
  PutRaw(b, kMagic, kMagicSize);
  PutInt(b, kVersion);
  PutInt(b, static_cast<std::int32_t>(mesh.subMeshes.size()));
  Vec3 hi, lo;
  Bounds(mesh, hi, lo);
  PutVec(b, hi);
  PutVec(b, lo);
  for (const SubMesh& s : mesh.subMeshes) {
    if (s.texture.size() > kMaxTextureName)
      throw std::invalid_argument("texture name longer than " + std::to_string(kMaxTextureName) +
                                  " characters: " + s.texture);
    if (s.positions.size() % 3 != 0) throw std::invalid_argument("vertex count is not a multiple of 3");
    if (s.positions.size() != s.texCoords.size())
      throw std::invalid_argument("positions and texture coordinates differ in count");
    PutInt(b, static_cast<std::int32_t>(s.positions.size()));
    // The zeroed field holds the length in byte 0 and the characters after it. The name-length
    // check above keeps the memcpy inside the field.
    std::uint8_t name[kTextureNameFieldSize] = {};
    name[0] = static_cast<std::uint8_t>(s.texture.size());
    std::memcpy(name + 1, s.texture.data(), s.texture.size());
    PutRaw(b, name, kTextureNameFieldSize);
    for (const Vec3& p : s.positions) PutVec(b, p);
    for (const Vec2& t : s.texCoords) PutRaw(b, t.data(), kTexCoordSize);
  }
  return b;
}

// Truncates any existing file. The stream state after the write is false when the file could not
// be opened or the write failed.
bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace kezmesh
