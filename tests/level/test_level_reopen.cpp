// Opening one level after another: the images of the level left behind that the new one does not
// use are deleted before its uploads (their storage serves the new textures), those it uses again
// keep their textures, and every face draws as in a first open of the level in a fresh program.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "LevelFixtures.h"
#include "LevelPicture.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "level/LevelLook.h"
#include "level/Q3BSP.h"
#include "materials/ImageFixtures.h"
#include "materials/Kez_Shader_System.h"
#include "materials/Textures.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace {

using levelfixtures::TempDir;

constexpr int kWidth = 320, kHeight = 200;  // pixels

// GL textures alive in the context (names are handed out from 1 up).
int LiveTextures() {
  int n = 0;
  for (GLuint name = 1; name < 4096; ++name) n += glIsTexture(name) ? 1 : 0;
  return n;
}

// A program with its engine on an off-screen context of its own; the content folder is base.
class TProgram {
 public:
  explicit TProgram(const std::string& base) {
    ShutdownEngine();
    std::string error;
    gl = platform::OffscreenGLContext::Create(kWidth, kHeight, &error);
    EXPECT_TRUE(gl) << error;
    if (!gl) return;
    ResetGlobals();
    EXPECT_TRUE(InitView(kWidth, kHeight));
    BaseDir = base;
    EXPECT_TRUE(CreateEngine(TStartupOptions{.levelFile = ""}));
  }
  ~TProgram() {
    LevelLook = {};
    ShutdownEngine();
  }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Ready() const { return gl != nullptr; }

  // The level drawing from the first player starts at four headings each, in the plain look and
  // with every look switch on (shader images and lightmaps are drawn from the cached textures too).
  std::vector<std::uint8_t> Pictures(int starts) {
    std::vector<std::uint8_t> all;
    for (const bool full : {false, true}) {
      LevelLook = {};
      if (full) SetFullLook(LevelLook);
      for (int s = 0; s < std::min(starts, Level.SpawnPointCount); ++s)
        for (int heading = 0; heading < 4; ++heading) {
          Camera->Position = Level.SpawnPoints[s].Origin;
          Camera->ResetView(Level.SpawnPoints[s].Angle + 90.0f * heading);
          const std::vector<std::uint8_t> picture = ReadBackLevelDrawing(*gl);
          all.insert(all.end(), picture.begin(), picture.end());
        }
    }
    LevelLook = {};
    return all;
  }

  std::unique_ptr<platform::OffscreenGLContext> gl;
  platform::MessageCapture quiet;
};

// Each level texture's name ("\" separators) -> its GL texture.
std::map<std::string, GLuint> LevelTextureNames() {
  std::map<std::string, GLuint> names;
  for (const TTexture& t : Level.LevelTextures) names[t.Name] = t.Id;
  return names;
}

// Pixels (RGBA) of about that colour.
int PixelsOf(const std::vector<std::uint8_t>& rgba, int r, int g, int b) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    n += std::abs(rgba[i] - r) < 24 && std::abs(rgba[i + 1] - g) < 24 && std::abs(rgba[i + 2] - b) < 24;
  return n;
}

// An uncompressed 24-bit TGA of one colour.
fixtures::Bytes SolidTga(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  fixtures::Bytes file =
      fixtures::TgaHeader(2, 24, static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side));
  for (int i = 0; i < side * side; ++i) fixtures::Append(file, {b, g, r});
  return file;
}

// Two small levels that share one image: A draws "a" and "both", B draws "both", "c" and "glow",
// a texture without an image whose shader's stage is "glowimage" (drawn with the shader images on).
class ReopenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("textures/t/a.tga", SolidTga(16, 220, 30, 30));
    dir.Write("textures/t/both.tga", SolidTga(16, 30, 220, 30));
    dir.Write("textures/t/c.tga", SolidTga(16, 30, 30, 220));
    dir.Write("textures/t/glowimage.tga", SolidTga(16, 240, 240, 20));
    dir.Write("textures/t/kept.tga", SolidTga(8, 9, 9, 9));
    const std::string script = "textures/t/glow\n{\n  {\n    map textures/t/glowimage.tga\n  }\n}\n";
    dir.Write("scripts/t.shader", fixtures::Bytes(script.begin(), script.end()));
    a = dir.Write("maps/a.bsp", bspfile::Write(Level({"textures/t/a", "textures/t/both"})));
    b = dir.Write("maps/b.bsp",
                  bspfile::Write(Level({"textures/t/both", "textures/t/c", "textures/t/glow"})));
  }

  // One floor quad per texture side by side ahead of the player start, which looks along +y.
  static bspfile::Level Level(const std::vector<std::string>& textures) {
    bspfile::Level level = levelfixtures::SmallLevel();
    level.faces.clear();
    level.textures.clear();
    for (std::size_t k = 0; k < textures.size(); ++k) {
      level.textures.push_back({textures[k]});
      levelfixtures::AddQuad(level, -150 + 100.0f * static_cast<float>(k), 150, 96, 0, static_cast<int>(k));
    }
    level.models[0].faceCount = static_cast<std::int32_t>(level.faces.size());
    level.models[0].mins = {-150, 150, -8};
    level.models[0].maxs = {150, 250, 8};
    return level;
  }

  TempDir dir;
  std::string a, b;
};

