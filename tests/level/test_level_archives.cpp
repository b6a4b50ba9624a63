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
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"
#include "platform/OffscreenGL.h"

namespace {

const std::string kBaseOA = "/usr/share/games/openarena/baseoa";

bool ArchivesInstalled() { return std::filesystem::exists(kBaseOA + "/pak0.pk3"); }

std::vector<std::string> CorpusLevels() {
  return ArchivesInstalled() ? testsupport::CorpusLevelFiles() : std::vector<std::string>{};
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  return testsupport::LevelTestName(info.param);
}

class ArchiveLevel : public ::testing::TestWithParam<std::string> {
 protected:
  void TearDown() override { platform::UnmountContent(); }
};

TEST_P(ArchiveLevel, LoadsByNameAsItsUnpackedCopy) {
  std::string glError;
  const auto gl = platform::OffscreenGLContext::Create(16, 16, &glError);
  ASSERT_TRUE(gl) << glError;
  const std::string corpus = testsupport::CorpusDir();
  kezinspect::LevelSummary unpacked;
  ASSERT_TRUE(kezinspect::InspectLevel(corpus + "/maps/" + GetParam(), corpus, unpacked));
  platform::UnmountContent();

  // The program's folder holds nothing: everything comes from the archives.
  const levelfixtures::TempDir program;
  std::string error;
  std::vector<std::string> messages;
  ASSERT_TRUE(SetContentFolders(kBaseOA, "", error, messages)) << error;
  const std::string name = GetParam().substr(0, GetParam().rfind('.'));
  const std::string file = FindLevel(program.Path(), name);
  ASSERT_FALSE(file.empty()) << name;
  EXPECT_NE(platform::ArchiveOf(file), "") << file;
  kezinspect::LevelSummary packed;
  ASSERT_TRUE(kezinspect::InspectLevel(file, program.Path(), packed))
      << (packed.messages.empty() ? std::string("no message") : packed.messages[0]);
  EXPECT_EQ(packed.vertices, unpacked.vertices);
  EXPECT_EQ(packed.faces, unpacked.faces);
  EXPECT_EQ(packed.meshVertices, unpacked.meshVertices);
  EXPECT_EQ(packed.models, unpacked.models);
  EXPECT_EQ(packed.textures, unpacked.textures);
  EXPECT_EQ(packed.entities, unpacked.entities);
  EXPECT_EQ(packed.spawnPoints, unpacked.spawnPoints);
  EXPECT_EQ(packed.textureNames, unpacked.textureNames);
  EXPECT_GE(packed.texturesWithImage, unpacked.texturesWithImage);
  EXPECT_EQ(packed.skyTextureIndex, unpacked.skyTextureIndex);
}

INSTANTIATE_TEST_SUITE_P(OpenArena, ArchiveLevel, ::testing::ValuesIn(CorpusLevels()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ArchiveLevel);

TEST(Archives, ListTheLevelsOfTheUnpackedCorpus) {
  if (CorpusLevels().empty()) GTEST_SKIP() << "no OpenArena archives or corpus (scripts/setup-corpus.sh)";
  const levelfixtures::TempDir program;
  std::string error;
  std::vector<std::string> messages;
  ASSERT_TRUE(SetContentFolders(kBaseOA, "", error, messages)) << error;
  EXPECT_TRUE(messages.empty()) << messages.front();
  std::vector<std::string> listed, unpacked;
  for (const std::string& file : ListLevels(program.Path())) listed.push_back(Lower(platform::FileNameOf(file)));
  for (const std::string& name : CorpusLevels()) unpacked.push_back(Lower(name));
  std::sort(listed.begin(), listed.end());
  std::sort(unpacked.begin(), unpacked.end());
  EXPECT_EQ(listed, unpacked);
  platform::UnmountContent();
}

}  // namespace
