// The shader system over the real OpenArena content: every script splits, every shader parses,
// every level's shaders build, and the levels with a six-image sky get their sky images.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "materials/Kez_Shader_System.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace {

// The texture names of a level file (lump 1: 72-byte records, the name in the first 64 bytes).
std::vector<std::string> LevelTextureNames(const std::string &path) {
  std::vector<std::string> names;
  const auto header = platform::ReadFileRange(path, 0, 8 + 17 * 8);
  if (!header) return names;
  std::int32_t offset = 0, length = 0;
  std::memcpy(&offset, header->data() + 16, 4);
  std::memcpy(&length, header->data() + 20, 4);
  if (offset < 0 || length <= 0) return names;
  const auto lump = platform::ReadFileRange(path, offset, length);
  if (!lump) return names;
  for (std::size_t at = 0; at + 72 <= lump->size(); at += 72) {
    const char *name = reinterpret_cast<const char *>(lump->data() + at);
    names.emplace_back(name, strnlen(name, 64));
  }
  return names;
}

class ShaderCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    corpus_ = testsupport::CorpusDir();
    if (corpus_.empty()) GTEST_SKIP() << "OpenArena corpus not found";
  }
  std::string corpus_;
};

TEST_F(ShaderCorpus, EveryScriptSplitsAndEveryShaderParses) {
  platform::MessageCapture messages;
  TShaderManager m(corpus_);
  EXPECT_TRUE(messages.Messages().empty());
  EXPECT_GE(m.ScriptFiles.size(), 100u);
  EXPECT_GT(m.SourceCount, 2000);

  std::set<std::string> files;
  for (const TShaderSrc &s : m.Sources) files.insert(s.FileTitle);
  EXPECT_EQ(files.size(), m.ScriptFiles.size()) << "every script file gives shaders";

  int parseErrors = 0, skies = 0, skiesWithSixImages = 0;
  for (const TShaderSrc &src : m.Sources) {
    try {
      m.ParseShader(src.Name, src.Body);
    } catch (const EShaderParseError &e) {
      ++parseErrors;
      ADD_FAILURE() << src.Name << ": " << e.what();
    }
    const TShader &s = m.GetShader(m.Count() - 1);
    if (s.SkyMode != 2) continue;
    ++skies;
    int found = 0;
    for (const std::string &face : s.SkyBoxNames)
      for (const char *ext : {".jpg", ".tga"})
        if (platform::ResolveBelow(corpus_, face + ext)) {
          ++found;
          break;
        }
    if (found == 6) ++skiesWithSixImages;
  }
  EXPECT_EQ(m.Count(), m.SourceCount);
  EXPECT_EQ(parseErrors, 0);
  // Counted by hand in the unpacked content (later archives replace earlier copies of a script):
  // 22 skyparms name a box, 20 of them with all six images (desert and bubctf1 have none).
  EXPECT_EQ(skies, 22);
  EXPECT_EQ(skiesWithSixImages, 20);
}

TEST_F(ShaderCorpus, EveryLevelBuildsAndSixImageSkiesLoad) {
  std::string error;
  auto gl = platform::OffscreenGLContext::Create(16, 16, &error);
  if (!gl) FAIL() << "no GL context: " << error;
  platform::MessageCapture messages;  // broken images in the corpus are reported, not fatal

  TShaderManager m(corpus_);
  const std::vector<std::string> levels = platform::ListFiles(corpus_ + "/maps", "*.bsp");
  ASSERT_GE(levels.size(), 60u);
  int levelsWithSky = 0, shadersBuilt = 0;
  for (const std::string &level : levels) {
    SCOPED_TRACE(level);
    const std::vector<std::string> names = LevelTextureNames(corpus_ + "/maps/" + level);
    ASSERT_FALSE(names.empty());
    m.ClearRequiredShaders();
    for (const std::string &name : names) m.RequireShader(name);
    m.BuildRequiredShaders();
    shadersBuilt += m.Count();
    for (const TShaderError &e : m.Errors.Items)
      EXPECT_FALSE(e.Message.starts_with("Error Parsing Shader")) << e.ShaderName << ": " << e.Message;

    bool sky = false;
    for (const std::string &name : names) {
      const int index = m.IndexOfShader(SlashToBackslash(name));
      if (index < 0) continue;
      const TShader &s = m.GetShader(index);
      if (!s.IsSky || s.SkyMode != 2) continue;
      int loaded = 0;
      for (const std::string &face : s.SkyBoxNames) loaded += m.LoadShaderTexture(face, false, false) != 0;
      if (loaded == 6) sky = true;
    }
    levelsWithSky += sky;
  }
  EXPECT_GT(shadersBuilt, 1000);
  // Checked by hand against the unpacked content: 20 of the 72 levels have a six-image sky.
  EXPECT_EQ(levelsWithSky, 20);
}

}  // namespace
