// Tests of building the required shaders: parse order, lookups, errors, and image loading through
// the texture cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "materials/ContentFolder.h"
#include "materials/Kez_Shader_System.h"
#include "platform/OffscreenGL.h"

namespace {

using testsupport::ContentFolder;

// alpha is defined in both files, unused is never required, broken has a bad line, and nosource
// has no definition anywhere.
TEST(ShaderBuild, ParsesOnlyRequiredShadersInNameOrder) {
  ContentFolder content;
  content.Write("scripts/a.shader",
                "textures/lvl/Zeta\n{\nsort 5\n}\n"
                "textures/lvl/alpha\n{\nskyparms env/sky 512 -\n}\n"
                "textures/lvl/unused\n{\n}\n"
                "textures/lvl/broken\n{\nsort 6\ncull\nsort 7\n}\n");
  content.Write("scripts/b.shader", "textures/lvl/alpha\n{\nsort 9\n}\n");
  TShaderManager m(content.Root());
  m.RequireShader("textures/lvl/zeta");
  m.RequireShader("textures/lvl/alpha");
  m.RequireShader("textures/lvl/broken");
  m.RequireShader("textures/lvl/nosource");
  m.BuildRequiredShaders();

  // Four shaders are required, but nosource has no source, so three are built, sorted by name
  // regardless of case.
  ASSERT_EQ(m.Count(), 3);
  EXPECT_EQ(m.GetShader(0).Name, "textures\\lvl\\alpha");
  // The sort 9 from the second file's alpha is not used.
  EXPECT_EQ(m.GetShader(0).SkyMode, 2);  // from the first file
  EXPECT_EQ(m.GetShader(1).Name, "textures\\lvl\\broken");
  EXPECT_EQ(m.GetShader(1).Sort, 6);  // read up to the bad line
  EXPECT_EQ(m.GetShader(2).Name, "textures\\lvl\\Zeta");
  EXPECT_EQ(m.GetShader(2).Sort, 5);
  // Indices at or past Count throw.
  EXPECT_THROW(m.GetShader(3), std::out_of_range);

  // Lookup ignores case but not slash direction: only backslash names match.
  EXPECT_EQ(m.IndexOfShader("Textures\\Lvl\\ZETA"), 2);
  EXPECT_EQ(m.IndexOfShader("textures/lvl/zeta"), -1);
  EXPECT_EQ(m.IndexOfShader("textures\\lvl\\nosource"), -1);

  // The bad line is reported with the shader's name; the shaders without images report that too.
  bool parseErrorSeen = false;
  // The parse error carries broken's position in the sorted list, which is 1.
  for (const TShaderError &e : m.Errors.Items) {
    if (e.Message.starts_with("Error Parsing Shader: ")) {
      parseErrorSeen = true;
      EXPECT_EQ(e.ShaderName, "textures\\lvl\\broken");
      EXPECT_EQ(e.ShaderIndex, 1);
    }
  }
  EXPECT_TRUE(parseErrorSeen);
  // Errors.Count is kept equal to the number of items.
  EXPECT_EQ(m.Errors.Count, static_cast<int>(m.Errors.Items.size()));
}

// Texture loading needs a GL context.
class ShaderTextures : public ::testing::Test {
 protected:
  // Each test makes its own context, which lives until the fixture is destroyed.
  void SetUp() override {
    std::string error;
    gl_ = platform::OffscreenGLContext::Create(16, 16, &error);
    if (!gl_) FAIL() << "no GL context: " << error;
  }
  std::unique_ptr<platform::OffscreenGLContext> gl_;
  ContentFolder content;
};

TEST_F(ShaderTextures, ImageFoundByBaseNameAndCachedByPath) {
  content.WriteImage("textures/a.tga");
  TShaderManager m(content.Root());
  // The file is a.tga but is asked for as a.jpg, so the image is found by its base name whatever
  // the extension.
  const std::uint32_t first = m.LoadShaderTexture("textures/a.jpg", false, false);
  EXPECT_NE(first, 0u);
  // Upper case, backslashes and no extension still reach the same cached texture.
  EXPECT_EQ(m.LoadShaderTexture("TEXTURES\\A", false, false), first);
  // The cache key is the content root plus the lower-case, forward-slash path without an
  // extension.
  EXPECT_TRUE(m.TextureCache.Exists(content.Root() + "textures/a"));

  // A missing image, paths outside the root or absolute, and an empty name all give 0.
  EXPECT_EQ(m.LoadShaderTexture("textures/missing.tga", false, false), 0u);
  EXPECT_EQ(m.LoadShaderTexture("../outside/a.tga", false, false), 0u);
  EXPECT_EQ(m.LoadShaderTexture("/etc/passwd", false, false), 0u);
  EXPECT_EQ(m.LoadShaderTexture("", false, false), 0u);
}

TEST_F(ShaderTextures, BuildLoadsStagesAndReportsMissingImages) {
  content.WriteImage("textures/t/wall.tga");
  content.WriteImage("textures/t/diffuse.tga");
  content.Write("scripts/t.shader",
                "textures/t/plain\n{\n{\nmap textures/t/wall.tga\n}\n{\nmap "
                "$lightmap\nrgbgen identity\n}\n}\n"
                "textures/t/lightonly\n{\n{\nmap $lightmap\n}\n}\n"
                "textures/t/missing\n{\n{\nmap textures/t/nothere.tga\n}\n}\n"
                "textures/t/fallback\n{\ndiffusemap "
                "textures/t/diffuse.tga\n{\nmap textures/t/nothere.tga\n}\n}\n"
                "textures/t/material\n{\ndiffusemap textures/t/diffuse\n}\n"
                "textures/t/anim\n{\n{\nanimmap 5 textures/t/wall "
                "textures/t/wall textures/t/wall textures/t/wall "
                "textures/t/wall textures/t/wall textures/t/wall "
                "textures/t/wall textures/t/nothere\n}\n}\n");
  TShaderManager m(content.Root());
  for (const char *name : {"textures/t/plain", "textures/t/lightonly", "textures/t/missing",
                           "textures/t/fallback", "textures/t/material", "textures/t/anim"})
    m.RequireShader(name);
  m.BuildRequiredShaders();
  ASSERT_EQ(m.Count(), 6);

  // Stage 0 maps the wall image. Stage 1 uses $lightmap, so it has a built-in image and no
  // texture, and rgbgen identity leaves its colour white.
  const TShader &plain = m.GetShader(m.IndexOfShader("textures\\t\\plain"));
  const std::uint32_t wall = plain.Stages[0].TextureIds[0];
  EXPECT_NE(wall, 0u);
  EXPECT_TRUE(plain.Stages[0].HasTexture);
  EXPECT_EQ(plain.Stages[0].Color, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_TRUE(plain.Stages[1].UsesBuiltinImage);
  EXPECT_FALSE(plain.Stages[1].HasTexture);
  EXPECT_EQ(plain.Stages[1].Color, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));

  const TShader &fallback = m.GetShader(m.IndexOfShader("textures\\t\\fallback"));
  // The stage's own image is missing, so it takes the diffuse map's texture, and no error is
  // listed for this shader.
  EXPECT_NE(fallback.DiffuseMapTexture, 0u);
  EXPECT_EQ(fallback.Stages[0].TextureIds[0], fallback.DiffuseMapTexture);

  const TShader &material = m.GetShader(m.IndexOfShader("textures\\t\\material"));
  // A shader with only a diffusemap gets a single stage built from it, with backslashes and no
  // extension in the name.
  ASSERT_EQ(material.StageCount, 1);
  EXPECT_EQ(material.Stages[0].Textures, std::vector<std::string>{"textures\\t\\diffuse"});
  EXPECT_EQ(material.Stages[0].TextureIds[0], material.DiffuseMapTexture);

  // Nine frames: eight slots filled from the cache, the ninth frame gets none.
  const TShader &anim = m.GetShader(m.IndexOfShader("textures\\t\\anim"));
  // All nine frames are counted even though the last image does not exist, and that missing frame
  // adds no error.
  EXPECT_EQ(anim.Stages[0].FrameCount, 9);
  for (std::uint32_t id : anim.Stages[0].TextureIds) EXPECT_EQ(id, wall);

  struct Expected {
    const char *shader;
    int stage;
    const char *message;
  };
  // The errors follow the name-sorted shader order. For missing, the load error (stage 1) comes
  // before the shader-wide No Textures Loaded (stage 0).
  const std::vector<Expected> expected{
      {"textures\\t\\lightonly", 0, "Error No Textures Loaded"},
      {"textures\\t\\missing", 1, "Error Loading Texture: textures\\t\\nothere.tga"},
      {"textures\\t\\missing", 0, "Error No Textures Loaded"},
  };
  ASSERT_EQ(m.Errors.Count, static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.Errors.Items[i].ShaderName, expected[i].shader);
    EXPECT_EQ(m.Errors.Items[i].Stage, expected[i].stage);
    EXPECT_EQ(m.Errors.Items[i].Message, expected[i].message);
    // Each error's ShaderIndex is its shader's position in the built list.
    EXPECT_EQ(m.Errors.Items[i].ShaderIndex, m.IndexOfShader(expected[i].shader));
  }

  // Each build starts a new collection and error list. The cache is keyed by the file found, so an
  // image removed since is missed; once it is back, the cached texture is reused, not loaded again.
  content.Remove("textures/t/wall.tga");
  m.ClearRequiredShaders();
  m.RequireShader("textures/t/plain");
  m.BuildRequiredShaders();
  // Only plain is built now, so its earlier index is gone.
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(m.Errors.Count,
            2);  // the image is gone: its existence check fails, nothing loads
  content.WriteImage("textures/t/wall.tga");
  // Rebuilding the same required list clears the old errors.
  m.BuildRequiredShaders();
  EXPECT_EQ(m.Errors.Count, 0);
  // The texture id from the first build comes back, so the image was not loaded again.
  EXPECT_EQ(m.GetShader(0).Stages[0].TextureIds[0], wall);
}

}  // namespace
