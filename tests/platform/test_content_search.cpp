// The content search path: the program's folder, then game folders with their pk3 archives,
// *.pk3dir folders and loose files, in the order Quake 3 engines give them; and archives that lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BspWriter.h"
#include "ZipFixture.h"
#include "level/LevelContent.h"
#include "level/LevelFixtures.h"
#include "level/Q3BSP.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;
using zipfixture::Entry;

namespace {

// Each test works in a fresh temporary root named after the process id and the test, so runs and
// tests do not share files. The program folder under it is the first place every search looks.
class ContentSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kezcontent_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root);
  }
  void TearDown() override {
    // Unmounting first means no archive mounted by this test is still searched by the next one.
    platform::UnmountContent();
    fs::remove_all(root);
  }

  // Creates any missing parent folders and returns the full path, so a test can lay out a tree in
  // one call per file.
  std::string Write(const std::string& relative, const std::string& data) const {
    const fs::path p = root / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
    return p.string();
  }
  std::string WriteZip(const std::string& relative, const std::vector<Entry>& entries) const {
    const std::vector<std::uint8_t> bytes = zipfixture::Zip(entries);
    return Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  // What a name finds, read back; "" when nothing.
  std::string Found(const std::string& name) const {
    // Found returns "" when nothing matches, and "(unreadable)" when a match exists but cannot be
    // read, so the two failures stay apart in the expectations.
    const auto found = platform::FindContent((root / "program").string(), name);
    if (!found) return "";
    const auto bytes = platform::ReadWholeFile(*found);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(unreadable)";
  }
  std::string Path(const std::string& relative) const { return (root / relative).string(); }

  fs::path root;
};

// In the layout, x.jpg is in pak0.pk3, pak05.pk3dir and pak1.pk3, and the expected winner is pak1,
// the last of the three by name. The mod's m.jpg beats base's pak0, and the loose y.jpg beats
// pak1.
TEST_F(ContentSearchTest, FirstSourceWinsInQuake3Order) {
  Write("program/textures/prog.jpg", "program");
  Write("program/textures/both.jpg", "program");
  WriteZip("base/pak0.pk3", {{"textures/both.jpg", "pak0"},
                             {"textures/x.jpg", "pak0", true},
                             {"Textures/Mixed.JPG", "case"},
                             {"textures/m.jpg", "base"}});
  Write("base/pak05.pk3dir/textures/dir.jpg", "pk3dir");
  Write("base/pak05.pk3dir/textures/x.jpg", "pk3dir");
  WriteZip("base/pak1.pk3", {{"textures/x.jpg", "pak1", true}, {"textures/y.jpg", "pak1"}});
  Write("base/textures/y.jpg", "loose");
  WriteZip("mod/pak0.pk3", {{"textures/m.jpg", "mod"}});
  Write("outside.txt", "outside");

  std::string error;
  std::vector<std::string> messages;
  // The mod is given by folder name; its pak0.pk3 sits next to base under the same root.
  ASSERT_TRUE(SetContentFolders(Path("base"), "mod", error, messages)) << error;
  // Nothing here is damaged, so no messages are expected. The streamed front() is evaluated only
  // when the expectation fails, and then the vector is not empty.
  EXPECT_TRUE(messages.empty()) << messages.front();

  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"textures/prog.jpg", "program"},  // the program's folder alone, as before
      {"textures/both.jpg", "program"},  // the program's folder comes first
      {"textures/x.jpg", "pak1"},        // a later archive overrides an earlier one and a pk3dir
      {"TEXTURES\\X.JPG", "pak1"},       // any case, either separator
      {"textures/mixed.jpg", "case"},
      {"textures/dir.jpg", "pk3dir"},
      {"textures/y.jpg", "loose"},  // a folder's loose files override its archives
      {"textures/m.jpg", "mod"},    // the mod folder overrides its base
      {"textures/none.jpg", ""},
      {"../outside.txt", ""},
      {"textures/../../outside.txt", ""},
      {"/etc/passwd", ""},
      {"C:/outside.txt", ""},
  };
  // The last four names try to leave the search roots by going up, by an absolute path or by a
  // drive letter, and must find nothing, even though outside.txt exists at the root.
  for (const auto& c : cases) EXPECT_EQ(Found(c.name), c.want) << c.name;

  // Names found in an archive read only while it is mounted.
  const auto inArchive = platform::FindContent(Path("program"), "textures/x.jpg");
  ASSERT_TRUE(inArchive);
  EXPECT_EQ(platform::ArchiveOf(*inArchive), Path("base/pak1.pk3"));
  EXPECT_EQ(platform::FileSize(*inArchive), 4u);
  EXPECT_EQ(platform::ReadFileRange(*inArchive, 1, 3), platform::Bytes({'a', 'k', '1'}));
  EXPECT_FALSE(platform::ReadFileRange(*inArchive, 2, 3));
  // After unmounting, the found archive path no longer exists, while the program's own folder is
  // still searched.
  platform::UnmountContent();
  EXPECT_FALSE(platform::FileExists(*inArchive));
  EXPECT_EQ(Found("textures/x.jpg"), "");
  EXPECT_EQ(Found("textures/prog.jpg"), "program");
}

// Listing merges all sources by file name, ignoring case. Program's own.shader hides pak0's
// OWN.shader, pak1's a.shader hides pak0's, x.txt fails the pattern, and sub/c.shader in a
// subfolder is not listed. The expected result is in name order.
TEST_F(ContentSearchTest, ListsEachFileNameOnceFromItsFirstSource) {
  Write("program/scripts/own.shader", "own");
  WriteZip("base/pak0.pk3",
           {{"scripts/a.shader", "a0"}, {"scripts/OWN.shader", "archive"}, {"scripts/x.txt", ""}});
  WriteZip("base/pak1.pk3",
           {{"scripts/a.shader", "a1"}, {"scripts/b.shader", "b1"}, {"scripts/sub/c.shader", ""}});
  std::string error;
  std::vector<std::string> messages;
  ASSERT_TRUE(SetContentFolders(Path("base"), "", error, messages)) << error;
  std::vector<std::string> names, contents;
  for (const std::string& file : platform::ListContent(Path("program"), "scripts", "*.shader")) {
    names.push_back(platform::FileNameOf(file));
    const auto bytes = platform::ReadWholeFile(file);
    contents.push_back(bytes ? std::string(bytes->begin(), bytes->end()) : "?");
  }
  // Names come back as each winning source spells them, lower case here.
  EXPECT_EQ(names, (std::vector<std::string>{"a.shader", "b.shader", "own.shader"}));
  EXPECT_EQ(contents, (std::vector<std::string>{"a1", "b1", "own"}));
}

// The same built level sits deflated inside an archive and loose in the same game folder, to check
// both ways a level can be found.
TEST_F(ContentSearchTest, LevelsAreFoundByNameInsideArchives) {
  const std::vector<std::uint8_t> bsp = bspfile::Write(levelfixtures::SmallLevel());
  WriteZip("baseq3/maps.pk3", {{"maps/Arena.bsp", std::string(bsp.begin(), bsp.end()), true}});
  Write("baseq3/maps/loose.bsp", std::string(bsp.begin(), bsp.end()));

  std::string error;
  std::vector<std::string> messages;
  ASSERT_TRUE(SetContentFolders(Path("baseq3"), "", error, messages)) << error;
  const std::string program = Path("program");
  for (const char* name :
       {"arena", "Arena", "maps/arena.bsp", "MAPS\\ARENA.BSP", "maps/arena", "arena.bsp"}) {
    // A bare name, a maps/ prefix, a .bsp suffix, any case and a backslash all resolve to one
    // member. The result joins the archive path and the member name as the archive spells it.
    const std::string file = FindLevel(program, name);
    EXPECT_EQ(file, Path("baseq3/maps.pk3") + "/maps/Arena.bsp") << name;
  }
  EXPECT_EQ(FindLevel(program, "loose"), Path("baseq3/maps/loose.bsp"));
  EXPECT_EQ(FindLevel(program, "missing"), "");
  // A name that climbs out of the maps folder is refused even though the loose level it points at
  // exists.
  EXPECT_EQ(FindLevel(program, "../baseq3/maps/loose"), "");

  // The level reads from the archive, and its game folder is the archive's folder.
  const std::string file = FindLevel(program, "arena");
  TLevelFile read;
  ASSERT_TRUE(ReadLevelFile(file, read, error)) << error;
  // The game folder is the folder holding the archive, or, for a loose level, the folder above
  // maps. A level outside any maps folder has none.
  EXPECT_EQ(platform::GameFolderOfLevel(file), Path("baseq3"));
  EXPECT_EQ(platform::GameFolderOfLevel(Path("baseq3/maps/loose.bsp")), Path("baseq3"));
  EXPECT_EQ(platform::GameFolderOfLevel(Path("elsewhere/loose.bsp")), "");

  // Levels inside an archive are named without their maps/ folder.
  auto levels = platform::LevelsInArchive(Path("baseq3/maps.pk3"), error);
  ASSERT_TRUE(levels) << error;
  EXPECT_EQ(*levels, std::vector<std::string>{"Arena.bsp"});
  std::vector<std::string> listed;
  for (const std::string& f : ListLevels(program)) listed.push_back(platform::FileNameOf(f));
  EXPECT_EQ(listed, (std::vector<std::string>{"Arena.bsp", "loose.bsp"}));
}

// Each archive tests one kind of damage, and each must cost only its own entries or itself.
// Mounting still succeeds and reports through messages.
TEST_F(ContentSearchTest, HostileArchivesAreSkippedWithAMessage) {
  // 64 KiB of zeros deflate to very little, while the header claims 0xF0000000 bytes. liar.jpg
  // claims 50 MiB for five bytes of data.
  const std::string zeros(64 << 10, '\0');
  WriteZip("base/a-escape.pk3", {{"../escaped.txt", "escaped"},
                                 {"C:/drive.txt", "drive"},
                                 {"textures//twice.jpg", "empty folder name"},
                                 {"textures/ok.jpg", "ok"}});
  // An absolute name leaves the library no root to list: the whole archive is skipped.
  WriteZip("base/a-absolute.pk3", {{"/absolute.txt", "absolute"}, {"textures/lost.jpg", "lost"}});
  // A declared size far beyond what an archive entry may unpack to, and one the data does not fill.
  WriteZip("base/b-bomb.pk3", {{"textures/bomb.jpg", zeros, true, 0xF0000000u},
                               {"textures/liar.jpg", "short", true, 50u << 20}});
  WriteZip("base/c-dupes.pk3", {{"textures/d.jpg", "first"}, {"textures/D.JPG", "second"}});
  // The end record is 22 bytes long, so cutting 10 bytes leaves it incomplete.
  std::vector<std::uint8_t> damaged = zipfixture::Zip({{"textures/gone.jpg", "gone"}});
  damaged.resize(damaged.size() - 10);  // the end of the central directory is cut off
  Write("base/d-damaged.pk3", std::string(damaged.begin(), damaged.end()));
  Write("base/e-notzip.pk3", "this is not an archive");

  std::string error;
  std::vector<std::string> messages;
  ASSERT_TRUE(SetContentFolders(Path("base"), "", error, messages)) << error;
  std::string all;
  for (const std::string& m : messages) all += m + "\n";
  // The three skipped entries are ../escaped.txt, C:/drive.txt and the doubled slash; ok.jpg from
  // the same archive is still found.
  EXPECT_NE(all.find("a-escape.pk3: 3 entries with a name leading outside the archive skipped"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("d-damaged.pk3 cannot be opened"), std::string::npos) << all;
  EXPECT_NE(all.find("a-absolute.pk3 lists no entries"), std::string::npos) << all;
  EXPECT_NE(all.find("e-notzip.pk3 cannot be opened"), std::string::npos) << all;

  EXPECT_EQ(Found("textures/ok.jpg"), "ok");
  EXPECT_EQ(Found("textures/gone.jpg"), "");
  for (const char* name : {"escaped.txt", "absolute.txt", "drive.txt", "C:/drive.txt", "textures/twice.jpg",
                           "textures/lost.jpg"})
    EXPECT_EQ(Found(name), "") << name;
  // Skipping must not have written the escaping entry next to the root either.
  EXPECT_FALSE(fs::exists(root / "escaped.txt"));

  // Names that differ only in case: one of them, with a message when the archive lists both.
  const std::string dupe = Found("textures/d.jpg");
  EXPECT_TRUE(dupe == "first" || dupe == "second") << dupe;

  // Both lying entries are found by name but fail to read, and the raw reader gives a reason.
  for (const char* name : {"textures/bomb.jpg", "textures/liar.jpg"}) {
    const auto found = platform::FindContent(Path("program"), name);
    ASSERT_TRUE(found) << name;
    std::string why;
    EXPECT_FALSE(platform::detail::ReadArchiveEntry(*found, &why)) << name;
    EXPECT_FALSE(why.empty()) << name;
    EXPECT_FALSE(platform::ReadWholeFile(*found)) << name;
  }
  std::string why;
  // For the bomb, the reason shows that it was refused by its declared size before any unpacking.
  platform::detail::ReadArchiveEntry(*platform::FindContent(Path("program"), "textures/bomb.jpg"), &why);
  EXPECT_NE(why.find("it is not unpacked"), std::string::npos) << why;
}

// A missing base folder and a missing mod folder are each refused, and the error names the missing
// folder.
TEST_F(ContentSearchTest, MissingFoldersAreRefused) {
  std::string error;
  std::vector<std::string> messages;
  EXPECT_FALSE(SetContentFolders(Path("nowhere"), "", error, messages));
  EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
  fs::create_directories(root / "base");
  error.clear();
  EXPECT_FALSE(SetContentFolders(Path("base"), "nomod", error, messages));
  EXPECT_NE(error.find("nomod"), std::string::npos) << error;
}

}  // namespace