// A, then B, then A again in one program: the shared image keeps its texture, A's own image goes
// when B opens, an image kept for the run stays; every open draws as a first open does, gives back
// the buffers it decoded into, and the textures alive come back to the same count.
TEST_F(ReopenFixture, SharedImagesStayTheRestGo) {
  std::vector<std::uint8_t> freshA, freshB;
  {
    TProgram fresh(dir.Path());
    ASSERT_TRUE(fresh.Ready());
    ASSERT_TRUE(OpenLevel(b));
    freshB = fresh.Pictures(1);
  }
  TProgram program(dir.Path());
  ASSERT_TRUE(program.Ready());
  ASSERT_TRUE(OpenLevel(a));
  // The open gave its decode buffers back; the next opens decode into fresh ones.
  EXPECT_EQ(ReleaseImageBuffers(), 0u) << "the open kept its decode buffers";
  freshA = program.Pictures(1);
  ASSERT_GT(PixelsOf(freshA, 30, 220, 30), 100) << "the shared image is not in view";
  ASSERT_GT(PixelsOf(freshB, 240, 240, 20), 100) << "the shader's image is not drawn";
  const int texturesAfterA = LiveTextures();
  const std::map<std::string, GLuint> inA = LevelTextureNames();
  ASSERT_NE(inA.at("textures\\t\\a"), 0u);
  ASSERT_NE(inA.at("textures\\t\\both"), 0u);
  // As a mesh's image: kept for the run although no level names it.
  const GLuint kept = ShaderManager->LoadImageFile(dir.File("textures/t/kept.tga"), false, false,
                                                   TShaderManager::TImageLife::Run);
  ASSERT_NE(kept, 0u);

  ASSERT_TRUE(OpenLevel(b));
  EXPECT_EQ(ReleaseImageBuffers(), 0u) << "the open kept its decode buffers";
  const std::map<std::string, GLuint> inB = LevelTextureNames();
  EXPECT_EQ(inB.at("textures\\t\\both"), inA.at("textures\\t\\both")) << "the shared image was loaded again";
  EXPECT_TRUE(glIsTexture(inB.at("textures\\t\\both")));
  EXPECT_NE(inB.at("textures\\t\\c"), 0u);
  EXPECT_TRUE(glIsTexture(kept));
  EXPECT_FALSE(ShaderManager->HasImageFile(dir.File("textures/t/a.tga"), false, false))
      << "A's own image is still cached";
  EXPECT_TRUE(program.Pictures(1) == freshB) << "B after A draws otherwise than B alone";

  ASSERT_TRUE(OpenLevel(a));
  EXPECT_TRUE(program.Pictures(1) == freshA) << "A after B draws otherwise than A alone";
  EXPECT_EQ(LevelTextureNames().at("textures\\t\\both"), inA.at("textures\\t\\both"));
  EXPECT_EQ(LiveTextures(), texturesAfterA + 1);  // the image kept for the run
  EXPECT_TRUE(glIsTexture(kept));
}

// Keeping every image (as opens did before) leaves A's own image alive after B.
TEST_F(ReopenFixture, KeepingEveryImageLeavesThemAll) {
  TProgram program(dir.Path());
  ASSERT_TRUE(program.Ready());
  ASSERT_TRUE(OpenLevel(a));
  const GLuint own = LevelTextureNames().at("textures\\t\\a");
  ShaderManager->ReleaseUnusedImages = false;
  ASSERT_TRUE(OpenLevel(b));
  EXPECT_TRUE(glIsTexture(own));
  ShaderManager->ReleaseUnusedImages = true;
  ASSERT_TRUE(OpenLevel(b));
  EXPECT_FALSE(glIsTexture(own));
}

// Real levels with shaders, sky boxes and many shared images: oa_dm1, oa_thor, oa_dm1 again in one
// program draw as each does in a fresh program, and the textures alive do not grow.
TEST(ReopenRealLevels, DrawAsAFreshOpen) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the OpenArena corpus is not unpacked";
  const std::string dm1 = corpus + "/maps/oa_dm1.bsp", thor = corpus + "/maps/oa_thor.bsp";
  constexpr int kStarts = 2;
  std::vector<std::uint8_t> freshThor;
  {
    TProgram fresh(corpus);
    ASSERT_TRUE(fresh.Ready());
    ASSERT_TRUE(OpenLevel(thor));
    freshThor = fresh.Pictures(kStarts);
  }
  TProgram program(corpus);
  ASSERT_TRUE(program.Ready());
  ASSERT_TRUE(OpenLevel(dm1));
  const std::vector<std::uint8_t> freshDm1 = program.Pictures(kStarts);
  const int texturesAfterDm1 = LiveTextures();
  const std::map<std::string, GLuint> inDm1 = LevelTextureNames();

  ASSERT_TRUE(OpenLevel(thor));
  EXPECT_TRUE(program.Pictures(kStarts) == freshThor) << "oa_thor after oa_dm1 draws otherwise";
  // Images both levels use kept their textures.
  int shared = 0;
  for (const auto& [name, texture] : LevelTextureNames())
    if (const auto before = inDm1.find(name); before != inDm1.end() && texture != 0) {
      EXPECT_EQ(texture, before->second) << name;
      ++shared;
    }
  std::printf("oa_dm1 and oa_thor share %d level images\n", shared);

  ASSERT_TRUE(OpenLevel(dm1));
  EXPECT_TRUE(program.Pictures(kStarts) == freshDm1) << "oa_dm1 after oa_thor draws otherwise";
  EXPECT_EQ(LiveTextures(), texturesAfterDm1);
}

}  // namespace
