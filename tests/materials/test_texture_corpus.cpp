// Real images load: the OpenArena content's JPEG and TGA files and the project's generated content.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "TestSupport.h"
#include "materials/Textures.h"

using namespace fixtures;

namespace {

class TextureCorpus : public GLTest {};

std::string LowerExtension(const std::filesystem::path& p) {
  std::string e = p.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e;
}

// Level 0 only (no mipmaps): the decoders and the upload are what is under test here, and the
// mipmap chain would only multiply the run time.
TEST_F(TextureCorpus, EveryJpegAndTgaLoads) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "OpenArena content not installed (scripts/setup-corpus.sh)";
  std::vector<std::string> images;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string e = LowerExtension(entry.path());
    if (e == ".jpg" || e == ".tga") images.push_back(entry.path().string());
  }
  std::sort(images.begin(), images.end());
  int jpegs = 0, tgas = 0;
  std::vector<std::string> failed;
  for (const std::string& path : images) {
    GLuint texture = 0;
    const bool ok = LoadTexture(path, texture, false, true);
    GLint width = 0;
    if (ok) {
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
      glDeleteTextures(1, &texture);
    }
    if (!ok || texture == 0 || width <= 0) failed.push_back(path);
    (LowerExtension(path) == ".jpg" ? jpegs : tgas)++;
  }
  RecordProperty("jpegs", jpegs);
  RecordProperty("tgas", tgas);
  std::printf("loaded %d .jpg and %d .tga images\n", jpegs, tgas);
  EXPECT_GT(jpegs, 1000);
  EXPECT_GT(tgas, 1000);
  EXPECT_TRUE(failed.empty()) << failed.size() << " failed, first: " << failed.front();
  EXPECT_TRUE(messages.Messages().empty()) << messages.Messages().front().text;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The generated content folder beside the program, with the default flags the level, mesh and
// logo loads use; the logo by the path the physics world builds for it.
TEST_F(TextureCorpus, GeneratedContentImagesAndTheLogoLoad) {
  const std::string bin = testsupport::BinDir();
  if (!std::filesystem::is_directory(bin + "/textures"))
    GTEST_SKIP() << "content not generated (target kezcontent)";
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bin + "/textures")) {
    const std::string e = LowerExtension(entry.path());
    if (e != ".jpg" && e != ".tga" && e != ".bmp" && e != ".dds") continue;
    SCOPED_TRACE(entry.path().string());
    GLuint texture = kUntouched;
    EXPECT_TRUE(LoadTexture(entry.path().string(), texture, false, false));
    Keep(texture);
    ++count;
  }
  EXPECT_GT(count, 0);
  GLuint logo = 0;
  ASSERT_TRUE(LoadTexture(bin + "\\textures\\newtonstrip.jpg", logo, false, false));
  const Level level = ReadLevel(Keep(logo), 0);
  EXPECT_GT(level.width, level.height) << "a strip";
  EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace
