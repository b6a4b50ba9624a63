// File-system layer: separators, case folding and names that would escape their folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/FileSystem.h"

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps each test process in its own folder, and TearDown removes the whole
    // tree.
    root = fs::temp_directory_path() / ("kezfs_" + std::to_string(::getpid()));
    fs::create_directories(root / "Textures" / "Sub");
    // The range checks below rely on these eight bytes.
    std::ofstream(root / "Textures" / "Sub" / "Stone.JPG") << "abcdefgh";
    std::ofstream(root / "Textures" / "b.tga") << "x";
    std::ofstream(root / "Textures" / "A.tga") << "y";
    // The *.TGA mask must leave this file out.
    std::ofstream(root / "Textures" / "readme.txt") << "z";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(FileSystemTest, ResolvesEitherSeparatorAndAnyCase) {
  const std::string r = root.string();
  // A doubled slash, backslashes and any letter case all resolve to the spelling on disk.
  for (const char* name : {"Textures/Sub/Stone.JPG", "textures\\sub\\stone.jpg", "TEXTURES/SUB//STONE.jpg"}) {
    auto p = platform::ResolveBelow(r, name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(*p, r + "/Textures/Sub/Stone.JPG") << name;
  }
  EXPECT_TRUE(platform::FileExists(r + "\\textures\\sub\\STONE.jpg"));
  EXPECT_FALSE(platform::FileExists(r + "/textures/sub/missing.jpg"));
  // An existing folder does not count as a file.
  EXPECT_FALSE(platform::FileExists(r + "/textures"));
  EXPECT_TRUE(platform::DirectoryExists(r + "/TEXTURES"));
}

TEST_F(FileSystemTest, RefusesNamesThatLeaveTheirFolder) {
  const std::string r = (root / "Textures").string();
  // Each name either climbs above r, is absolute (a leading slash, backslash or drive), or is
  // empty; the second one ends back inside r but still passes above it on the way.
  for (const char* name :
       {"../Textures/b.tga", "Sub\\..\\..\\Textures\\b.tga", "/etc/passwd", "\\etc\\passwd", "C:\\x", ""})
    EXPECT_FALSE(platform::ResolveBelow(r, name)) << name;
  // Two dots inside a name are not a parent step.
  EXPECT_TRUE(platform::IsSafeRelativeName("a..b/c.tga"));
}

TEST_F(FileSystemTest, ReadsWholeFilesAndOnlyRangesInsideThem) {
  const std::string p = (root / "textures/sub/stone.jpg").string();
  auto all = platform::ReadWholeFile(p);
  ASSERT_TRUE(all);
  EXPECT_EQ(std::string(all->begin(), all->end()), "abcdefgh");
  auto mid = platform::ReadFileRange(p, 2, 3);
  ASSERT_TRUE(mid);
  EXPECT_EQ(std::string(mid->begin(), mid->end()), "cde");
  // Offset 8 equals the size, so an empty read there is accepted; 6 + 3 = 9 runs past the end.
  EXPECT_TRUE(platform::ReadFileRange(p, 8, 0));
  EXPECT_FALSE(platform::ReadFileRange(p, 6, 3));
  // ~0 + 2 wraps round to 1, so the bounds check cannot rest on a plain sum.
  EXPECT_FALSE(platform::ReadFileRange(p, ~0ull, 2));
  EXPECT_FALSE(platform::ReadWholeFile(p + ".missing"));
}

TEST_F(FileSystemTest, ListsFilesByMaskInCaseInsensitiveOrder) {
  auto names = platform::ListFiles((root / "textures").string(), "*.TGA");
  EXPECT_EQ(names, (std::vector<std::string>{"A.tga", "b.tga"}));
  EXPECT_TRUE(platform::ListFiles((root / "nowhere").string(), "*").empty());
  EXPECT_TRUE(platform::MatchesMask("sky_01.Shader", "*.shader"));
  // The mask must match the whole name, so a trailing ".bak" fails.
  EXPECT_FALSE(platform::MatchesMask("sky.shader.bak", "*.shader"));
}
