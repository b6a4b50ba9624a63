// Debian's installed OpenArena archives, read in place through --base: every level loads by name
// from the pk3 files with the same counts as its unpacked copy and at least as many images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "LevelFixtures.h"
#include "LevelInspect.h"
#include "TestSupport.h"
#include "level/LevelContent.h"
#include "level/Q3BSP.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"
#include "platform/OffscreenGL.h"

namespace {

// Folder of the installed OpenArena archives; the tests mount it as the content folder.
const std::string kBaseOA = "/usr/share/games/openarena/baseoa";

// Only the presence of pak0.pk3 decides whether the archive tests run.
bool ArchivesInstalled() { return std::filesystem::exists(kBaseOA + "/pak0.pk3"); }

std::vector<std::string> CorpusLevels() {
  // Without the archives the list is empty, so the parameterized suite gets no instances (allowed
  // below) and the listing test skips.
  return ArchivesInstalled() ? testsupport::CorpusLevelFiles() : std::vector<std::string>{};
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  return testsupport::LevelTestName(info.param);
}

class ArchiveLevel : public ::testing::TestWithParam<std::string> {
 protected:
  // Unmounts the archives mounted by SetContentFolders so the next test starts with nothing
  // mounted.
  void TearDown() override { platform::UnmountContent(); }
};

TEST_P(ArchiveLevel, LoadsByNameAsItsUnpackedCopy) {
  // The unpacked copy, read without GL: its counts, and which of its textures have an image file.
  const std::string corpus = testsupport::CorpusDir();
  TLevelFile unpacked;
  std::string error;
  ASSERT_TRUE(ReadLevelFile(corpus + "/maps/" + GetParam(), unpacked, error)) << error;
  int unpackedImages = 0;
  // Counts textures that have a .jpg or .tga under the corpus; the break makes a texture with both
  // count once.
  for (const std::string& name : unpacked.StoredTextureNames)
    for (const char* extension : {".jpg", ".tga"})
      if (const auto p = platform::ResolveBelow(corpus, name + extension); p && platform::FileExists(*p)) {
        ++unpackedImages;
        break;
      }

  std::string glError;
  // InspectLevel runs with a live context, unlike ReadLevelFile above.
  const auto gl = platform::OffscreenGLContext::Create(16, 16, &glError);
  ASSERT_TRUE(gl) << glError;
  // The program's folder holds nothing: everything comes from the archives.
  const levelfixtures::TempDir program;
  std::vector<std::string> messages;
  ASSERT_TRUE(SetContentFolders(kBaseOA, "", error, messages)) << error;
  // Drops the extension, e.g. "dm4ish.bsp" gives "dm4ish"; with no dot rfind gives npos and the
  // whole name stays.
  const std::string name = GetParam().substr(0, GetParam().rfind('.'));
  const std::string file = FindLevel(program.Path(), name);
  ASSERT_FALSE(file.empty()) << name;
  // A non-empty archive shows the level was found inside a pk3, not on disk.
  EXPECT_NE(platform::ArchiveOf(file), "") << file;
  kezinspect::LevelSummary packed;
  ASSERT_TRUE(kezinspect::InspectLevel(file, program.Path(), packed))
      << (packed.messages.empty() ? std::string("no message") : packed.messages[0]);
  const TQuake3BSP& u = unpacked.Record;
  EXPECT_EQ(packed.vertices, u.VertexCount);
  EXPECT_EQ(packed.faces, u.FaceCount);
  EXPECT_EQ(packed.meshVertices, u.MeshVertCount);
  EXPECT_EQ(packed.models, u.ModelCount);
  EXPECT_EQ(packed.textures, u.TextureCount);
  EXPECT_EQ(packed.entities, u.EntityCount);
  EXPECT_EQ(packed.spawnPoints, u.SpawnPointCount);
  // Only a lower bound is asked against the unpacked copy, plus at least one image.
  EXPECT_GE(packed.texturesWithImage, unpackedImages);
  EXPECT_GT(packed.texturesWithImage, 0);
}

INSTANTIATE_TEST_SUITE_P(OpenArena, ArchiveLevel, ::testing::ValuesIn(CorpusLevels()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ArchiveLevel);

TEST(Archives, ListTheLevelsOfTheUnpackedCorpus) {
  if (CorpusLevels().empty()) GTEST_SKIP() << "no OpenArena archives or corpus (scripts/setup-corpus.sh)";
  const levelfixtures::TempDir program;
  std::string error;
  std::vector<std::string> messages;
  ASSERT_TRUE(SetContentFolders(kBaseOA, "", error, messages)) << error;
  // messages.front() is streamed only when the expectation fails, that is when messages is not
  // empty.
  EXPECT_TRUE(messages.empty()) << messages.front();
  std::vector<std::string> listed, unpacked;
  for (const std::string& file : ListLevels(program.Path()))
    listed.push_back(Lower(platform::FileNameOf(file)));
  for (const std::string& name : CorpusLevels()) unpacked.push_back(Lower(name));
  std::sort(listed.begin(), listed.end());
  std::sort(unpacked.begin(), unpacked.end());
  EXPECT_EQ(listed, unpacked);
  // This plain test has no fixture TearDown, so it unmounts by itself.
  platform::UnmountContent();
}

}  // namespace
