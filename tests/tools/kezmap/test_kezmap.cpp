// The level compiler: faces, axes, texture coordinates and bounds of compiled brushes as the
// level loader reads them; brush entities as models; and the messages for bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "BrushGeometry.h"
#include "GlobalUnits/Kez_Global.h"
#include "MapCompiler.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "level/PatchMesh.h"
#include "level/Q3BSP.h"
#include "platform/MessageBox.h"
#include "tools/ContentFixtures.h"

using contentfixtures::BoxBrush;
using contentfixtures::TempDir;

namespace {

// Every texture is 128 x 64 texels.
kezmap::ImageSizeLookup FixedSize() {
  return [](const std::string&) { return std::optional<std::pair<int, int>>({128, 64}); };
}

std::string World(const std::string& brushes) {
  return "{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n";
}

TVector3 Sub(const TVector3& a, const TVector3& b) { return MakeVector(a.x - b.x, a.y - b.y, a.z - b.z); }
TVector3 Cross(const TVector3& a, const TVector3& b) {
  return MakeVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

class CompiledLevel : public ::testing::Test {
 protected:
  void SetUp() override { ShutdownEngine(); }
  void TearDown() override { ShutdownEngine(); }

  // Compiles the map text, writes the level file and loads it with the program's loader.
  void CompileAndLoad(const std::string& text) {
    const kezmap::CompileResult result = kezmap::CompileMap(text, "test.map", FixedSize());
    const std::string path = dir.File("maps/test.bsp");
    std::filesystem::create_directories(dir.File("maps"));
    ASSERT_TRUE(bspfile::SaveFile(path, bspfile::Write(result.level)));
    platform::MessageCapture capture;
    ASSERT_TRUE(LoadLevel(Level, path));
  }

  TempDir dir;
};

TEST_F(CompiledLevel, OneBoxGivesSixOutwardQuadsWithProjectedCoordinatesAndBounds) {
  // x -64 .. 64, y -32 .. 32, z 0 .. 16; shift 8 4 texels, no rotation, one unit per texel.
  CompileAndLoad(World(BoxBrush(-64, -32, 0, 64, 32, 16, "test/box 8 4 0 1 1")));

  ASSERT_EQ(Level.ModelCount, 1);
  const TBSPModel& world = Level.Models[0];
  EXPECT_EQ(world.FirstFace, 0);
  EXPECT_EQ(world.FaceCount, 6);
  // File axes (x, y, z) become (x, z, -y).
  EXPECT_FLOAT_EQ(world.Mins.x, -64);
  EXPECT_FLOAT_EQ(world.Mins.y, 0);
  EXPECT_FLOAT_EQ(world.Mins.z, -32);
  EXPECT_FLOAT_EQ(world.Maxs.x, 64);
  EXPECT_FLOAT_EQ(world.Maxs.y, 16);
  EXPECT_FLOAT_EQ(world.Maxs.z, 32);

  ASSERT_EQ(Level.TextureCount, 1);
  EXPECT_EQ(Level.LevelTextures[0].Name, "textures\\test\\box");
  ASSERT_EQ(Level.FaceCount, 6);
  ASSERT_EQ(Level.VertexCount, 24);

  const TVector3 centre = MakeVector(0, 8, 0);
  std::set<std::array<float, 3>> corners;
  for (const TBSPFace& f : Level.Faces) {
    EXPECT_EQ(f.FaceType, 1);
    EXPECT_EQ(f.Texture, 0);
    ASSERT_EQ(f.VertexCount, 4);
    ASSERT_EQ(f.MeshVertCount, 6);
    // Face normal as stored (file axes): unit length, axis-aligned.
    EXPECT_FLOAT_EQ(std::fabs(f.Normal[0]) + std::fabs(f.Normal[1]) + std::fabs(f.Normal[2]), 1.0f);
    for (int k = 0; k < f.VertexCount; ++k) {
      const TVector3& p = Level.Vertices[f.FirstVertex + k].Position;
      corners.insert({p.x, p.y, p.z});
    }
    // Each triangle runs clockwise seen from outside: the side the renderer (culling GL_FRONT)
    // and the collision keep.
    for (int t = 0; t < 2; ++t) {
      TVector3 v[3];
      for (int k = 0; k < 3; ++k)
        v[k] = Level.Vertices[f.FirstVertex + Level.MeshVerts[f.FirstMeshVert + 3 * t + k]].Position;
      const TVector3 n = Cross(Sub(v[1], v[0]), Sub(v[2], v[0]));
      const TVector3 mid = MakeVector((v[0].x + v[1].x + v[2].x) / 3, (v[0].y + v[1].y + v[2].y) / 3,
                                      (v[0].z + v[1].z + v[2].z) / 3);
      EXPECT_LT(Dot(n, Sub(mid, centre)), 0)
          << "face normal " << f.Normal[0] << " " << f.Normal[1] << " " << f.Normal[2];
    }
  }
  EXPECT_EQ(corners.size(), 8u);

  // Hand-worked texture coordinates (t already flipped by the loader): s = (u + 8) / 128,
  // t = 1 - (v + 4) / 64 with (u, v) the face's projection axes.
  const struct {
    float normal[3];  // file axes
    TVector3 position;
    float s, t;
  } cases[] = {
      {{0, 0, 1}, MakeVector(64, 16, -32), (64 + 8) / 128.f, 1 - (-32 + 4) / 64.f},    // top: u = x, v = -y
      {{-1, 0, 0}, MakeVector(-64, 16, -32), (32 + 8) / 128.f, 1 - (-16 + 4) / 64.f},  // west: u = y, v = -z
      {{0, -1, 0}, MakeVector(64, 0, 32), (64 + 8) / 128.f, 1 - (0 + 4) / 64.f},       // south: u = x, v = -z
  };
  for (const auto& c : cases) {
    bool found = false;
    for (const TBSPFace& f : Level.Faces) {
      if (f.Normal[0] != c.normal[0] || f.Normal[1] != c.normal[1] || f.Normal[2] != c.normal[2]) continue;
      for (int k = 0; k < f.VertexCount; ++k) {
        const TBSPVertex& v = Level.Vertices[f.FirstVertex + k];
        if (v.Position.x != c.position.x || v.Position.y != c.position.y || v.Position.z != c.position.z)
          continue;
        found = true;
        EXPECT_FLOAT_EQ(v.TexCoord[0], c.s);
        EXPECT_FLOAT_EQ(v.TexCoord[1], c.t);
      }
    }
    EXPECT_TRUE(found) << "no vertex at " << c.position.x << " " << c.position.y << " " << c.position.z;
  }
}

TEST(TextureProjection, AxisPairFollowsTheNormalAndTakesRotationScaleAndShift) {
  const struct {
    kezmap::Vec3 normal, point;
    double rotation, scaleS, scaleT, shiftS, shiftT;
    int width, height;
    double s, t;
  } cases[] = {
      {{0, 0, 1}, {10, 20, 0}, 0, 1, 1, 0, 0, 1, 1, 10, -20},        // floor: s = x, t = -y
      {{0, 0, -1}, {10, 20, 0}, 0, 1, 1, 0, 0, 1, 1, 10, -20},       // ceiling: same pair
      {{1, 0, 0}, {0, 10, 20}, 0, 1, 1, 0, 0, 1, 1, 10, -20},        // x wall: s = y, t = -z
      {{0, -1, 0}, {7, 0, 3}, 0, 1, 1, 0, 0, 1, 1, 7, -3},           // y wall: s = x, t = -z
      {{0.7071, 0, 0.7071}, {4, 5, 6}, 0, 1, 1, 0, 0, 1, 1, 4, -5},  // a tie goes to the floor
      {{0, 0, 1}, {10, 20, 0}, 90, 1, 1, 0, 0, 1, 1, 20, 10},        // quarter turn
      {{0, 0, 1}, {10, 20, 0}, -90, 1, 1, 0, 0, 1, 1, -20, -10},
      {{0, 0, 1}, {10, 20, 0}, 180, 1, 1, 0, 0, 1, 1, -10, 20},
      {{0, 0, 1}, {10, 20, 0}, 0, 2, 4, 0, 0, 1, 1, 5, -5},                    // units per texel
      {{0, 0, 1}, {10, 20, 0}, 0, 0, 0, 0, 0, 1, 1, 10, -20},                  // scale 0 reads as 1
      {{0, 0, 1}, {10, 20, 0}, 0, 1, 1, 3, 5, 16, 32, 13 / 16.0, -15 / 32.0},  // shift, image size
  };
  for (const auto& c : cases) {
    kezmap::BrushSide side;
    side.rotation = c.rotation;
    side.scale = {c.scaleS, c.scaleT};
    side.shift = {c.shiftS, c.shiftT};
    const auto st = kezmap::TextureCoord(c.point, c.normal, side, c.width, c.height);
    EXPECT_NEAR(st[0], c.s, 1e-9) << "rotation " << c.rotation << " normal " << c.normal[0] << c.normal[1]
                                  << c.normal[2];
    EXPECT_NEAR(st[1], c.t, 1e-9) << "rotation " << c.rotation << " normal " << c.normal[0] << c.normal[1]
                                  << c.normal[2];
  }
}

TEST(TextureProjection, BrushPrimitivesApplyTheirMatrixOnThePlanesOwnAxes) {
  const struct {
    kezmap::Vec3 normal, point;
    std::array<std::array<double, 3>, 2> matrix;
    double s, t;
  } cases[] = {
      // floor: plane axes (0, 1, 0) and (1, 0, 0)
      {{0, 0, 1}, {10, 20, 0}, {{{1 / 64.0, 0, 0}, {0, 1 / 64.0, 0}}}, 20 / 64.0, 10 / 64.0},
      // x wall: (0, 1, 0) and (0, 0, -1)
      {{1, 0, 0}, {0, 10, 20}, {{{1 / 64.0, 0, 0}, {0, 1 / 64.0, 0}}}, 10 / 64.0, -20 / 64.0},
      // y wall: (-1, 0, 0) and (0, 0, -1)
      {{0, 1, 0}, {8, 0, 4}, {{{1 / 32.0, 0, 0.5}, {0, 1 / 32.0, 0.25}}}, -8 / 32.0 + 0.5, -4 / 32.0 + 0.25},
      // the matrix mixes and shifts the two axes
      {{0, 0, 1}, {10, 20, 0}, {{{0, 1 / 16.0, 0}, {1 / 16.0, 0, 1}}}, 10 / 16.0, 20 / 16.0 + 1},
  };
  for (const auto& c : cases) {
    kezmap::BrushSide side;
    side.primitive = true;
    side.texMatrix = c.matrix;
    const auto st = kezmap::TextureCoord(c.point, c.normal, side, 128, 256);  // image size not used
    EXPECT_NEAR(st[0], c.s, 1e-9) << c.normal[0] << c.normal[1] << c.normal[2];
    EXPECT_NEAR(st[1], c.t, 1e-9) << c.normal[0] << c.normal[1] << c.normal[2];
  }
}

TEST(MapCompiler, ReadsBrushPrimitiveBrushes) {
  const std::string m = " ( ( 0.015625 0 0 ) ( 0 0.015625 0 ) ) test/bp 0 0 0\n";
  const std::string text = World(
      "{\nbrushDef\n{\n"
      "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 )" +
      m + "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 )" + m + "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )" + m +
      "( 64 64 32 ) ( 64 65 32 ) ( 65 64 32 )" + m + "( 64 64 32 ) ( 65 64 32 ) ( 64 64 33 )" + m +
      "( 64 64 32 ) ( 64 64 33 ) ( 64 65 32 )" + m + "}\n}\n");
  const kezmap::CompileResult r = kezmap::CompileMap(text, "bp.map", FixedSize());
  ASSERT_EQ(r.level.faces.size(), 6u);
  EXPECT_EQ(r.level.models[0].maxs, (std::array<float, 3>{64, 64, 32}));
  // Top face: s = y / 64, t = x / 64.
  int seen = 0;
  for (const auto& v : r.level.vertices) {
    if (v.normal != std::array<float, 3>{0, 0, 1}) continue;
    EXPECT_FLOAT_EQ(v.texCoord[0], v.position[1] / 64);
    EXPECT_FLOAT_EQ(v.texCoord[1], v.position[0] / 64);
    ++seen;
  }
  EXPECT_EQ(seen, 4);
}

TEST(MapCompiler, BrushEntitiesBecomeNumberedModelsAndToolFacesAreLeftOut) {
  const std::string text = World(BoxBrush(0, 0, 0, 64, 64, 16, "test/floor 0 0 0 0.5 0.5")) +
                           "{\n\"classname\" \"func_group\"\n" +
                           BoxBrush(0, 0, 16, 64, 16, 48, "test/wall 0 0 0 0.5 0.5") + "}\n" +
                           "{\n\"classname\" \"func_water\"\n\"model\" \"*9\"\n" +
                           // caulk on every side but the top (the fourth plane)
                           "{\n"
                           "( 8 8 0 ) ( 8 9 0 ) ( 8 8 1 ) common/caulk 0 0 0 0.5 0.5\n"
                           "( 8 8 0 ) ( 8 8 1 ) ( 9 8 0 ) common/caulk 0 0 0 0.5 0.5\n"
                           "( 8 8 0 ) ( 9 8 0 ) ( 8 9 0 ) common/caulk 0 0 0 0.5 0.5\n"
                           "( 56 56 25 ) ( 56 57 25 ) ( 57 56 25 ) test/water 0 0 0 0.5 0.5 0 0 0\n"
                           "( 56 56 25 ) ( 57 56 25 ) ( 56 56 26 ) common/caulk 0 0 0 0.5 0.5\n"
                           "( 56 56 25 ) ( 56 56 26 ) ( 56 57 25 ) common/caulk 0 0 0 0.5 0.5\n"
                           "}\n}\n"
                           "{\n\"classname\" \"info_player_start\"\n\"origin\" \"32 32 40\"\n}\n"
                           "{\n\"classname\" \"func_goal\"\n\"team\" \"2\"\n" +
                           BoxBrush(0, 40, 0, 16, 56, 8, "common/trigger 0 0 0 1 1") + "}\n";
  const kezmap::CompileResult r = kezmap::CompileMap(text, "test.map", FixedSize());
  const bspfile::Level& level = r.level;

  ASSERT_EQ(level.models.size(), 3u);
  // The world holds the worldspawn and func_group brushes; the wall's bottom rests on the floor
  // and is left out, with the part of the floor's top under it.
  EXPECT_EQ(level.models[0].faceCount, 11);
  EXPECT_EQ(level.models[0].mins, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(level.models[0].maxs, (std::array<float, 3>{64, 64, 48}));
  // Water: only its top face is drawn; its bounds still span the whole brush.
  EXPECT_EQ(level.models[1].firstFace, 11);
  ASSERT_EQ(level.models[1].faceCount, 1);
  EXPECT_EQ(level.textures[level.faces[11].texture].name, "textures/test/water");
  EXPECT_EQ(level.faces[11].normal, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(level.models[1].mins, (std::array<float, 3>{8, 8, 0}));
  EXPECT_EQ(level.models[1].maxs, (std::array<float, 3>{56, 56, 25}));
  // Goal: a trigger brush leaves no face but keeps its box.
  EXPECT_EQ(level.models[2].faceCount, 0);
  EXPECT_EQ(level.models[2].mins, (std::array<float, 3>{0, 40, 0}));
  EXPECT_EQ(level.models[2].maxs, (std::array<float, 3>{16, 56, 8}));
  for (const auto& t : level.textures) EXPECT_EQ(t.name.find("common/"), std::string::npos) << t.name;

  // func_group is gone; the written "model" key replaces one in the source.
  EXPECT_EQ(level.entities,
            "{\n\"classname\" \"worldspawn\"\n}\n"
            "{\n\"classname\" \"func_water\"\n\"model\" \"*1\"\n}\n"
            "{\n\"classname\" \"info_player_start\"\n\"origin\" \"32 32 40\"\n}\n"
            "{\n\"classname\" \"func_goal\"\n\"team\" \"2\"\n\"model\" \"*2\"\n}\n");
}

TEST(MapCompiler, MissingImageFallsBackTo64TexelsWithAWarningUnlessTheFaceIsSkyOrClip) {
  const auto none = [](const std::string&) { return std::optional<std::pair<int, int>>(); };
  const kezmap::CompileResult plain =
      kezmap::CompileMap(World(BoxBrush(0, 0, 0, 64, 64, 64, "test/none 0 0 0 1 1")), "test.map", none);
  ASSERT_EQ(plain.warnings.size(), 1u);
  EXPECT_NE(plain.warnings[0].find("test.map:4: no image for \"textures/test/none\""), std::string::npos);
  // Top face vertex (64, 64, 64): s = 64 / 64.
  bool seen = false;
  for (const auto& v : plain.level.vertices)
    if (v.position == std::array<float, 3>{64, 64, 64} && v.normal == std::array<float, 3>{0, 0, 1}) {
      EXPECT_FLOAT_EQ(v.texCoord[0], 1.0f);
      seen = true;
    }
  EXPECT_TRUE(seen);
  const kezmap::CompileResult sky =
      kezmap::CompileMap(World(BoxBrush(0, 0, 0, 64, 64, 64, "test/sky 0 0 0 1 1 0 4 0")), "test.map", none);
  EXPECT_TRUE(sky.warnings.empty());
  EXPECT_EQ(sky.level.textures.at(0).flags, 4);
  // Player clip needs no image either: its faces stay for bodies to collide with, under a texture
  // record marked "not drawn" (surface flag 0x80) and "player clip" (contents 0x10000).
  const kezmap::CompileResult clip =
      kezmap::CompileMap(World(BoxBrush(0, 0, 0, 64, 64, 64, "common/clip 0 0 0 1 1")), "test.map", none);
  EXPECT_TRUE(clip.warnings.empty());
  EXPECT_EQ(clip.level.models.at(0).faceCount, 6);
  ASSERT_EQ(clip.level.textures.size(), 1u);
  EXPECT_EQ(clip.level.textures[0].name, "textures/common/clip");
  EXPECT_EQ(clip.level.textures[0].flags, 0x80);
  EXPECT_EQ(clip.level.textures[0].contents, 0x10000);
}

TEST(MapCompiler, BadInputStopsWithTheLineItStartsOn) {
  const std::string box = BoxBrush(0, 0, 0, 32, 32, 32, "test/a 0 0 0 1 1");
  const struct {
    const char* what;
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {"entity never closed", "// a comment\n{\n\"classname\" \"worldspawn\"\n" + box, 2, "unclosed brace"},
      {"brush never closed",
       "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) test/a 0 0 0 1 1\n", 3,
       "unclosed brace"},
      {"collinear points",
       World("{\n"
             "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) test/a 0 0 0 1 1\n"
             "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) test/a 0 0 0 1 1\n"
             "( 0 0 0 ) ( 1 0 0 ) ( 2 0 0 ) test/a 0 0 0 1 1\n"
             "}\n"),
       6, "collinear"},
      {"zero thickness", World(BoxBrush(0, 0, 0, 0, 32, 32, "test/a 0 0 0 1 1")), 3, "brush has no volume"},
      {"top below bottom", World(BoxBrush(0, 0, 32, 32, 32, 0, "test/a 0 0 0 1 1")), 3,
       "brush has no volume"},
      {"open brush",
       World("{\n"
             "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) test/a 0 0 0 1 1\n"
             "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) test/a 0 0 0 1 1\n"
             "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) test/a 0 0 0 1 1\n"
             "}\n"),
       3, "open"},
      {"no worldspawn first", "{\n\"classname\" \"info_player_start\"\n}\n" + World(box), 1, "worldspawn"},
      {"key without value", "{\n\"classname\" \"worldspawn\"\n\"message\"\n}\n", 3, "no quoted value"},
      {"number expected", World("{\n( 0 0 x ) ( 0 1 0 ) ( 0 0 1 ) test/a 0 0 0 1 1\n}\n"), 4,
       "expected a number"},
      {"stray closing brace", World(box) + "}\n", 12, "expected \"{\""},
      {"unterminated text", "{\n\"classname\" \"worldspawn\n}\n", 2, "unterminated"},
      {"Doom 3 brush", World("{\nbrushDef3\n{\n}\n}\n"), 4, "not supported"},
      {"brush primitive without its matrix",
       World("{\nbrushDef\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) test/a 0 0 0\n}\n}\n"), 6, "expected \"(\""},
  };
  for (const auto& c : cases) {
    try {
      kezmap::CompileMap(c.text, "test.map", FixedSize());
      ADD_FAILURE() << c.what << ": compiled";
    } catch (const kezmap::MapError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.what << ": " << e.what();
      const std::string prefix = "test.map:" + std::to_string(c.line) + ": ";
      EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// Runs a tool from the build's bin folder; its exit status and everything it printed.
std::pair<int, std::string> RunTool(const std::string& command) {
  const testsupport::CommandRun run = testsupport::RunCommand(command + " 2>&1");
  return {run.status, run.output};
}

TEST(KezmapCommand, ReportsTheLineOfBadInputAndWritesNoFile) {
  TempDir dir;
  const std::string tool = testsupport::BinDir() + "/kezmap";
  const std::string bad =
      dir.WriteText("maps/bad.map", "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 )");
  const auto [status, out] = RunTool(tool + " " + bad + " " + dir.File("maps/bad.bsp"));
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("bad.map:3: unclosed brace"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir.File("maps/bad.bsp")));

  const std::string good =
      dir.WriteText("maps/good.map", World(BoxBrush(0, 0, 0, 32, 32, 32, "x/y 0 0 0 1 1")));
  const auto [okStatus, okOut] = RunTool(tool + " " + good + " " + dir.File("maps/good.bsp"));
  EXPECT_EQ(okStatus, 0) << okOut;
  EXPECT_TRUE(std::filesystem::exists(dir.File("maps/good.bsp")));
}

}  // namespace

namespace {

TEST(MapCompiler, CutOrGarbledSourcesFailWithAMessageNeverACrash) {
  std::ifstream in(std::string(KEZ_SOURCE_DIR) + "/content/Playground.map", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(text.size(), 1000u);
  int failures = 0;
  for (std::size_t cut = 0; cut < text.size(); cut += 97) {
    for (const std::string& variant :
         {text.substr(0, cut), text.substr(0, cut) + ")(\"}" + text.substr(cut + 1)}) {
      try {
        kezmap::CompileMap(variant, "cut.map", FixedSize());
      } catch (const kezmap::MapError& e) {
        ++failures;
        EXPECT_EQ(std::string(e.what()).rfind("cut.map:", 0), 0u) << e.what();
      }
    }
  }
  EXPECT_GT(failures, 0);
}

// A flat patchDef2 over (0, 0) .. (64 (width - 1), 64 (height - 1)) at height z: the columns run
// along x and the rows along y, s and t from 0 to 1 across it.
std::string PatchText(int width, int height, int z, const std::string& size = "") {
  std::string text = "{\npatchDef2\n{\nbase/curve\n( " +
                     (size.empty() ? std::to_string(width) + " " + std::to_string(height) : size) +
                     " 0 0 0 )\n(\n";
  for (int c = 0; c < width; ++c) {
    text += "( ";
    for (int r = 0; r < height; ++r)
      text += "( " + std::to_string(64 * c) + " " + std::to_string(64 * r) + " " + std::to_string(z) + " " +
              std::to_string(c / double(width - 1)) + " " + std::to_string(r / double(height - 1)) + " ) ";
    text += ")\n";
  }
  return text + ")\n}\n}\n";
}

TEST(MapCompiler, PatchDef2BecomesAPatchFaceOfItsControlGrid) {
  const kezmap::CompileResult result = kezmap::CompileMap(
      World(BoxBrush(-64, -64, -16, 256, 256, 0, "base/floor 0 0 0 0.5 0.5 0 0 0") + PatchText(5, 3, 32)),
      "patch.map", FixedSize());
  EXPECT_TRUE(result.warnings.empty());
  const bspfile::Level& level = result.level;
  const auto patch = std::find_if(level.faces.begin(), level.faces.end(),
                                  [](const bspfile::Face& f) { return f.type == 2; });
  ASSERT_NE(patch, level.faces.end());
  EXPECT_EQ(level.models[0].faceCount, static_cast<std::int32_t>(level.faces.size()));
  EXPECT_EQ(patch->patchSize, (std::array<std::int32_t, 2>{5, 3}));
  ASSERT_EQ(patch->vertexCount, 15);
  EXPECT_EQ(patch->meshVertCount, 0);
  EXPECT_EQ(level.textures[patch->texture].name, "textures/base/curve");
  // Row-major: column 3 of row 2 is the point (192, 128), s = 3/4, t = 1; normals up.
  const bspfile::Vertex& v = level.vertices[patch->firstVertex + 2 * 5 + 3];
  EXPECT_EQ(v.position, (std::array<float, 3>{192, 128, 32}));
  EXPECT_FLOAT_EQ(v.texCoord[0], 0.75f);
  EXPECT_FLOAT_EQ(v.texCoord[1], 1);
  for (int k = 0; k < 15; ++k)
    EXPECT_EQ(level.vertices[patch->firstVertex + k].normal, (std::array<float, 3>{0, 0, 1})) << k;
  EXPECT_EQ(level.models[0].maxs[2], 32);

  // The engine reads it as a patch and tessellates it.
  TQuake3BSP record;
  TBSPFace face;
  face.FaceType = patch->type;
  face.VertexCount = patch->vertexCount;
  face.PatchSize[0] = 5;
  face.PatchSize[1] = 3;
  for (int k = 0; k < 15; ++k) record.Vertices.push_back({});
  TPatchMesh mesh;
  EXPECT_TRUE(TessellatePatchFace(record, face, 4, mesh));
  EXPECT_EQ(mesh.Triangles.size(), 3u * 2 * 4 * 4 * 2);
}

TEST(MapCompiler, WorldBrushesAreKeptWithContentsThatSayWhomTheyStop) {
  const kezmap::CompileResult result =
      kezmap::CompileMap(World(BoxBrush(0, 0, -16, 256, 256, 0, "base/floor 0 0 0 1 1") +
                               BoxBrush(64, 0, 0, 80, 256, 128, "common/clip 0 0 0 1 1") +
                               BoxBrush(100, 0, 0, 200, 256, 64, "liquids/water 0 0 0 1 1 32 0 0") +
                               BoxBrush(0, 0, 0, 32, 32, 32, "common/trigger 0 0 0 1 1")) +
                             "{\n\"classname\" \"func_door\"\n" +
                             BoxBrush(0, 0, 200, 32, 32, 232, "base/door 0 0 0 1 1") + "}\n",
                         "brushes.map", FixedSize());
  const bspfile::Level& level = result.level;
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
  ASSERT_EQ(level.brushes.size(), 4u);  // the world's; the door keeps only its faces
  EXPECT_EQ(level.models[0].brushCount, 4);
  EXPECT_EQ(level.models[1].brushCount, 0);
  EXPECT_EQ(level.brushSides.size(), 24u);
  EXPECT_EQ(level.planes.size(), 24u);
  // The floor's top: facing up (map axes) at height 0.
  bool top = false;
  for (int k = 0; k < 6; ++k) {
    const bspfile::Plane& p = level.planes[level.brushSides[k].plane];
    top = top || (p.normal == std::array<float, 3>{0, 0, 1} && p.distance == 0);
  }
  EXPECT_TRUE(top);
  const auto contents = [&](int brush) { return level.textures[level.brushes[brush].texture].contents; };
  EXPECT_EQ(contents(0), 1);        // ordinary textures are solid matter
  EXPECT_EQ(contents(1), 0x10000);  // the player clip
  EXPECT_EQ(contents(2), 32);       // water, as the map line says
  EXPECT_EQ(contents(3), 0);        // a trigger stops no one
  // The tool textures need no image: they leave no face.
  EXPECT_EQ(level.textures[level.brushes[3].texture].flags & 0x80, 0x80);
}

TEST(MapCompiler, PatchWithAnEvenOrTinyGridIsRefusedWithItsLine) {
  for (const char* size : {"4 3", "3 1", "3 -3", "3.5 3", "301 3"}) {
    try {
      kezmap::CompileMap(World(PatchText(3, 3, 0, size)), "bad.map", FixedSize());
      ADD_FAILURE() << size << " was accepted";
    } catch (const kezmap::MapError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.map:6: a patch needs an odd number"), std::string::npos)
          << size << ": " << e.what();
    }
  }
}

}  // namespace
