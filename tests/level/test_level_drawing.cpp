// Level drawing in a real off-screen GL context: textured and untextured faces, the sky box,
// brush models and water volumes, read back as pixels.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "DrawingFixture.h"
#include "LevelFixtures.h"
#include "app/Kez_Startup.h"
#include "level/Kez_SkyBox.h"
#include "level/Q3BSP.h"
#include "materials/ImageFixtures.h"
#include "materials/Kez_Shader_System.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

using namespace levelfixtures;
using namespace drawingfixture;

namespace {

TEST_F(LevelDrawing, TexturedFacesShowTheirImageAndUntexturedFacesDrawPlain) {
  Load(TwoQuads(), {kRed, std::nullopt});
  LookDown(0, 0, 50);
  Render();
  ExpectNear(At(16, 32), kRed, "left quad");
  ExpectNear(At(48, 32), kWhite, "right quad, texture 0");
  ExpectNear(At(32, 2), kBackground, "beyond the quads");
  EXPECT_EQ(Level.BoundTexture, 1);
}

TEST_F(LevelDrawing, BackFacesAreCulled) {
  Load(TwoQuads(), {kRed, kGreen});
  // From below, the floor shows its back.
  Camera->Position = {0, -50 - PlayerSize.w, 0};
  Camera->Pitch = -90;
  Render();
  ExpectNear(At(16, 32), kBackground, "left quad from below");
  ExpectNear(At(48, 32), kBackground, "right quad from below");
}

TEST_F(LevelDrawing, OnlyWorldPolygonsAreDrawnAsWorld) {
  bspfile::Level fixture = TwoQuads();
  fixture.faces[0].type = 3;  // a mesh face in the world model is not drawn by the world pass
  fixture.models[0].faceCount = 1;
  bspfile::Model door;  // face 1 belongs to model 1
  door.mins = {0, -32, 0};
  door.maxs = {64, 32, 0};
  door.firstFace = 1;
  door.faceCount = 1;
  fixture.models.push_back(door);
  Load(fixture, {kRed, kGreen});
  LookDown(0, 0, 50);
  Render();
  ExpectNear(At(16, 32), kBackground, "world mesh face");
  ExpectNear(At(48, 32), kBackground, "model 1 face");
}

TEST_F(LevelDrawing, BrushModelIsDrawnAroundItsCentreAtTheOffset) {
  bspfile::Level fixture = TwoQuads();
  fixture.models[0].faceCount = 1;
  bspfile::Model door;
  door.mins = {0, -32, 0};
  door.maxs = {64, 32, 0};
  door.firstFace = 1;
  door.faceCount = 1;
  fixture.models.push_back(door);
  Load(fixture, {kRed, kGreen});
  LookDown(0, 0, 50);
  // Centre (32, 0, 0) moved to (-32, 10, 0): over the red quad, nearer the eye.
  Render([] {
    glLoadIdentity();
    Camera->Apply();
    DrawModel(Level, {-32, 10, 0}, 1);
    DrawModel(Level, {32, 10, 0}, 0);  // the world is never drawn as an object
  });
  ExpectNear(At(16, 32), kGreen, "moved model over the left quad");
  ExpectNear(At(48, 32), kBackground, "where the model is stored");
}

TEST_F(LevelDrawing, WaterVolumesBlendHalfTransparent) {
  bspfile::Level fixture = TwoQuads();
  fixture.entities += "{\n\"classname\" \"func_water\"\n\"model\" \"*1\"\n}\n";
  fixture.models[0].faceCount = 1;
  bspfile::Model water;
  water.firstFace = 1;
  water.faceCount = 1;
  fixture.models.push_back(water);
  Load(fixture, {kRed, kGreen});
  // As the body spawner registers a water volume: its model number without the asterisk.
  Level.Entities[1].Model = "1";
  Level.WaterVolumes = {1};
  Level.WaterCount = 1;
  LookDown(0, 0, 50);
  // Whatever blend function the frame before left behind (the GL default, then the additive logo
  // overlay), the water looks the same.
  const GLenum leftBehind[][2] = {{GL_ONE, GL_ZERO}, {GL_ONE, GL_ONE}};
  for (const auto& blend : leftBehind) {
    glBlendFunc(blend[0], blend[1]);
    Render();
    ExpectNear(At(48, 32), {0, 128, 128}, "water over the background");
    ExpectNear(At(16, 32), kRed, "floor beside the water");
  }
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[3], 1.0f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(LevelDrawing, TextureImagesComeFromTheContentFolder) {
  BaseDir = dir.File("content");
  WriteImage(dir, "content/textures/base/floor.jpg", kGreen);
  WriteImage(dir, "content/textures/base/floor.tga", kRed);
  WriteImage(dir, "content/textures/base/wall.tga", kRed);
  WriteImage(dir, "content/textures/base/mixed.jpg", kGreen);
  WriteImage(dir, "outside/secret.tga", kRed);
  WriteImage(dir, "content/textures/base/other.png.jpg", kGreen);
  const struct {
    const char* name;
    std::optional<Rgb> image;  // colour of the loaded image, none for texture 0
  } cases[] = {
      {"textures/base/floor", kGreen},  // .jpg before .tga
      {"textures/base/wall", kRed},     // .tga when there is no .jpg
      {"textures/base/missing", std::nullopt},
      {"Textures/BASE/Mixed", kGreen},      // found in another letter case
      {"textures\\base\\mixed", kGreen},    // either separator
      {"../outside/secret", std::nullopt},  // never outside the content folder
      {"/etc/passwd", std::nullopt},
      {"textures/base/other.png", kGreen},  // the extension is appended, not replaced
  };
  bspfile::Level fixture = TwoQuads();
  fixture.textures.clear();
  for (const auto& c : cases) fixture.textures.push_back({c.name});
  const std::string path = dir.Write("maps/images.bsp", bspfile::Write(fixture));
  ASSERT_TRUE(LoadLevel(Level, path));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const TTexture& t = Level.LevelTextures[k];
    if (!cases[k].image) {
      EXPECT_EQ(t.Id, 0u) << cases[k].name;
      continue;
    }
    ASSERT_NE(t.Id, 0u) << cases[k].name;
    const fixtures::Level texels = fixtures::ReadLevel(t.Id, 0);
    ASSERT_FALSE(texels.texels.empty()) << cases[k].name;
    const fixtures::Rgba c = texels.At(0, 0);
    ExpectNear({c.r, c.g, c.b}, *cases[k].image, cases[k].name);
  }

  // Drawn: the floor's image on the left quad, the missing image's plain white on the right.
  Level.Faces[0].Texture = 0;
  Level.Faces[1].Texture = 2;
  LookDown(0, 0, 50);
  Render();
  ExpectNear(At(16, 32), kGreen, "left quad, floor.jpg");
  ExpectNear(At(48, 32), kWhite, "right quad, no image");
}

// ---- Sky box ----

class SkyDrawing : public LevelDrawing {
 protected:
  // TwoQuads with a third texture, the sky, on the left quad.
  void LoadSkyLevel() {
    bspfile::Level fixture = TwoQuads();
    fixture.textures.push_back({"textures/skies/test"});
    fixture.faces[0].texture = 2;
    Load(fixture, {kRed, kGreen, kGrey});
    SkyTextureIndex = 2;
    for (std::size_t i = 0; i < 6; ++i)
      skyColours[i] = {static_cast<int>(40 * i), 200, static_cast<int>(255 - 40 * i)};
    std::array<std::uint32_t, 6> faces;
    for (std::size_t i = 0; i < 6; ++i) faces[i] = SolidTexture(skyColours[i]);
    SkyBox->SetFaceTextures(faces);
  }
  std::array<Rgb, 6> skyColours;
};

TEST_F(SkyDrawing, EachDirectionShowsItsSkyFace) {
  LoadSkyLevel();
  const struct {
    float yaw, pitch;
    TSkyBox::Face face;
  } views[] = {
      {0, 0, TSkyBox::kBack},   {90, 0, TSkyBox::kRight}, {180, 0, TSkyBox::kFront},
      {270, 0, TSkyBox::kLeft}, {0, -90, TSkyBox::kUp},
  };
  // The cube moves with the eye: far outside the level the sky looks the same.
  for (float x : {0.0f, 5000.0f}) {
    for (const auto& v : views) {
      Camera->Position = {x, 200, 0};
      Camera->Yaw = v.yaw;
      Camera->Pitch = v.pitch;
      Render();
      ExpectNear(
          At(32, 32), skyColours[v.face],
          ("yaw " + std::to_string(v.yaw) + " pitch " + std::to_string(v.pitch) + " x " + std::to_string(x))
              .c_str());
    }
  }
}

TEST_F(SkyDrawing, SkyFacesAreReplacedByTheSkyBox) {
  LoadSkyLevel();
  LookDown(0, 0, 50);
  Render();
  ExpectNear(At(16, 32), skyColours[TSkyBox::kDown], "sky-textured quad");
  ExpectNear(At(48, 32), kGreen, "ordinary quad");
}

TEST_F(SkyDrawing, ALevelWithoutSkyDrawsNoSkyBox) {
  LoadSkyLevel();
  SkyTextureIndex = -1;  // as after loading a level without a sky shader
  LookDown(0, 0, 50);
  Render();
  ExpectNear(At(16, 32), kGrey, "sky-textured quad drawn as an ordinary face");
  ExpectNear(At(32, 2), kBackground, "no sky box behind");
}

TEST_F(SkyDrawing, NewFaceTexturesRebuildTheCube) {
  LoadSkyLevel();
  Camera->Position = {0, 200, 0};
  Camera->Pitch = -90;
  Render();
  ExpectNear(At(32, 32), skyColours[TSkyBox::kUp], "first sky");
  const std::int32_t firstList = SkyBox->DisplayList;
  EXPECT_NE(firstList, -1);

  std::array<std::uint32_t, 6> faces;
  faces.fill(SolidTexture(kRed));
  SkyBox->SetFaceTextures(faces);
  Render();
  ExpectNear(At(32, 32), kRed, "second sky");
}

TEST_F(SkyDrawing, LoadedSkyShaderFeedsTheSkyBox) {
  BaseDir = dir.File("content");
  const char* suffixes[] = {"rt", "lf", "ft", "bk", "up", "dn"};
  const Rgb yellow{250, 250, 0};
  for (int i = 0; i < 6; ++i) {
    WriteImage(dir, std::string("content/env/first_") + suffixes[i] + ".tga", {40 * i, 200, 255 - 40 * i});
    WriteImage(dir, std::string("content/env/second_") + suffixes[i] + ".jpg", yellow);
  }
  fixtures::Bytes script;
  for (const char c : std::string("textures/skies/first\n{\n\tskyparms env/first - -\n}\n"
                                  "textures/skies/second\n{\n\tskyParms env/second 512 -\n}\n"
                                  "textures/skies/nobox\n{\n\tskyparms full 512 -\n}\n"))
    script.push_back(static_cast<std::uint8_t>(c));
  dir.Write("content/scripts/sky.shader", script);
  ShaderManager = std::make_unique<TShaderManager>(BaseDir + "/");

  bspfile::Level fixture = TwoQuads();
  fixture.textures.push_back({"textures/skies/first"});
  fixture.faces[0].texture = 2;
  const std::string first = dir.Write("maps/first.bsp", bspfile::Write(fixture));
  fixture.textures[2].name = "textures/skies/second";
  const std::string second = dir.Write("maps/second.bsp", bspfile::Write(fixture));
  fixture.textures[2].name = "textures/skies/nobox";
  const std::string nobox = dir.Write("maps/nobox.bsp", bspfile::Write(fixture));

  ASSERT_TRUE(LoadLevel(Level, first));
  EXPECT_EQ(SkyTextureIndex, 2);
  EXPECT_NE(Level.LevelTextures[2].ShaderIndex, -1);
  EXPECT_EQ(Level.LevelTextures[0].ShaderIndex, -1);
  EXPECT_TRUE(SkyBox->Enabled);
  Camera->Position = {0, 200, 0};
  Camera->Pitch = -90;
  Render();
  ExpectNear(At(32, 32), {160, 200, 95}, "first level's sky, up");

  // A second level with its own sky shows its own images.
  ASSERT_TRUE(LoadLevel(Level, second));
  EXPECT_EQ(SkyTextureIndex, 2);
  Render();
  ExpectNear(At(32, 32), yellow, "second level's sky, up");

  // A sky shader without box images gives no sky box: its faces are drawn as ordinary faces.
  ASSERT_TRUE(LoadLevel(Level, nobox));
  EXPECT_EQ(SkyTextureIndex, -1);
  EXPECT_NE(Level.LevelTextures[2].ShaderIndex, -1);
  ShaderManager.reset();
}

TEST(SkyBox, DrawBeforeFaceTexturesDoesNothing) {
  TSkyBox sky;  // no GL context is needed: nothing is drawn or built
  sky.Draw({0, 0, 0});
  EXPECT_FALSE(sky.Enabled);
  EXPECT_EQ(sky.DisplayList, -1);
}

}  // namespace
