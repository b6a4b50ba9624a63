// Level inspection: the program's own loader, timed, and its record summarised as JSON.
#include "LevelInspect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "GlobalUnits/Kez_Global.h"
#include "app/Kez_Startup.h"
#include "level/BspFormat.h"
#include "level/Kez_SkyBox.h"
#include "level/LevelContent.h"
#include "materials/Kez_Shader_System.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace kezinspect {
namespace {

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: a byte of 0x80 or more would be negative and
        // would otherwise compare below 0x20 and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Nine significant digits are enough to read a float back exactly, which covers worldSize and
// farPlane; the seconds values are doubles and are rounded to nine digits.
std::string JsonNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

// Applies item to each element and joins the results with ", " inside brackets; an empty vector
// gives "[]".
template <typename T, typename F>
std::string JsonArray(const std::vector<T>& items, F item) {
  std::string out = "[";
  // The separator is a plain C string, so item must return std::string for the + to compile;
  // JsonString and both lambdas below do.
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + item(items[i]);
  return out + "]";
}

}  // namespace

// Only forwards to FindLevel, which takes the content folder as its first argument.
std::string FindLevelFile(const std::string& path, const std::string& contentDir) {
  return FindLevel(contentDir, path);
}

// The summary is reset first, so a reused summary keeps nothing from an earlier level, even when
// this call fails.
bool InspectLevel(const std::string& fileName, const std::string& contentDir, LevelSummary& summary,
                  const TLevelLook& look) {
  summary = LevelSummary{};
  // Sets the global look that the loader reads and keeps a copy of the same switches for the JSON.
  summary.lookSwitches = LevelLook = look;
  summary.file = fileName;
  // The header is read apart from the loader, so magic and version appear even for a file the
  // loader refuses. The first four bytes are the magic, and the next four are copied into version
  // in host byte order. When the read yields nothing, magic stays empty and version stays 0.
  if (auto head = platform::ReadFileRange(fileName, 0, 8)) {
    summary.magic.assign(head->begin(), head->begin() + 4);
    std::int32_t version;
    std::copy(head->begin() + 4, head->end(), reinterpret_cast<std::uint8_t*>(&version));
    summary.version = version;
  }

  // A clean engine, then the program's long-lived objects that loading feeds: shaders found below
  // the content folder and the sky box. The level stays loaded for the caller to look at.
  platform::MessageCapture capture;
  // The engine is shut down before the globals are replaced. BaseDir is set before the shader
  // manager, because the manager is built from BaseDir plus "/".
  ShutdownEngine();
  BaseDir = contentDir;
  ShaderManager = std::make_unique<TShaderManager>(BaseDir + "/");
  SkyBox = std::make_unique<TSkyBox>();
  // Only LoadLevel is timed; building the shader manager and sky box is not counted.
  const auto start = std::chrono::steady_clock::now();
  summary.loaded = LoadLevel(Level, fileName);
  summary.loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Messages are kept even when the load fails, so the JSON can show why the file was refused.
  for (const auto& m : capture.Messages()) summary.messages.push_back(m.text);
  if (!summary.loaded) return false;

  summary.vertices = Level.VertexCount;
  summary.faces = Level.FaceCount;
  summary.meshVertices = Level.MeshVertCount;
  summary.models = Level.ModelCount;
  summary.textures = Level.TextureCount;
  summary.entities = Level.EntityCount;
  summary.spawnPoints = Level.SpawnPointCount;
  // Any face type outside the four known ones counts as other, so the five counters always add up
  // to the size of Level.Faces.
  for (const TBSPFace& f : Level.Faces) {
    switch (f.FaceType) {
      case bspfile::kPolygonFace:
        ++summary.polygonFaces;
        break;
      case bspfile::kPatchFace:
        ++summary.patchFaces;
        break;
      case bspfile::kMeshFace:
        ++summary.meshFaces;
        break;
      case bspfile::kBillboardFace:
        ++summary.billboardFaces;
        break;
      default:
        ++summary.otherFaces;
    }
  }
  summary.worldSize = WorldSize;
  summary.farPlane = FarPlane;
  summary.spawns = Level.SpawnPoints;
  // The set removes duplicate class names and sorts them, so a class used by many entities appears
  // once.
  std::set<std::string> classes;
  for (const TBSPEntity& e : Level.Entities) classes.insert(e.ClassName);
  summary.classNames.assign(classes.begin(), classes.end());
  for (const TTexture& t : Level.LevelTextures) {
    summary.textureNames.push_back(t.Name);
    // An Id of 0 counts as having no image. Names and flags are pushed together, which keeps them
    // the same length, index for index; SummaryJson relies on this.
    summary.textureHasImage.push_back(t.Id != 0);
    summary.texturesWithImage += t.Id != 0;
  }
  summary.skyTextureIndex = SkyTextureIndex;

  summary.lightmapPages = Level.LightmapCount;
  // Only model 0, the world model, is measured. The range is computed in 64 bits so FirstBrush
  // plus BrushCount cannot overflow. An index outside Level.Brushes is skipped and is not counted
  // in brushes.
  if (!Level.Models.empty()) {
    const TBSPModel& world = Level.Models[0];
    for (std::int64_t b = world.FirstBrush; b < std::int64_t{world.FirstBrush} + world.BrushCount; ++b) {
      if (b < 0 || b >= static_cast<std::int64_t>(Level.Brushes.size())) continue;
      ++summary.brushes;
      const TBrushBlocks blocks = BrushBlocks(Level, Level.Brushes[b]);
      // Each comparison adds 0 or 1. A brush that blocks neither everything nor only the player
      // counts only in brushes.
      summary.solidBrushes += blocks == TBrushBlocks::Everything;
      summary.clipBrushes += blocks == TBrushBlocks::Player;
    }
  }
  summary.culling = Level.Visibility.Usable();
  summary.cullingProblem = Level.Visibility.Problem;
  summary.clusters = Level.Visibility.ClusterCount;
  summary.leaves = static_cast<int>(Level.Visibility.Leaves.size());

  // The look is built and timed after a successful load, so a refused file never reaches this
  // point.
  const auto lookStart = std::chrono::steady_clock::now();
  summary.look = PrepareLevelLook(Level);
  summary.lookSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lookStart).count();
  return true;
}

// The JSON is built by hand with the keys in a fixed order. For an unloaded level the object stops
// after loadSeconds.
std::string SummaryJson(const LevelSummary& s) {
  std::string j = "{\n";
  j += "  \"file\": " + JsonString(s.file) + ",\n";
  j += "  \"magic\": " + JsonString(s.magic) + ",\n";
  j += "  \"version\": " + std::to_string(s.version) + ",\n";
  j += "  \"loaded\": " + std::string(s.loaded ? "true" : "false") + ",\n";
  j += "  \"messages\": " + JsonArray(s.messages, JsonString) + ",\n";
  // No comma follows this value. Each later section opens with ",\n", so the closing brace is
  // right whether the level loaded or not.
  j += "  \"loadSeconds\": " + JsonNumber(s.loadSeconds);
  if (s.loaded) {
    j += ",\n  \"counts\": {\"vertices\": " + std::to_string(s.vertices) +
         ", \"faces\": " + std::to_string(s.faces) +
         ", \"facesByType\": {\"polygon\": " + std::to_string(s.polygonFaces) +
         ", \"patch\": " + std::to_string(s.patchFaces) + ", \"mesh\": " + std::to_string(s.meshFaces) +
         ", \"billboard\": " + std::to_string(s.billboardFaces) +
         ", \"other\": " + std::to_string(s.otherFaces) +
         "}, \"meshVertices\": " + std::to_string(s.meshVertices) +
         ", \"models\": " + std::to_string(s.models) + ", \"textures\": " + std::to_string(s.textures) +
         ", \"entities\": " + std::to_string(s.entities) +
         ", \"spawnPoints\": " + std::to_string(s.spawnPoints) + "},\n";
    j += "  \"worldSize\": " + JsonNumber(s.worldSize) + ",\n";
    j += "  \"farPlane\": " + JsonNumber(s.farPlane) + ",\n";
    j += "  \"spawnPoints\": " +
         JsonArray(s.spawns,
                   [](const TSpawnPoint& p) {
                     return "{\"origin\": [" + JsonNumber(p.Origin.x) + ", " + JsonNumber(p.Origin.y) + ", " +
                            JsonNumber(p.Origin.z) + "], \"angle\": " + JsonNumber(p.Angle) + "}";
                   }) +
         ",\n";
    j += "  \"classNames\": " + JsonArray(s.classNames, JsonString) + ",\n";
    // Indices let the lambda read textureNames and textureHasImage together at the same position.
    std::vector<std::size_t> indices(s.textureNames.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    j += "  \"textures\": " +
         JsonArray(indices,
                   [&](std::size_t i) {
                     return "{\"name\": " + JsonString(s.textureNames[i]) +
                            ", \"image\": " + (s.textureHasImage[i] ? "true" : "false") + "}";
                   }) +
         ",\n";
    j += "  \"texturesWithImage\": " + std::to_string(s.texturesWithImage) + ",\n";
    j += "  \"skyTextureIndex\": " + std::to_string(s.skyTextureIndex) + ",\n";
    std::vector<std::string> switches;
    // Pointer arithmetic drops the first two characters of each set switch, so one written
    // "--name" is listed as "name".
    for (const TLookOptionName& name : LookOptionNames())
      if (LookFlag(s.lookSwitches, name.Option)) switches.emplace_back(name.Switch + 2);
    j += "  \"look\": {\"switches\": " + JsonArray(switches, JsonString) +
         ", \"curveDetail\": " + std::to_string(s.lookSwitches.PatchSubdivisions) +
         ", \"lightmapPages\": " + std::to_string(s.lightmapPages) +
         ", \"lightmapTextures\": " + std::to_string(s.look.LightmapTextures) +
         ", \"patchMeshes\": " + std::to_string(s.look.PatchMeshes) +
         ", \"invalidPatches\": " + std::to_string(s.look.InvalidPatches) +
         ", \"patchTriangles\": " + std::to_string(s.look.PatchTriangles) +
         ", \"shaderImageTextures\": " + std::to_string(s.look.ShaderImageTextures) +
         ", \"worldBrushes\": " + std::to_string(s.brushes) +
         ", \"solidBrushes\": " + std::to_string(s.solidBrushes) +
         ", \"clipBrushes\": " + std::to_string(s.clipBrushes) +
         ", \"seconds\": " + JsonNumber(s.lookSeconds) + "}" + ",\n";
    // Visibility is the last member, so no comma follows it.
    j += "  \"visibility\": {\"culling\": " + std::string(s.culling ? "true" : "false") +
         ", \"problem\": " + JsonString(s.cullingProblem) + ", \"clusters\": " + std::to_string(s.clusters) +
         ", \"leaves\": " + std::to_string(s.leaves) + "}";
  }
  return j + "\n}\n";
}

}  // namespace kezinspect
