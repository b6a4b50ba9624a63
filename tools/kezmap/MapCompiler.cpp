// Brushes to polygon faces, grouped into models, with texture records and the entity text.
#include "MapCompiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "BrushGeometry.h"
#include "GlobalUnits/AsciiText.h"
#include "HiddenFaces.h"
#include "ImageSize.h"
#include "level/EntityClasses.h"
#include "platform/FileSystem.h"

namespace kezmap {
namespace {

using asciitext::Lower;

// Tool textures: they shape brushes (and their bounds) but leave no face.
bool IsToolTexture(const std::string& mapName) {
  static const char* const kTools[] = {"common/caulk",   "common/nodraw",     "common/nodrawnonsolid",
                                       "common/trigger", "common/origin",     "common/hint",
                                       "common/skip",    "common/areaportal", "common/weapclip"};
  const std::string name = Lower(mapName);
  return std::any_of(std::begin(kTools), std::end(kTools), [&](const char* t) { return name == t; });
}

// Player clip: its faces stay in the world model, so bodies collide with them, but their texture
// record says "not drawn" (and the content folder's shader of that name, nodraw).
bool IsClipTexture(const std::string& mapName) {
  const std::string name = Lower(mapName);
  return name == "common/clip" || name == "common/playerclip";
}

// Tool textures of brushes that are not solid matter (volumes, clips, compiler hints).
bool IsNonSolidToolTexture(const std::string& mapName) {
  static const char* const kTools[] = {"common/nodrawnonsolid", "common/trigger",    "common/clip",
                                       "common/playerclip",     "common/origin",     "common/hint",
                                       "common/skip",           "common/areaportal", "common/weapclip"};
  const std::string name = Lower(mapName);
  return std::any_of(std::begin(kTools), std::end(kTools), [&](const char* t) { return name == t; });
}

// Content flags of the side lines, as the Quake 3 tools write them.
constexpr int kContentsSolid = 0x1, kContentsLava = 0x8, kContentsSlime = 0x10, kContentsWater = 0x20,
              kContentsFog = 0x40, kContentsStructural = 0x10000000, kContentsDetail = 0x8000000;

// Which brushes of the world hide each other's faces: solid brushes (1) hide solid ones, a liquid
// or fog hides only its own kind, and volumes, clips and see-through brushes (0) hide nothing.
int HidingKind(const Brush& brush) {
  int contents = 0;
  for (const BrushSide& side : brush.sides) {
    if (IsNonSolidToolTexture(side.texture)) return 0;
    contents |= side.contents;
  }
  if (const int liquid = contents & (kContentsLava | kContentsSlime | kContentsWater | kContentsFog))
    return 2 + liquid;
  if ((contents & ~(kContentsSolid | kContentsStructural | kContentsDetail)) != 0) return 0;
  return 1;
}

constexpr int kLiquidContents = kContentsLava | kContentsSlime | kContentsWater | kContentsFog;

// Surface flags of faces that are never drawn with their own image, so need none.
constexpr int kSurfaceSky = 0x4, kSurfaceNoDraw = 0x80;
constexpr int kContentsPlayerClip = 0x10000;

// Level texture name: map names are relative to "textures/".
std::string LevelTextureName(std::string mapName) {
  std::replace(mapName.begin(), mapName.end(), '\\', '/');
  if (Lower(mapName).rfind("textures/", 0) == 0) return mapName;
  return "textures/" + mapName;
}

// Coordinates within a hundredth of a whole unit become whole: clipping leaves tiny errors.
float Snap(double v) {
  const double r = std::round(v);
  return static_cast<float>(std::fabs(v - r) < 0.01 ? r : v);
}

class Compiler {
 public:
  Compiler(const std::string& file, const ImageSizeLookup& imageSize) : file_(file), imageSize_(imageSize) {}

