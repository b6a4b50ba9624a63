// Mesh files (.KezMesh): every count and length is checked against the file's size before
// anything is allocated or copied, so a truncated or lying file is refused, never trusted.
#include "level/UnitKezMesh.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "GlobalUnits/ByteReader.h"
#include "GlobalUnits/Kez_Global.h"
#include "level/KezMeshFormat.h"
#include "materials/Kez_Shader_System.h"
#include "materials/Textures.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

static_assert(sizeof(TVector3) == kezmesh::kPositionSize && sizeof(TMeshTexCoord) == kezmesh::kTexCoordSize,
              "arrays are handed to GL unconverted");

namespace {

using namespace kezmesh;

// A byte count known not to be negative, for comparing with sizes.
std::uint64_t Unsigned(std::int64_t count) { return static_cast<std::uint64_t>(count); }

// The reader proper; error gets the reason without the file name.
bool ParseKezMesh(std::span<const std::uint8_t> bytes, TKezMesh& mesh, std::string& error) {
  TByteReader in(bytes);
  const std::optional<TByteReader> header = in.Take(kHeaderSize);
  if (!header || !header->Read(0, mesh.Magic) || !header->Read(kVersionAt, mesh.Version) ||
      !header->Read(kSubMeshCountAt, mesh.SubMeshCount) || !header->Read(kBoundsMaxAt, mesh.BoundsMax) ||
      !header->Read(kBoundsMinAt, mesh.BoundsMin)) {
    error = "the file is too short for a mesh header (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }

  if (std::memcmp(mesh.Magic.data(), kMagic, kMagicCheckedSize) != 0) {
    error = "it is not a mesh file (no \"Kez1\" header)";
    return false;
  }
  if (mesh.Version != kVersion) {
    error = "mesh version " + std::to_string(mesh.Version) + " is not supported (only version " +
            std::to_string(kVersion) + ")";
    return false;
  }
  for (const TVector3* corner : {&mesh.BoundsMax, &mesh.BoundsMin}) {
    if (!std::isfinite(corner->x) || !std::isfinite(corner->y) || !std::isfinite(corner->z)) {
      error = "its bounding box is not a finite box";
      return false;
    }
  }
  // Each block needs at least its fixed part, so the count can be checked before sizing.
  if (mesh.SubMeshCount < 0 ||
      static_cast<std::uint64_t>(mesh.SubMeshCount) * kBlockFixedSize > Unsigned(in.Remaining())) {
    error = "its sub-mesh count " + std::to_string(mesh.SubMeshCount) + " does not fit the file";
    return false;
  }

  mesh.SubMeshes.resize(static_cast<std::size_t>(mesh.SubMeshCount));
  for (std::size_t i = 0; i < mesh.SubMeshes.size(); ++i) {
    TMesh& sub = mesh.SubMeshes[i];
    const std::string which = "sub-mesh " + std::to_string(i + 1);
    const std::optional<TByteReader> fixed = in.Take(kBlockFixedSize);
    if (!fixed || !fixed->Read(0, sub.VertexCount) || !fixed->Read(4, sub.TextureName)) {
      error = "the file ends inside " + which;
      return false;
    }
    if (sub.TextureName[0] > kMaxTextureName) {
      error = which + " has a texture name longer than " + std::to_string(kMaxTextureName);
      return false;
    }
    // Checked before sizing the arrays, so a lying count allocates nothing.
    if (sub.VertexCount < 0 ||
        static_cast<std::uint64_t>(sub.VertexCount) * kBytesPerVertex > Unsigned(in.Remaining())) {
      error = which + " claims " + std::to_string(sub.VertexCount) + " vertices, more than the file holds";
      return false;
    }
    const auto n = static_cast<std::size_t>(sub.VertexCount);
    sub.Vertices.resize(n);
    sub.TexCoords.resize(n);
    const std::optional<TByteReader> positions = in.Take(static_cast<std::int64_t>(n * kPositionSize));
    const std::optional<TByteReader> coords = in.Take(static_cast<std::int64_t>(n * kTexCoordSize));
    if (!positions || !coords || !positions->ReadArray(0, std::span(sub.Vertices)) ||
        !coords->ReadArray(0, std::span(sub.TexCoords))) {
      error = which + " claims " + std::to_string(sub.VertexCount) + " vertices, more than the file holds";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view MeshTextureName(const TMesh& mesh) {
  const std::size_t length = std::min<std::size_t>(mesh.TextureName[0], mesh.TextureName.size() - 1);
  return {reinterpret_cast<const char*>(mesh.TextureName.data() + 1), length};
}

std::string FindMeshTextureFile(std::string_view textureName) {
  // BaseDir + "\" + name: a name that itself starts with a separator means the same file.
  while (!textureName.empty() && (textureName.front() == '\\' || textureName.front() == '/'))
    textureName.remove_prefix(1);
  if (textureName.empty() || !platform::IsSafeRelativeName(textureName)) return {};
  const std::string root = BaseDir.empty() ? "." : BaseDir;
  for (const char* extension : {".jpg", ".tga"}) {
    const auto path = platform::FindContent(root, std::string(textureName) + extension);
    if (path && platform::FileExists(*path)) return *path;
  }
  return {};
}

bool ReadKezMesh(const std::string& fileName, TKezMesh& mesh, std::string& error) {
  mesh = TKezMesh{};
  const auto bytes = platform::ReadWholeFile(fileName);
  if (!bytes) {
    error = "the file cannot be read";
    return false;
  }
  if (!ParseKezMesh(*bytes, mesh, error)) {
    mesh = TKezMesh{};
    return false;
  }
  return true;
}

void LoadKezMeshTextures(TKezMesh& mesh) {
  // An image that exists but does not decode is reported by its loader; the sub-mesh stays untextured.
  // With the engine running, images go through the shader manager's cache: the level's meshes
  // (ten pins, two balls) share one texture per file, and a level opened again leaves none behind.
  // Meshes outlive levels (the sandbox's for the run) and spawn after a level's images are
  // sorted out, so their few images are kept for the run.
  for (TMesh& sub : mesh.SubMeshes) {
    const std::string image = FindMeshTextureFile(MeshTextureName(sub));
    if (image.empty()) continue;
    if (ShaderManager)
      sub.Texture = ShaderManager->LoadImageFile(image, false, false, TShaderManager::TImageLife::Run);
    else
      LoadTexture(image, sub.Texture, false, false);
  }
}

bool LoadKezMesh(const std::string& fileName, TKezMesh& mesh) {
  std::string error;
  if (!ReadKezMesh(fileName, mesh, error)) {
    platform::ShowMessage("Mesh file " + fileName + " not loaded: " + error + ".", "Error");
    return false;
  }
  LoadKezMeshTextures(mesh);
  return true;
}

namespace {

// Vertices of one cell whose texture coordinates differ by more than this stay apart: the two
// sides of a texture seam keep their own images.
constexpr float kSeamGap = 0.25f;

// The corners a sub-mesh can give: its count, but no more than both of its arrays hold.
std::size_t UsableCorners(const TMesh& sub) {
  return std::min(
      {static_cast<std::size_t>(std::max(sub.VertexCount, 0)), sub.Vertices.size(), sub.TexCoords.size()});
}

struct TCluster {
  TVector3 sum;
  TMeshTexCoord first, texSum;
  int count = 0;
};

void CoarsenSubMesh(TMesh& sub, const TVector3& origin, float cell) {
  const std::size_t n = UsableCorners(sub) / 3 * 3;
  std::map<std::array<long, 3>, std::vector<int>> cells;
  std::vector<TCluster> clusters;
  std::vector<int> clusterOf(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TVector3& p = sub.Vertices[i];
    const TMeshTexCoord& uv = sub.TexCoords[i];
    const std::array<long, 3> key{std::lround(std::floor((p.x - origin.x) / cell)),
                                  std::lround(std::floor((p.y - origin.y) / cell)),
                                  std::lround(std::floor((p.z - origin.z) / cell))};
    std::vector<int>& inCell = cells[key];
    auto same = std::find_if(inCell.begin(), inCell.end(), [&](int c) {
      const TMeshTexCoord& f = clusters[static_cast<std::size_t>(c)].first;
      return std::fabs(f.s - uv.s) <= kSeamGap && std::fabs(f.t - uv.t) <= kSeamGap;
    });
    if (same == inCell.end()) {
      clusters.push_back(TCluster{{0, 0, 0}, uv, {0, 0}, 0});
      inCell.push_back(static_cast<int>(clusters.size()) - 1);
      same = inCell.end() - 1;
    }
    TCluster& c = clusters[static_cast<std::size_t>(*same)];
    Add(c.sum, p, c.sum);
    c.texSum.s += uv.s;
    c.texSum.t += uv.t;
    ++c.count;
    clusterOf[i] = *same;
  }
  std::vector<TVector3> vertices;
  std::vector<TMeshTexCoord> texCoords;
  std::set<std::array<int, 3>> kept;
  for (std::size_t i = 0; i < n; i += 3) {
    std::array<int, 3> t{clusterOf[i], clusterOf[i + 1], clusterOf[i + 2]};
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) continue;
    // One winding, lowest corner first, so a triangle met twice is drawn once.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    if (!kept.insert(t).second) continue;
    for (int c : t) {
      const TCluster& cluster = clusters[static_cast<std::size_t>(c)];
      const float k = 1.0f / static_cast<float>(cluster.count);
      vertices.push_back({cluster.sum.x * k, cluster.sum.y * k, cluster.sum.z * k});
      texCoords.push_back({cluster.texSum.s * k, cluster.texSum.t * k});
    }
  }
  sub.Vertices = std::move(vertices);
  sub.TexCoords = std::move(texCoords);
  sub.VertexCount = static_cast<std::int32_t>(sub.Vertices.size());
}

}  // namespace

TKezMesh CoarseKezMesh(const TKezMesh& mesh, float cell) {
  TKezMesh coarse = mesh;
  if (!(cell > 0)) return coarse;
  TVector3 origin{std::min(mesh.BoundsMin.x, mesh.BoundsMax.x), std::min(mesh.BoundsMin.y, mesh.BoundsMax.y),
                  std::min(mesh.BoundsMin.z, mesh.BoundsMax.z)};
  for (TMesh& sub : coarse.SubMeshes) CoarsenSubMesh(sub, origin, cell);
  return coarse;
}

void DrawKezMesh(const TKezMesh& mesh) {
  for (const TMesh& sub : mesh.SubMeshes) {
    const std::size_t count = UsableCorners(sub);
    glBindTexture(GL_TEXTURE_2D, sub.Texture);
    if (count == 0) continue;
    glVertexPointer(3, GL_FLOAT, sizeof(TVector3), sub.Vertices.data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(TMeshTexCoord), sub.TexCoords.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
  }
}

TIndexedKezMesh IndexKezMesh(const TKezMesh& mesh) {
  TIndexedKezMesh indexed;
  for (const TMesh& sub : mesh.SubMeshes) {
    TIndexedKezMesh::TPart& part = indexed.parts.emplace_back();
    part.texture = sub.Texture;
    const std::size_t count = UsableCorners(sub);
    // Keyed by the bits, so that a NaN read from a file is one point like any other value.
    std::map<std::array<std::uint32_t, 5>, std::uint32_t> seen;
    for (std::size_t i = 0; i < count - count % 3; ++i) {
      const TVector3& p = sub.Vertices[i];
      const TMeshTexCoord& t = sub.TexCoords[i];
      const float values[5] = {p.x, p.y, p.z, t.s, t.t};
      std::array<std::uint32_t, 5> key;
      std::memcpy(key.data(), values, sizeof values);
      const auto [at, added] = seen.try_emplace(key, static_cast<std::uint32_t>(part.positions.size()));
      if (added) {
        part.positions.push_back(p);
        part.texCoords.push_back(t);
      }
      part.indices.push_back(at->second);
    }
  }
  return indexed;
}

void DrawIndexedKezMesh(const TIndexedKezMesh& mesh) {
  for (const TIndexedKezMesh::TPart& part : mesh.parts) {
    glBindTexture(GL_TEXTURE_2D, part.texture);
    if (part.indices.empty()) continue;
    glVertexPointer(3, GL_FLOAT, sizeof(TVector3), part.positions.data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(TMeshTexCoord), part.texCoords.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(part.indices.size()), GL_UNSIGNED_INT,
                   part.indices.data());
  }
}
