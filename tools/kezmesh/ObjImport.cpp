// .obj reader: v, vt, f and usemtl lines; everything else is ignored.
#include "ObjImport.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace kezmesh {
namespace {

// Index of an .obj reference (1-based, or negative from the end) into a list of count entries.
std::size_t Resolve(long index, std::size_t count, const std::string& where) {
  // Positive indices count from 1 and negative ones back from the end. With count 5, index 3 gives
  // 2 and index -1 gives 4. Index 0 is rejected outright.
  long i = index > 0 ? index - 1 : static_cast<long>(count) + index;
  if (index == 0 || i < 0 || i >= static_cast<long>(count))
    throw ObjError(where + ": index " + std::to_string(index) + " is out of range");
  return static_cast<std::size_t>(i);
}

// True only when the whole string is a number: "" and "12x" both fail, because end must reach the
// string's end.
bool ParseLong(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 10);
  return end == s.c_str() + s.size();
}

// One face corner "v", "v/vt", "v//vn" or "v/vt/vn": its position and texture coordinate (0, 0
// without one). Normals are ignored.
std::pair<Vec3, Vec2> FaceCorner(const std::string& ref, const std::vector<Vec3>& positions,
                                 const std::vector<Vec2>& coords, const std::string& where) {
  // Builds the error without throwing it; each failing parse below throws it.
  const auto bad = [&] { return ObjError(where + ": bad face corner \"" + ref + "\""); };
  // Example "5/2/7": slash is 1, so the position comes from "5", slash2 is 3 and t is "2". For
  // "5//7", t is empty and st stays (0, 0). For "5/2", slash2 is npos and t is the rest, "2".
  const std::size_t slash = ref.find('/');
  long vi = 0, ti = 0;
  if (!ParseLong(ref.substr(0, slash), vi)) throw bad();
  Vec2 st{0, 0};
  if (slash != std::string::npos) {
    const std::size_t slash2 = ref.find('/', slash + 1);
    const std::string t =
        ref.substr(slash + 1, slash2 == std::string::npos ? std::string::npos : slash2 - slash - 1);
    if (!t.empty()) {
      if (!ParseLong(t, ti)) throw bad();
      // Indices resolve against the coordinates read so far, so a negative index counts back from
      // this line.
      st = coords[Resolve(ti, coords.size(), where)];
    }
  }
  return {positions[Resolve(vi, positions.size(), where)], st};
}

}  // namespace

// Long on purpose: one branch per line kind, in a flat dispatch.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Mesh ImportObj(std::string_view text, const std::string& fileName, const std::string& textureOverride) {
  std::vector<Vec3> positions;
  std::vector<Vec2> coords;
  Mesh mesh;
  // Maps each material name to its sub-mesh index, so a later usemtl naming the same material
  // appends to the earlier sub-mesh.
  std::map<std::string, std::size_t> byMaterial;
  std::size_t current = 0;
  bool haveCurrent = false;
  auto select = [&](const std::string& material) {
    // The would-be index is the current size. The sub-mesh is pushed only when the name is new,
    // which keeps the index and the vector in step.
    auto [it, added] = byMaterial.emplace(material, mesh.subMeshes.size());
    if (added) {
      SubMesh s;
      // With an override, each material still gets its own sub-mesh, all with the same texture.
      s.texture = textureOverride.empty() ? material : textureOverride;
      if (s.texture.size() > kMaxTextureName)
        throw ObjError(fileName + ": texture name longer than 51 characters: " + s.texture);
      mesh.subMeshes.push_back(std::move(s));
    }
    current = it->second;
    haveCurrent = true;
  };

  std::istringstream in{std::string(text)};
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Drops a carriage return left by CRLF line endings before the line is split into words.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = fileName + ":" + std::to_string(lineNo);
    std::istringstream words(line);
    std::string kind;
    // Skips blank lines and comments. Reading kind[0] is fine here, because a successful read
    // gives a non-empty word.
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "v") {
      Vec3 p{};
      if (!(words >> p[0] >> p[1] >> p[2])) throw ObjError(where + ": a vertex needs three numbers");
      positions.push_back(p);
    } else if (kind == "vt") {
      Vec2 t{};
      if (!(words >> t[0])) throw ObjError(where + ": a texture coordinate needs a number");
      // A missing second coordinate becomes 0; any third value is ignored.
      if (!(words >> t[1])) t[1] = 0;
      coords.push_back(t);
    } else if (kind == "usemtl") {
      std::string name;
      // A usemtl with no name selects the material "".
      words >> name;
      select(name);
    } else if (kind == "f") {
      std::vector<std::pair<Vec3, Vec2>> corners;
      std::string ref;
      while (words >> ref) corners.push_back(FaceCorner(ref, positions, coords, where));
      if (corners.size() < 3) throw ObjError(where + ": a face needs at least three corners");
      // Faces that come before any usemtl go to a sub-mesh for the material "default".
      if (!haveCurrent) select("default");
      SubMesh& s = mesh.subMeshes[current];
      // .obj polygons run counter-clockwise seen from outside: emit each fan triangle reversed.
      for (std::size_t i = 1; i + 1 < corners.size(); ++i)
        for (const auto& c : {corners[0], corners[i + 1], corners[i]}) {
          s.positions.push_back(c.first);
          s.texCoords.push_back(c.second);
        }
    }
  }
  // Removes materials that were selected but never given a face. The byMaterial indices are not
  // used after this point.
  std::erase_if(mesh.subMeshes, [](const SubMesh& s) { return s.positions.empty(); });
  if (mesh.subMeshes.empty()) throw ObjError(fileName + ": no faces");
  return mesh;
}

}  // namespace kezmesh