  CompileResult Run(std::string_view text) {
    const std::vector<Entity> entities = ParseMap(text, file_);
    if (entities.empty() || Lower(entities[0].Value("classname")) != entityclass::kWorldSpawn)
      throw MapError(file_, entities.empty() ? 1 : entities[0].line,
                     "the first entity must be \"worldspawn\"");

    std::vector<const Brush*> world;
    std::vector<const Patch*> worldPatches;
    for (const Entity& e : entities) {
      if (e.skippedPatches > 0)
        result_.warnings.push_back(file_ + ":" + std::to_string(e.line) + ": " +
                                   std::to_string(e.skippedPatches) + " curved patch(es) not compiled");
      if (IsWorld(e)) {
        for (const Brush& b : e.brushes) world.push_back(&b);
        for (const Patch& p : e.patches) worldPatches.push_back(&p);
      }
    }
    AddModel(world, worldPatches, true);

    std::string& text_out = result_.level.entities;
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const Entity& e = entities[i];
      if (Lower(e.Value("classname")) == entityclass::kGroup) continue;
      std::string modelKey;
      if (i > 0 && (!e.brushes.empty() || !e.patches.empty())) {
        std::vector<const Brush*> brushes;
        for (const Brush& b : e.brushes) brushes.push_back(&b);
        std::vector<const Patch*> patches;
        for (const Patch& p : e.patches) patches.push_back(&p);
        modelKey = "*" + std::to_string(result_.level.models.size());
        AddModel(brushes, patches, false);
      }
      text_out += "{\n";
      for (const auto& [key, value] : e.keys)
        if (modelKey.empty() || Lower(key) != "model")
          text_out.append("\"").append(key).append("\" \"").append(value).append("\"\n");
      if (!modelKey.empty()) text_out += "\"model\" \"" + modelKey + "\"\n";
      text_out += "}\n";
    }
    return std::move(result_);
  }

 private:
  static bool IsWorld(const Entity& e) {
    const std::string c = Lower(e.Value("classname"));
    return c == entityclass::kWorldSpawn || c == entityclass::kGroup;
  }

  struct BrushShape {
    std::vector<Plane> planes;
    std::vector<Winding> faces;
  };

  // hideCovered: drop the parts of faces that another brush of the model covers (the world,
  // whose faces become the static collision); brush-entity models keep every face.
  void AddModel(const std::vector<const Brush*>& brushes, const std::vector<const Patch*>& patches,
                bool hideCovered) {
    bspfile::Level& level = result_.level;
    bspfile::Model model;
    model.firstFace = static_cast<std::int32_t>(level.faces.size());
    model.firstBrush = static_cast<std::int32_t>(level.brushes.size());
    Vec3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    std::vector<BrushShape> shapes;
    std::vector<HidingBrush> hiding;
    for (const Brush* b : brushes) {
      shapes.push_back(Shape(*b));
      HidingBrush h;
      h.planes = shapes.back().planes;
      h.lo = {1e30, 1e30, 1e30};
      h.hi = {-1e30, -1e30, -1e30};
      for (const Winding& w : shapes.back().faces)
        for (const Vec3& p : w)
          for (int k = 0; k < 3; ++k) {
            h.lo[k] = std::min(h.lo[k], p[k]);
            h.hi[k] = std::max(h.hi[k], p[k]);
            lo[k] = std::min(lo[k], static_cast<double>(Snap(p[k])));
            hi[k] = std::max(hi[k], static_cast<double>(Snap(p[k])));
          }
      h.kind = hideCovered ? HidingKind(*b) : 0;
      hiding.push_back(std::move(h));
    }
    if (hideCovered)  // the world's brushes: the other models' keep only their faces
      for (std::size_t b = 0; b < brushes.size(); ++b) AddBrush(*brushes[b], shapes[b]);
    model.brushCount = static_cast<std::int32_t>(level.brushes.size()) - model.firstBrush;
    for (std::size_t b = 0; b < brushes.size(); ++b) {
      const BrushShape& shape = shapes[b];
      for (std::size_t i = 0; i < shape.faces.size(); ++i) {
        if (shape.faces[i].empty() || IsToolTexture(brushes[b]->sides[i].texture)) continue;
        for (const Winding& part : VisibleParts(shape.faces[i], shape.planes[i], b, hiding))
          AddFace(brushes[b]->sides[i], shape.planes[i], part);
      }
    }
    for (const Patch* patch : patches) {
      AddPatchFace(*patch);
      for (const auto& p : patch->points)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], static_cast<double>(Snap(p[k])));
          hi[k] = std::max(hi[k], static_cast<double>(Snap(p[k])));
        }
    }
    model.faceCount = static_cast<std::int32_t>(level.faces.size()) - model.firstFace;
    for (int k = 0; k < 3 && (!brushes.empty() || !patches.empty()); ++k) {
      model.mins[k] = static_cast<float>(lo[k]);
      model.maxs[k] = static_cast<float>(hi[k]);
    }
    level.models.push_back(model);
  }

  // Planes and face polygons of a brush; throws for a brush that encloses no volume.
  BrushShape Shape(const Brush& brush) const {
    BrushShape shape;
    for (const BrushSide& side : brush.sides) {
      const auto plane = PlaneFromPoints(side.points);
      if (!plane) throw MapError(file_, side.line, "the three points of this plane are collinear");
      shape.planes.push_back(*plane);
    }
    shape.faces = BrushFaces(shape.planes);
    const auto count =
        std::count_if(shape.faces.begin(), shape.faces.end(), [](const Winding& w) { return !w.empty(); });
    for (const Winding& w : shape.faces)
      for (const Vec3& p : w)
        for (double c : p)
          if (std::fabs(c) > kWorldLimit)
            throw MapError(file_, brush.line, "brush is open: its planes do not enclose a volume");
    if (count < 4 || BrushVolume(shape.planes, shape.faces) < 1e-3)
      throw MapError(file_, brush.line, "brush has no volume");
    return shape;
  }

  void AddFace(const BrushSide& side, const Plane& plane, const Winding& w) {
    bspfile::Level& level = result_.level;
    const int texture = TextureIndex(side);
    const auto [width, height] = textureSizes_[texture];
    bspfile::Face face;
    face.texture = texture;
    face.type = bspfile::kPolygonFace;
    face.firstVertex = static_cast<std::int32_t>(level.vertices.size());
    face.vertexCount = static_cast<std::int32_t>(w.size());
    face.firstMeshVert = static_cast<std::int32_t>(level.meshVerts.size());
    face.meshVertCount = static_cast<std::int32_t>(3 * (w.size() - 2));
    for (int k = 0; k < 3; ++k) face.normal[k] = static_cast<float>(plane.normal[k]);
    face.lightmapVectors = {0, 0, 0, 0, 0, 0};
    for (const Vec3& p : w) {
      bspfile::Vertex v;
      for (int k = 0; k < 3; ++k) v.position[k] = Snap(p[k]);
      const auto st =
          TextureCoord({v.position[0], v.position[1], v.position[2]}, plane.normal, side, width, height);
      v.texCoord = {static_cast<float>(st[0]), static_cast<float>(st[1])};
      v.normal = face.normal;
      level.vertices.push_back(v);
    }
    // A fan keeps the clockwise order of the polygon in every triangle.
    for (std::int32_t i = 1; i + 1 < face.vertexCount; ++i)
      level.meshVerts.insert(level.meshVerts.end(), {0, i, i + 1});
    level.faces.push_back(face);
  }

  // The brush as the level keeps it for collision: its planes (map axes) and sides, and as its
  // texture the side's whose contents say most about what it stops: a liquid or fog, else a
  // player clip, else solid matter.
  void AddBrush(const Brush& brush, const BrushShape& shape) {
    bspfile::Level& level = result_.level;
    bspfile::Brush out;
    out.firstSide = static_cast<std::int32_t>(level.brushSides.size());
    out.sideCount = static_cast<std::int32_t>(brush.sides.size());
    const auto rank = [&](int texture) {
      const int contents = level.textures[texture].contents;
      return (contents & kLiquidContents)       ? 3
             : (contents & kContentsPlayerClip) ? 2
             : (contents & kContentsSolid)      ? 1
                                                : 0;
    };
    for (std::size_t i = 0; i < brush.sides.size(); ++i) {
      const int texture = TextureIndex(brush.sides[i]);
      const Plane& plane = shape.planes[i];
      level.brushSides.push_back({static_cast<std::int32_t>(level.planes.size()), texture});
      level.planes.push_back({{static_cast<float>(plane.normal[0]), static_cast<float>(plane.normal[1]),
                               static_cast<float>(plane.normal[2])},
                              static_cast<float>(plane.dist)});
      if (i == 0 || rank(texture) > rank(out.texture)) out.texture = texture;
    }
    level.brushes.push_back(out);
  }

  // A curved surface: its control grid as the face's vertices (the engine tessellates it), each
  // with the normal of the grid there: the column direction crossed with the row direction.
  void AddPatchFace(const Patch& patch) {
    bspfile::Level& level = result_.level;
    BrushSide side;
    side.texture = patch.texture;
    side.line = patch.line;
    bspfile::Face face;
    face.texture = TextureIndex(side);
    face.type = bspfile::kPatchFace;
    face.firstVertex = static_cast<std::int32_t>(level.vertices.size());
    face.vertexCount = patch.width * patch.height;
    face.patchSize = {patch.width, patch.height};
    face.lightmapVectors = {0, 0, 0, 0, 0, 0};
    const auto at = [&](int c, int r) -> const std::array<double, 5>& {
      return patch.points[static_cast<std::size_t>(std::clamp(r, 0, patch.height - 1)) * patch.width +
                          std::clamp(c, 0, patch.width - 1)];
    };
    for (int r = 0; r < patch.height; ++r) {
      for (int c = 0; c < patch.width; ++c) {
        const auto& p = at(c, r);
        bspfile::Vertex v;
        for (int k = 0; k < 3; ++k) v.position[k] = Snap(p[k]);
        v.texCoord = {static_cast<float>(p[3]), static_cast<float>(p[4])};
        Vec3 across, down;
        for (int k = 0; k < 3; ++k) {
          across[k] = at(c + 1, r)[k] - at(c - 1, r)[k];
          down[k] = at(c, r + 1)[k] - at(c, r - 1)[k];
        }
        const Vec3 n{across[1] * down[2] - across[2] * down[1], across[2] * down[0] - across[0] * down[2],
                     across[0] * down[1] - across[1] * down[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3 && length > 0; ++k) v.normal[k] = static_cast<float>(n[k] / length);
        level.vertices.push_back(v);
      }
    }
    level.faces.push_back(face);
  }

  int TextureIndex(const BrushSide& side) {
    const std::string name = LevelTextureName(side.texture);
    const std::string key = Lower(name);
    if (auto it = textureIndex_.find(key); it != textureIndex_.end()) return it->second;
    bspfile::Texture t;
    t.name = name.substr(0, 63);
    t.contents = side.contents;
    t.flags = side.surfaceFlags;
    if (IsClipTexture(side.texture)) {
      t.contents |= kContentsPlayerClip;
      t.flags |= kSurfaceNoDraw;
    }
    if (IsToolTexture(side.texture)) t.flags |= kSurfaceNoDraw;  // a brush's only: it leaves no face
    // Matter unless the map or the tool texture says otherwise, as the Quake 3 tools record it:
    // the brush collision reads whom a brush stops from its texture's contents.
    if ((t.contents & kLiquidContents) == 0 && !IsNonSolidToolTexture(side.texture))
      t.contents |= kContentsSolid;
    std::pair<int, int> size{kDefaultTextureSize, kDefaultTextureSize};
    if (auto found = imageSize_ ? imageSize_(name) : std::nullopt) {
      size = *found;
    } else if ((t.flags & (kSurfaceSky | kSurfaceNoDraw)) == 0) {
      result_.warnings.push_back(file_ + ":" + std::to_string(side.line) + ": no image for \"" + name +
                                 "\"; texture coordinates assume 64 x 64 texels");
    }
    const int index = static_cast<int>(result_.level.textures.size());
    result_.level.textures.push_back(t);
    textureSizes_.push_back(size);
    textureIndex_[key] = index;
    return index;
  }

  std::string file_;
  const ImageSizeLookup& imageSize_;
  CompileResult result_;
  std::map<std::string, int> textureIndex_;
  std::vector<std::pair<int, int>> textureSizes_;
};

}  // namespace

CompileResult CompileMap(std::string_view text, const std::string& fileName,
                         const ImageSizeLookup& imageSize) {
  return Compiler(fileName, imageSize).Run(text);
}

ImageSizeLookup ImagesBelow(const std::string& contentDir) {
  return [contentDir](const std::string& textureName) -> std::optional<std::pair<int, int>> {
    for (const char* ext : {".jpg", ".tga", ".bmp"}) {
      const auto path = platform::ResolveBelow(contentDir, textureName + ext);
      if (!path) continue;
      const auto bytes = platform::ReadWholeFile(*path);
      if (!bytes) continue;
      if (auto size = ImageSizeFromBytes(*bytes, ext)) return size;
    }
    return std::nullopt;
  };
}

}  // namespace kezmap
