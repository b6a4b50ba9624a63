// The level compiler leaves out the parts of world faces that other solid world brushes cover:
// shared walls, faces under brushes resting on them, overlaps; volumes and entity models hide
// nothing and are not cut.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BrushGeometry.h"
#include "MapCompiler.h"
#include "tools/ContentFixtures.h"

using contentfixtures::BoxBrush;

namespace {

using kezmap::Vec3;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 ToVec(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

kezmap::ImageSizeLookup FixedSize() {
  return [](const std::string&) { return std::optional<std::pair<int, int>>({128, 64}); };
}

std::string World(const std::string& brushes) {
  return "{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n";
}

// Planes of the world brushes that are solid matter: no side with content flags and no tool
// texture other than caulk.
std::vector<std::vector<kezmap::Plane>> SolidWorldBrushes(const std::string& text) {
  std::vector<std::vector<kezmap::Plane>> out;
  for (const kezmap::Entity& e : kezmap::ParseMap(text, "test.map")) {
    const std::string c = e.Value("classname");
    if (c != "worldspawn" && c != "func_group") continue;
    for (const kezmap::Brush& b : e.brushes) {
      bool solid = true;
      std::vector<kezmap::Plane> planes;
      for (const kezmap::BrushSide& s : b.sides) {
        solid =
            solid && s.contents == 0 && (s.texture.rfind("common/", 0) != 0 || s.texture == "common/caulk");
        planes.push_back(*kezmap::PlaneFromPoints(s.points));
      }
      if (solid) out.push_back(planes);
    }
  }
  return out;
}

struct Triangle {
  Vec3 v[3];
  Vec3 faceNormal;
  int contents = 0;  // of its texture: water and the like may face into solid brushes
  double Area() const {
    return std::sqrt(Dot(Cross(Sub(v[1], v[0]), Sub(v[2], v[0])), Cross(Sub(v[1], v[0]), Sub(v[2], v[0])))) /
           2;
  }
};

std::vector<Triangle> ModelTriangles(const bspfile::Level& level, std::size_t model) {
  std::vector<Triangle> out;
  const bspfile::Model& m = level.models.at(model);
  for (int f = m.firstFace; f < m.firstFace + m.faceCount; ++f) {
    const bspfile::Face& face = level.faces.at(f);
    for (int i = 0; i + 2 < face.meshVertCount; i += 3) {
      Triangle t;
      for (int k = 0; k < 3; ++k)
        t.v[k] = ToVec(
            level.vertices.at(face.firstVertex + level.meshVerts.at(face.firstMeshVert + i + k)).position);
      t.faceNormal = ToVec(face.normal);
      t.contents = level.textures.at(face.texture).contents;
      out.push_back(t);
    }
  }
  return out;
}

double TotalArea(const std::vector<Triangle>& tris) {
  double sum = 0;
  for (const Triangle& t : tris) sum += t.Area();
  return sum;
}

// Every triangle has area and runs clockwise seen from the front of its face, and the space just
// in front of a solid one lies inside no solid brush: it can be seen from outside.
void ExpectAllVisible(const std::vector<Triangle>& tris,
                      const std::vector<std::vector<kezmap::Plane>>& solids, const std::string& what) {
  int inside = 0, bad = 0;
  for (const Triangle& t : tris) {
    const Vec3 n = Cross(Sub(t.v[1], t.v[0]), Sub(t.v[2], t.v[0]));
    if (t.Area() < 1e-3 || Dot(n, t.faceNormal) >= 0) ++bad;
    if ((t.contents & ~1) != 0) continue;  // liquids and the like; 1 is solid matter
    Vec3 probe{};
    for (int k = 0; k < 3; ++k) probe[k] = (t.v[0][k] + t.v[1][k] + t.v[2][k]) / 3 + 0.1 * t.faceNormal[k];
    for (const auto& planes : solids) {
      bool in = true;
      for (const kezmap::Plane& p : planes) in = in && Dot(p.normal, probe) - p.dist < -1e-3;
      if (in) {
        ++inside;
        ADD_FAILURE() << what << ": face at " << probe[0] << " " << probe[1] << " " << probe[2]
                      << " faces into a solid brush";
        break;
      }
    }
  }
  EXPECT_EQ(bad, 0) << what << ": degenerate or wrongly wound triangles";
  EXPECT_EQ(inside, 0) << what;
}

TEST(HiddenFaces, CoveredPartsOfWorldFacesAreLeftOutAndTheOuterSurfaceStays) {
  const std::string m = "test/a 0 0 0 1 1";
  const std::string water = "test/water 0 0 0 1 1 32 0 0";  // content flag 32: water
  const struct {
    const char* what;
    std::string text;
    double area;  // of the world's faces, square units
    int faces;    // of the world, -1 where the split is not pinned down
  } cases[] = {
      // shared wall x = 64 goes; the rest is the 128 x 64 x 16 box's surface
      {"touching boxes", World(BoxBrush(0, 0, 0, 64, 64, 16, m) + BoxBrush(64, 0, 0, 128, 64, 16, m)),
       2 * (128 * 64 + 128 * 16 + 64 * 16), 10},
      // second box sticks out 32 east; tops and bottoms overlap on the same planes, kept once
      {"overlapping boxes", World(BoxBrush(0, 0, 0, 64, 64, 16, m) + BoxBrush(32, 16, 0, 96, 48, 16, m)),
       2 * (64 * 64 + 32 * 32) + 16 * (2 * 64 + 2 * 64 + 2 * 32), -1},
      {"same box twice", World(BoxBrush(0, 0, 0, 64, 64, 16, m) + BoxBrush(0, 0, 0, 64, 64, 16, m)),
       2 * (64 * 64 + 64 * 16 + 64 * 16), 6},
      // the crate's bottom and the floor under it go; its sides and top are added
      {"box on a floor", World(BoxBrush(0, 0, -16, 128, 128, 0, m) + BoxBrush(32, 32, 0, 64, 64, 32, m)),
       2 * 128 * 128 + 4 * 128 * 16 + 4 * 32 * 32, -1},
      // the floor is listed after the crate: the order of brushes does not matter
      {"floor listed last", World(BoxBrush(32, 32, 0, 64, 64, 32, m) + BoxBrush(0, 0, -16, 128, 128, 0, m)),
       2 * 128 * 128 + 4 * 128 * 16 + 4 * 32 * 32, -1},
      // a crate sunk 8 into the floor: its lower sides are inside the floor
      {"box sunk into a floor",
       World(BoxBrush(0, 0, -16, 128, 128, 0, m) + BoxBrush(32, 32, -8, 64, 64, 24, m)),
       2 * 128 * 128 + 4 * 128 * 16 + 4 * 32 * 24, -1},
      // water does not hide the floor under it, nor the floor the water's bottom
      {"water on a floor", World(BoxBrush(0, 0, -16, 128, 128, 0, m) + BoxBrush(0, 0, 0, 64, 64, 24, water)),
       2 * (128 * 128 + 2 * 128 * 16) + 2 * (64 * 64 + 2 * 64 * 24), 12},
      // two water brushes side by side: their shared wall goes, as between solid brushes
      {"touching water", World(BoxBrush(0, 0, 0, 64, 64, 16, water) + BoxBrush(64, 0, 0, 128, 64, 16, water)),
       2 * (128 * 64 + 128 * 16 + 64 * 16), 10},
      // a clip brush hides nothing, and its faces stay whole: bodies collide with them
      {"clip over a floor",
       World(BoxBrush(0, 0, -16, 128, 128, 0, m) + BoxBrush(0, 0, 8, 64, 64, 24, "common/clip 0 0 0 1 1")),
       2 * (128 * 128 + 2 * 128 * 16) + 2 * (64 * 64 + 2 * 64 * 16), 12},
      // a brush entity neither hides the world nor is cut by it
      {"entity model on a floor",
       World(BoxBrush(0, 0, -16, 128, 128, 0, m)) + "{\n\"classname\" \"newton_object\"\n" +
           BoxBrush(32, 32, -8, 64, 64, 32, m) + "}\n",
       2 * (128 * 128 + 2 * 128 * 16), 6},
  };
  for (const auto& c : cases) {
    const kezmap::CompileResult r = kezmap::CompileMap(c.text, "test.map", FixedSize());
    const std::vector<Triangle> tris = ModelTriangles(r.level, 0);
    EXPECT_NEAR(TotalArea(tris), c.area, 1e-3) << c.what;
    if (c.faces >= 0) {
      EXPECT_EQ(r.level.models[0].faceCount, c.faces) << c.what;
    }
    ExpectAllVisible(tris, SolidWorldBrushes(c.text), c.what);
  }
}

TEST(HiddenFaces, EntityModelsKeepEveryFace) {
  const std::string text = World(BoxBrush(0, 0, -16, 128, 128, 0, "test/a 0 0 0 1 1")) +
                           "{\n\"classname\" \"newton_object\"\n" +
                           BoxBrush(32, 32, -8, 64, 64, 32, "test/c 0 0 0 1 1") +
                           BoxBrush(64, 32, -8, 96, 64, 32, "test/c 0 0 0 1 1") + "}\n";
  const kezmap::CompileResult r = kezmap::CompileMap(text, "test.map", FixedSize());
  ASSERT_EQ(r.level.models.size(), 2u);
  EXPECT_EQ(r.level.models[1].faceCount, 12);
  EXPECT_NEAR(TotalArea(ModelTriangles(r.level, 1)), 2 * (2 * 32 * 32 + 2 * 32 * 40 + 2 * 32 * 40), 1e-3);
}

TEST(HiddenFaces, PartsOfACutFaceKeepItsTextureProjectionAndAreConvex) {
  // Floor top (s, t) = ((x + 8) / 128, (4 - y) / 64); a crate and a wedge rest on it.
  const std::string text = World(BoxBrush(0, 0, -16, 256, 128, 0, "test/floor 8 4 0 1 1") +
                                 BoxBrush(32, 32, 0, 64, 64, 32, "test/crate 0 0 0 1 1") +
                                 "{\n"
                                 "( 128 32 0 ) ( 129 32 0 ) ( 128 33 0 ) test/r 0 0 0 1 1\n"
                                 "( 128 32 0 ) ( 128 33 0 ) ( 128 32 1 ) test/r 0 0 0 1 1\n"
                                 "( 192 96 32 ) ( 192 96 33 ) ( 192 97 32 ) test/r 0 0 0 1 1\n"
                                 "( 192 96 32 ) ( 193 96 32 ) ( 192 96 33 ) test/r 0 0 0 1 1\n"
                                 "( 128 32 0 ) ( 128 96 32 ) ( 192 32 0 ) test/r 0 0 0 1 1\n"
                                 "}\n");
  const kezmap::CompileResult r = kezmap::CompileMap(text, "test.map", FixedSize());
  int parts = 0;
  double floorTop = 0;
  for (int f = 0; f < r.level.models[0].faceCount; ++f) {
    const bspfile::Face& face = r.level.faces[f];
    if (r.level.textures[face.texture].name != "textures/test/floor" ||
        face.normal != std::array<float, 3>{0, 0, 1})
      continue;
    ++parts;
    for (int k = 0; k < face.vertexCount; ++k) {
      const bspfile::Vertex& v = r.level.vertices[face.firstVertex + k];
      EXPECT_FLOAT_EQ(v.texCoord[0], (v.position[0] + 8) / 128) << v.position[0] << " " << v.position[1];
      EXPECT_FLOAT_EQ(v.texCoord[1], (4 - v.position[1]) / 64) << v.position[0] << " " << v.position[1];
      // Convex and clockwise seen from above: every corner turns the same way.
      const Vec3 a = ToVec(r.level.vertices[face.firstVertex + k].position);
      const Vec3 b = ToVec(r.level.vertices[face.firstVertex + (k + 1) % face.vertexCount].position);
      const Vec3 c = ToVec(r.level.vertices[face.firstVertex + (k + 2) % face.vertexCount].position);
      EXPECT_LT(Cross(Sub(b, a), Sub(c, b))[2], 0) << "corner at " << b[0] << " " << b[1];
    }
    for (int i = 0; i + 2 < face.meshVertCount; i += 3) {
      Triangle t;
      for (int k = 0; k < 3; ++k)
        t.v[k] = ToVec(
            r.level.vertices[face.firstVertex + r.level.meshVerts[face.firstMeshVert + i + k]].position);
      floorTop += t.Area();
    }
  }
  // The top less the crate's 32 x 32 and the wedge's 64 x 64 footprints, in several parts.
  EXPECT_NEAR(floorTop, 256 * 128 - 32 * 32 - 64 * 64, 1e-3);
  EXPECT_GE(parts, 4);
  ExpectAllVisible(ModelTriangles(r.level, 0), SolidWorldBrushes(text), "crate and wedge");
}

TEST(HiddenFaces, PlaygroundDrawsFewerTrianglesAllSeenFromOutside) {
  std::ifstream in(std::string(KEZ_SOURCE_DIR) + "/content/Playground.map", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(text.size(), 1000u);
  const kezmap::CompileResult r = kezmap::CompileMap(text, "Playground.map", FixedSize());

  // Triangles the world's brushes would give with every drawn face whole.
  std::size_t whole = 0;
  for (const kezmap::Entity& e : kezmap::ParseMap(text, "Playground.map")) {
    if (e.Value("classname") != "worldspawn" && e.Value("classname") != "func_group") continue;
    for (const kezmap::Brush& b : e.brushes) {
      std::vector<kezmap::Plane> planes;
      for (const kezmap::BrushSide& s : b.sides) planes.push_back(*kezmap::PlaneFromPoints(s.points));
      const auto faces = kezmap::BrushFaces(planes);
      for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].size() >= 3 && b.sides[i].texture.rfind("common/", 0) != 0) whole += faces[i].size() - 2;
    }
  }
  const std::vector<Triangle> tris = ModelTriangles(r.level, 0);
  EXPECT_LT(tris.size(), whole * 3 / 4) << "world triangles " << tris.size() << ", uncut " << whole;
  ExpectAllVisible(tris, SolidWorldBrushes(text), "Playground");

  // The bowling lane's top stays whole but for the foul line's strip: two polygons, one either side,
  // so a rolled ball crosses only the strip's two seams on its way.
  int laneTops = 0;
  for (int f = 0; f < r.level.models[0].faceCount; ++f)
    if (r.level.textures[r.level.faces[f].texture].name == "textures/kez/lane" &&
        r.level.faces[f].normal == std::array<float, 3>{0, 0, 1})
      ++laneTops;
  EXPECT_EQ(laneTops, 2);
}

}  // namespace
