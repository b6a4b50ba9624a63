// Writes .KezMesh files for tests, with every header field and count open to being wrong on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kezmeshfixture {

// One sub-mesh record as Write lays it out: a 4-byte vertex count, a 52-byte name block, every
// position as three floats, then every texture coordinate as two floats. The optional fields
// replace only the counts written, never the data, so a file can claim more vertices or name
// characters than it holds.
struct SubMesh {
  std::string texture;  // written after a length byte, padded to 51 characters
  std::vector<std::array<float, 3>> positions;
  // Entries past positions.size() are never written.
  std::vector<std::array<float, 2>> coords;       // defaults to (0, 0) per position
  std::optional<std::int32_t> vertexCount;        // written instead of positions.size()
  std::optional<std::uint8_t> textureNameLength;  // written instead of texture.size()
};

// Write puts this header first, 40 bytes in all: an 8-byte block of the count byte and up to 7
// magic characters, then the version, the sub-mesh count, and the maximum and minimum corners as
// three floats each.
struct Mesh {
  // Written as given rather than taken from the magic's length, so the two can disagree.
  std::uint8_t countByte = 4;
  std::string magic = "Kez1";
  std::int32_t version = 1;
  std::optional<std::int32_t> subMeshCount;  // written instead of subMeshes.size()
  std::array<float, 3> boundsMax{1, 1, 1}, boundsMin{-1, -1, -1};
  std::vector<SubMesh> subMeshes;
};

// Appends the bytes as they sit in memory, in the machine's own byte order.
inline void Put(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

inline std::vector<std::uint8_t> Write(const Mesh& mesh) {
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 8> magic{};
  magic[0] = mesh.countByte;
  // Magic characters past the seventh are dropped; unused bytes of the block stay zero.
  std::memcpy(magic.data() + 1, mesh.magic.data(), std::min<std::size_t>(mesh.magic.size(), 7));
  Put(out, magic.data(), magic.size());
  Put(out, &mesh.version, 4);
  // The loop below still writes one record per element of subMeshes, whatever count goes here.
  const std::int32_t count = mesh.subMeshCount.value_or(static_cast<std::int32_t>(mesh.subMeshes.size()));
  Put(out, &count, 4);
  Put(out, mesh.boundsMax.data(), 12);
  Put(out, mesh.boundsMin.data(), 12);
  for (const SubMesh& sub : mesh.subMeshes) {
    const std::int32_t n = sub.vertexCount.value_or(static_cast<std::int32_t>(sub.positions.size()));
    Put(out, &n, 4);
    std::array<std::uint8_t, 52> name{};
    // An override is written as it stands, even above 51, while at most 51 name characters are
    // copied.
    name[0] = sub.textureNameLength.value_or(
        static_cast<std::uint8_t>(std::min<std::size_t>(sub.texture.size(), 51)));
    std::memcpy(name.data() + 1, sub.texture.data(), std::min<std::size_t>(sub.texture.size(), 51));
    Put(out, name.data(), name.size());
    // All positions come before all coordinates, so a record of n vertices takes 56 + 20n bytes:
    // three vertices make 116.
    for (const auto& p : sub.positions) Put(out, p.data(), 12);
    for (std::size_t i = 0; i < sub.positions.size(); ++i) {
      const std::array<float, 2> c = i < sub.coords.size() ? sub.coords[i] : std::array<float, 2>{};
      Put(out, c.data(), 8);
    }
  }
  return out;
}

inline void Save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A closed box of 12 triangles around the origin with half extents (hx, hy, hz), as one sub-mesh.
inline SubMesh Box(float hx, float hy, float hz, const std::string& texture = "") {
  SubMesh sub;
  sub.texture = texture;
  const std::array<std::array<float, 3>, 8> c{{{-hx, -hy, -hz},
                                               {hx, -hy, -hz},
                                               {hx, hy, -hz},
                                               {-hx, hy, -hz},
                                               {-hx, -hy, hz},
                                               {hx, -hy, hz},
                                               {hx, hy, hz},
                                               {-hx, hy, hz}}};
  // Each row names four corners of one side; the inner loop splits it into triangles (f0, f1, f2)
  // and (f0, f2, f3), 36 positions in all, with no coordinates set.
  const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                           {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};
  for (const auto& f : faces)
    for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) sub.positions.push_back(c[k]);
  return sub;
}

}  // namespace kezmeshfixture
