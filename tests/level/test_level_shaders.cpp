// The level loader with the shader system: every texture name gets its shader, and a sky shader
// with six images gives the level its sky box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlobalUnits/Kez_Global.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "level/Kez_SkyBox.h"
#include "level/LevelFixtures.h"
#include "level/Q3BSP.h"
#include "materials/ContentFolder.h"
#include "materials/ImageFixtures.h"
#include "materials/Kez_Shader_System.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace {

using testsupport::ContentFolder;

// A GL context, a content folder, and the long-lived objects start-up creates.
class LevelShaders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    gl_ = platform::OffscreenGLContext::Create(16, 16, &error);
    if (!gl_) FAIL() << "no GL context: " << error;
    ShutdownEngine();
    SkyBox = std::make_unique<TSkyBox>();
  }
  void TearDown() override { ShutdownEngine(); }

  // Starts the manager over root, as start-up does.
  void StartShaders(const std::string& root) {
    BaseDir = root;
    ShaderManager = std::make_unique<TShaderManager>(root + "\\");
  }

  // Writes a small level naming these textures and loads it.
  bool LoadFixture(const std::vector<std::string>& textures) {
    bspfile::Level level = levelfixtures::SmallLevel();
    level.textures.clear();
    for (const std::string& t : textures) level.textures.push_back({t});
    const std::vector<std::uint8_t> bytes = bspfile::Write(level);
    content.Write("maps/fixture.bsp", std::string(bytes.begin(), bytes.end()));
    return LoadLevel(Level, content.Root() + "maps/fixture.bsp");
  }

  ContentFolder content;
  std::unique_ptr<platform::OffscreenGLContext> gl_;
};

TEST_F(LevelShaders, SkyShaderWithSixImagesSetsUpTheSkyBox) {
  content.Write("scripts/sky.shader",
                "textures/t/moon\n{\nskyparms env/moon 512 -\n}\n"
                "textures/t/nobox\n{\nskyparms env/none 512 -\n}\n"
                "textures/t/full\n{\nskyparms full 512 -\n}\n");
  for (const char* face : {"rt", "lf", "ft", "bk", "up", "dn"})
    content.WriteImage(std::string("env/moon_") + face + ".tga");
  StartShaders(content.Root().substr(0, content.Root().size() - 1));

  // Sky shaders without box images, or whose images are missing, give no sky box.
  ASSERT_TRUE(LoadFixture({"textures/T/NoBox", "textures/t/full", "textures/base/floor"}));
  EXPECT_EQ(SkyTextureIndex, -1);
  EXPECT_FALSE(SkyBox->Enabled);
  EXPECT_GE(Level.LevelTextures[0].ShaderIndex, 0);
  EXPECT_GE(Level.LevelTextures[1].ShaderIndex, 0);
  EXPECT_EQ(Level.LevelTextures[2].ShaderIndex, -1);

  ASSERT_TRUE(LoadFixture({"textures/base/floor", "textures/t/moon"}));
  EXPECT_EQ(SkyTextureIndex, 1);
  ASSERT_EQ(ShaderManager->Count(), 1);  // nothing of the first level is still required
  const TShader& sky = ShaderManager->GetShader(Level.LevelTextures[1].ShaderIndex);
  EXPECT_EQ(sky.Name, "textures\\t\\moon");
  EXPECT_TRUE(SkyBox->Enabled);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NE(SkyBox->FaceTextures[i], 0u);
    EXPECT_EQ(SkyBox->FaceTextures[i], sky.SkyBoxTextures.at(i));
  }
}

// One GL texture per image file and filters: a level texture that is also a shader stage shares it,
// other filters or another file of the same base name (the level prefers .jpg, a shader .tga) do not.
TEST_F(LevelShaders, LevelTexturesAndShaderStagesShareAnImageOnlyWhenItIsTheSameUpload) {
  content.Write("scripts/t.shader",
                "textures/t/lit\n{\n{\nmap textures/base/floor.tga\n}\n}\n"
                "textures/t/crisp\n{\nnomipmap\n{\nmap textures/base/wall.tga\n}\n}\n"
                "textures/t/both\n{\n{\nmap textures/base/both\n}\n}\n");
  content.WriteImage("textures/base/floor.tga");
  content.WriteImage("textures/base/wall.tga");
  content.WriteImage("textures/base/both.tga");
  const fixtures::Bytes jpeg = fixtures::Jpeg(2, 2, 3, fixtures::Bytes(2 * 2 * 3, 0x40));
  content.Write("textures/base/both.jpg", std::string(jpeg.begin(), jpeg.end()));
  StartShaders(content.Root().substr(0, content.Root().size() - 1));
  const std::vector<std::string> names = {"textures/base/floor", "textures/base/wall", "textures/base/both",
                                          "textures/t/lit",      "textures/t/crisp",   "textures/t/both"};
  ASSERT_TRUE(LoadFixture(names));
  const auto stageTexture = [](const char* shader) {
    const int index = ShaderManager->IndexOfShader(shader);
    return index < 0 ? 0u : ShaderManager->GetShader(index).Stages.at(0).TextureIds[0];
  };
  const std::uint32_t floor = Level.LevelTextures[0].Id, wall = Level.LevelTextures[1].Id,
                      both = Level.LevelTextures[2].Id;
  ASSERT_NE(floor, 0u);
  ASSERT_NE(wall, 0u);
  ASSERT_NE(both, 0u);
  EXPECT_EQ(stageTexture("textures\\t\\lit"), floor);
  EXPECT_NE(stageTexture("textures\\t\\crisp"), 0u);
  EXPECT_NE(stageTexture("textures\\t\\crisp"), wall) << "a stage without mipmaps is its own upload";
  EXPECT_NE(stageTexture("textures\\t\\both"), 0u);
  EXPECT_NE(stageTexture("textures\\t\\both"), both) << "the level's both.jpg, the shader's both.tga";

  // Opened again, the level finds its images already uploaded.
  ASSERT_TRUE(LoadFixture(names));
  EXPECT_EQ(Level.LevelTextures[0].Id, floor);
  EXPECT_EQ(Level.LevelTextures[2].Id, both);
  EXPECT_EQ(stageTexture("textures\\t\\lit"), floor);
}

TEST_F(LevelShaders, RealLevelsGetTheirSky) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "OpenArena corpus not found";
  platform::MessageCapture messages;
  StartShaders(corpus);

  ASSERT_TRUE(LoadLevel(Level, corpus + "/maps/aggressor.bsp"));  // "skyparms full": no box
  EXPECT_EQ(SkyTextureIndex, -1);

  ASSERT_TRUE(LoadLevel(Level, corpus + "/maps/q3dm6ish.bsp"));  // env/moon1/moon1_*.jpg
  ASSERT_NE(SkyTextureIndex, -1);
  EXPECT_EQ(Level.LevelTextures[SkyTextureIndex].Name, "textures\\skies\\xtoxicsky_q3ctf3");
  EXPECT_TRUE(SkyBox->Enabled);
  for (std::uint32_t face : SkyBox->FaceTextures) EXPECT_NE(face, 0u);
}

}  // namespace
