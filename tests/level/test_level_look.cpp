// The look switches on fixture levels in a real off-screen GL context: lightmaps and vertex
// colours, mesh faces, curved surfaces and shader images, each drawn only when its switch is on;
// and the pieces behind them (switch names, patch tessellation, lightmap brightening).
#include <gtest/gtest.h>

#include <cmath>

#include "DrawingFixture.h"
#include "level/LevelLook.h"
#include "level/LevelLookRender.h"
#include "level/PatchMesh.h"
#include "materials/Kez_Shader_System.h"

using namespace drawingfixture;
using levelfixtures::AddPatch;

namespace {

// ---- Switches ----

TEST(LookSwitches, EachSwitchSetsItsFlagAndFullLookSetsAll) {
  for (const TLookOptionName& name : LookOptionNames()) {
    TLevelLook look;
    ASSERT_TRUE(ParseLookSwitch(name.Switch, look)) << name.Switch;
    for (const TLookOptionName& other : LookOptionNames())
      EXPECT_EQ(LookFlag(look, other.Option), other.Option == name.Option)
          << name.Switch << " " << other.Switch;
  }
  TLevelLook look;
  ASSERT_TRUE(ParseLookSwitch("--full-look", look));
  EXPECT_TRUE(IsFullLook(look));
  EXPECT_TRUE(look.ChangesDrawing());
  for (const char* other : {"--full", "-models", "models", "--Models", ""}) {
    TLevelLook unchanged;
    EXPECT_FALSE(ParseLookSwitch(other, unchanged)) << other;
    EXPECT_EQ(unchanged, TLevelLook{});
  }
  TLevelLook collisionOnly;
  collisionOnly.BrushCollision = true;
  EXPECT_FALSE(collisionOnly.ChangesDrawing());  // the picture stays the plain one
}

TEST(LookSwitches, CurveDetailTakesWholeNumbersFromOneTo32) {
  const struct {
    const char* text;
    bool ok;
    int detail;
  } cases[] = {{"1", true, 1},   {"8", true, 8},   {"32", true, 32}, {"0", false, 4},  {"33", false, 4},
               {"-2", false, 4}, {"4x", false, 4}, {"", false, 4},   {"2.5", false, 4}};
  for (const auto& c : cases) {
    TLevelLook look;
    EXPECT_EQ(ParseCurveDetail(c.text, look), c.ok) << c.text;
    EXPECT_EQ(look.PatchSubdivisions, c.detail) << c.text;
  }
}

// ---- Patch tessellation ----

// A level record of only the vertices and faces the tessellation reads, as the loader leaves them.
TQuake3BSP Record(const bspfile::Level& fixture) {
  TQuake3BSP level;
  for (const bspfile::Vertex& v : fixture.vertices) {
    TBSPVertex out;
    out.Position = {v.position[0], v.position[2], -v.position[1]};
    out.TexCoord[0] = v.texCoord[0];
    out.TexCoord[1] = 1 - v.texCoord[1];
    out.Normal = {v.normal[0], v.normal[1], v.normal[2]};
    std::copy(v.color.begin(), v.color.end(), out.Color);
    level.Vertices.push_back(out);
  }
  for (const bspfile::Face& f : fixture.faces) {
    TBSPFace face;
    face.FaceType = f.type;
    face.FirstVertex = f.firstVertex;
    face.VertexCount = f.vertexCount;
    face.PatchSize[0] = f.patchSize[0];
    face.PatchSize[1] = f.patchSize[1];
    level.Faces.push_back(face);
  }
  level.VertexCount = static_cast<int>(level.Vertices.size());
  level.FaceCount = static_cast<int>(level.Faces.size());
  return level;
}

void ExpectSamePoint(const TVector3& a, const TVector3& b) {
  EXPECT_FLOAT_EQ(a.x, b.x);
  EXPECT_FLOAT_EQ(a.y, b.y);
  EXPECT_FLOAT_EQ(a.z, b.z);
}

TEST(PatchMesh, FlatGridBecomesAQuadGridWithItsCornersAndFrontFacesUp) {
  bspfile::Level fixture;
  AddPatch(fixture, 3, 3);
  const TQuake3BSP level = Record(fixture);
  for (int detail : {1, 4, 7}) {
    TPatchMesh mesh;
    ASSERT_TRUE(TessellatePatchFace(level, level.Faces[0], detail, mesh));
    EXPECT_EQ(mesh.Vertices.size(), static_cast<std::size_t>((detail + 1) * (detail + 1)));
    EXPECT_EQ(mesh.Triangles.size(), static_cast<std::size_t>(6 * detail * detail));
    ExpectSamePoint(mesh.Vertices.front().Position, level.Vertices[0].Position);
    ExpectSamePoint(mesh.Vertices.back().Position, level.Vertices[8].Position);
    for (std::size_t t = 0; t < mesh.Triangles.size(); t += 3) {
      const TVector3 &a = mesh.Vertices[mesh.Triangles[t]].Position,
                     &b = mesh.Vertices[mesh.Triangles[t + 1]].Position,
                     &c = mesh.Vertices[mesh.Triangles[t + 2]].Position;
      // Clockwise seen from above, as the level's floors: the right-hand normal points down.
      const float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
      EXPECT_LT(ny, 0) << "detail " << detail << " triangle " << t / 3;
    }
  }
}

TEST(PatchMesh, PointsFollowTheBezierCurveAndNeighboursShareTheirEdge) {
  // Two patches side by side (5 x 3): a hump of control height 64 in the middle of each.
  bspfile::Level fixture;
  AddPatch(fixture, 5, 3, {0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 0, 0, 0, 0, 0});
  const TQuake3BSP level = Record(fixture);
  TPatchMesh mesh;
  ASSERT_TRUE(TessellatePatchFace(level, level.Faces[0], 2, mesh));
  const int columns = 2 * 2 + 1;
  ASSERT_EQ(mesh.Vertices.size(), static_cast<std::size_t>(columns * 3));
  // Middle row, middle of the first patch: the weights 1/4, 1/2, 1/4 twice give 64 / 4 = 16.
  EXPECT_FLOAT_EQ(mesh.Vertices[columns + 1].Position.y, 16);
  EXPECT_FLOAT_EQ(mesh.Vertices[columns + 3].Position.y, 16);
  // The shared edge (column 2) is the control column itself, so the patches meet without a crack.
  for (int r = 0; r < 3; ++r)
    ExpectSamePoint(mesh.Vertices[r * columns + 2].Position, level.Vertices[r * 5 + 2].Position);
  // Texture coordinates run across the whole face.
  EXPECT_FLOAT_EQ(mesh.Vertices[2].TexCoord[0], 0.5f);
}

TEST(PatchMesh, GridsThatAreNoPatchOrDoNotFitAreRefused) {
  const struct {
    const char* name;
    int type, width, height, vertexCount;
  } cases[] = {
      {"polygon face", 1, 3, 3, 9},
      {"even width", 2, 4, 3, 12},
      {"even height", 2, 3, 2, 6},
      {"too narrow", 2, 1, 3, 3},
      {"grid larger than the face", 2, 3, 5, 9},
      {"negative size", 2, -3, -3, 9},
      {"huge size", 2, 0x40000001, 0x40000001, 9},
  };
  bspfile::Level fixture;
  AddPatch(fixture, 3, 3);
  TQuake3BSP level = Record(fixture);
  for (const auto& c : cases) {
    TBSPFace face = level.Faces[0];
    face.FaceType = c.type;
    face.PatchSize[0] = c.width;
    face.PatchSize[1] = c.height;
    face.VertexCount = c.vertexCount;
    TPatchMesh mesh;
    mesh.Triangles = {1, 2, 3};
    EXPECT_FALSE(TessellatePatchFace(level, face, 4, mesh)) << c.name;
    EXPECT_TRUE(mesh.Triangles.empty()) << c.name;
  }
}

TEST(LightmapUpload, BrighteningKeepsTheHueWhenAChannelWouldOverflow) {
  const struct {
    std::array<std::uint8_t, 3> in, out;
  } cases[] = {
      {{10, 20, 30}, {40, 80, 120}},      {{0, 0, 0}, {0, 0, 0}},
      {{64, 32, 16}, {255, 127, 63}},  // 256 would overflow: all scaled by 255 / 256
      {{255, 255, 255}, {255, 255, 255}}, {{200, 100, 0}, {255, 127, 0}},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 3> texel = c.in;
    BrightenLightmap(texel.data(), 1, 4);
    EXPECT_EQ(texel, c.out) << int(c.in[0]) << " " << int(c.in[1]) << " " << int(c.in[2]);
  }
}

// ---- Drawing ----

class LookDrawing : public LevelDrawing {
 protected:
  void TearDown() override {
    AllowLookMultitexture(true);
    ShaderManager.reset();
    LevelDrawing::TearDown();
  }
};

// A lightmap page of one grey level.
std::vector<std::uint8_t> GreyPage(std::uint8_t grey) {
  return std::vector<std::uint8_t>(bspfile::kLightmapRecordSize, grey);
}

TEST_F(LookDrawing, LightmapDarkensItsFaceAndVertexColoursLightTheFacesWithout) {
  bspfile::Level fixture = TwoQuads();
  fixture.lightmaps = GreyPage(32);  // brightened 4 times on upload: 128
  fixture.faces[0].lightmapIndex = 0;
  for (int v = 4; v < 8; ++v) fixture.vertices[v].color = {255, 0, 0, 255};  // the right quad, no lightmap
  Load(fixture, {kWhite, kWhite});
  EXPECT_EQ(Level.LightmapCount, 1);
  LookDown(0, 0, 50);

  Render();
  ExpectNear(At(16, 32), kWhite, "left quad, plain look");
  ExpectNear(At(48, 32), kWhite, "right quad, plain look");

  LevelLook.Lightmaps = true;  // switched on between frames: the next frame shows it
  Render();
  ExpectNear(At(16, 32), kGrey, "left quad, lightmapped");
  ExpectNear(At(48, 32), kRed, "right quad, vertex colours");

  // Without a second texture unit the lightmap goes on in a second pass, to the same picture.
  AllowLookMultitexture(false);
  Render();
  ExpectNear(At(16, 32), kGrey, "left quad, second pass");
  ExpectNear(At(48, 32), kRed, "right quad, second pass");

  LevelLook.Lightmaps = false;
  Render();
  ExpectNear(At(16, 32), kWhite, "left quad, switched off again");
}

TEST_F(LookDrawing, LightmapIndexOutsideThePagesFallsBackToVertexColours) {
  bspfile::Level fixture = TwoQuads();
  fixture.lightmaps = GreyPage(32);
  fixture.faces[0].lightmapIndex = 7;
  fixture.lightmaps.resize(fixture.lightmaps.size() + 100, 0);  // a torn second page is not read
  Load(fixture, {kWhite, kWhite});
  EXPECT_EQ(Level.LightmapCount, 1);
  LevelLook.Lightmaps = true;
  LookDown(0, 0, 50);
  Render();
  ExpectNear(At(16, 32), kWhite, "left quad");
}

TEST_F(LookDrawing, MeshFacesAndPatchesAreDrawnOnlyWithTheirSwitch) {
  bspfile::Level fixture = TwoQuads();
  fixture.faces[0].type = 3;  // the left quad as a model's mesh face
  fixture.faces.pop_back();   // the right quad becomes a curved patch at height 8
  fixture.vertices.resize(4);
  fixture.meshVerts.resize(6);
  AddPatch(fixture, 3, 3, std::vector<float>(9, 8), 0, -32, 1);
  Load(fixture, {kRed, kGreen});
  LookDown(0, 0, 50);

  Render();
  ExpectNear(At(16, 32), kBackground, "mesh face, plain look");
  ExpectNear(At(48, 32), kBackground, "patch, plain look");

  LevelLook.Models = true;
  Render();
  ExpectNear(At(16, 32), kRed, "mesh face with models");
  ExpectNear(At(48, 32), kBackground, "patch with models");

  LevelLook.Models = false;
  LevelLook.CurvedSurfaces = true;
  Render();
  ExpectNear(At(16, 32), kBackground, "mesh face with curved surfaces");
  ExpectNear(At(48, 32), kGreen, "patch with curved surfaces");

  // Seen from below the patch shows its back, which is culled as a polygon's is.
  Camera->Position = {0, -50 - PlayerSize.w, 0};
  Camera->Pitch = -90;
  Render();
  ExpectNear(At(48, 32), kBackground, "patch from below");
}

TEST_F(LookDrawing, ShaderOnlyTextureDrawsItsFirstImageStage) {
  BaseDir = dir.File("content");
  WriteImage(dir, "content/textures/test/glow_image.tga", kGreen);
  WriteImage(dir, "content/textures/test/base_image.tga", kGrey);
  fixtures::Bytes script;
  for (const char c :
       std::string("textures/test/glow\n{\n\t{\n\t\tmap textures/test/glow_image.tga\n\t}\n}\n"
                   "textures/test/lit\n{\n\t{\n\t\tmap $lightmap\n\t}\n"
                   "\t{\n\t\tmap textures/test/base_image.tga\n\t\tblendFunc filter\n\t}\n}\n"))
    script.push_back(static_cast<std::uint8_t>(c));
  dir.Write("content/scripts/test.shader", script);
  ShaderManager = std::make_unique<TShaderManager>(BaseDir + "/");

  bspfile::Level fixture = TwoQuads();
  fixture.textures = {{"textures/test/glow"}, {"textures/test/lit"}};
  ASSERT_TRUE(LoadLevel(Level, dir.Write("maps/shaders.bsp", bspfile::Write(fixture))));
  ASSERT_EQ(Level.LevelTextures[0].Id, 0u);  // no image of their own
  ASSERT_EQ(Level.LevelTextures[1].Id, 0u);
  LookDown(0, 0, 50);

  Render();
  ExpectNear(At(16, 32), kWhite, "glow, plain look");
  ExpectNear(At(48, 32), kWhite, "lit, plain look");

  LevelLook.ShaderImages = true;
  Render();
  ExpectNear(At(16, 32), kGreen, "glow's stage image");
  // "$lightmap" is no image: the next stage's, multiplied onto what is behind it (the clear colour).
  ExpectNear(At(48, 32), {0, 0, 128}, "lit's stage image, grey filtered onto blue");
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

}  // namespace
