// The level tools as a user runs them: kezinspect and kezrender from the program folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "level/LevelFixtures.h"

using namespace levelfixtures;

namespace {

using ToolRun = testsupport::CommandRun;  // status, and stdout and stderr together

// Runs from the bin folder so that ./kezinspect and ./kezrender resolve, with standard error
// merged into the output.
ToolRun RunTool(const std::string& commandLine) {
  return testsupport::RunCommand("cd '" + testsupport::BinDir() + "' && " + commandLine + " 2>&1");
}

class LevelTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // A second spawn point is added, which the summary reports as spawnPoints 2. The level's file
    // name contains a space, so every path goes through Quoted.
    bspfile::Level level = SmallLevel();
    level.entities += "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"32 0 64\"\n}\n";
    levelFile = dir.Write("maps/tool test.bsp", bspfile::Write(level));
    std::vector<std::uint8_t> damaged = bspfile::Write(level);
    // Dropping the last 20 bytes leaves a lump that runs past the end, which the tools must report
    // as damaged.
    damaged.resize(damaged.size() - 20);
    damagedFile = dir.Write("maps/damaged.bsp", damaged);
    hugeFile = dir.Write("maps/huge.bsp", {});
    // 64 << 30 bytes is 64 GiB, the size the error messages name.
    std::filesystem::resize_file(hugeFile, std::uint64_t{64} << 30);  // sparse: no disk space used
  }
  // Wraps a path in single quotes for the shell. A path holding a single quote would break this.
  std::string Quoted(const std::string& s) const { return "'" + s + "'"; }

  TempDir dir;
  std::string levelFile, damagedFile, hugeFile;
};

TEST_F(LevelTools, InspectorPrintsTheSummary) {
  const ToolRun run = RunTool("./kezinspect --content " + Quoted(dir.Path()) + " " + Quoted(levelFile));
  ASSERT_EQ(run.status, 0) << run.output;
  // Each fragment must appear verbatim in the summary's output.
  for (const char* part :
       {"\"magic\": \"IBSP\"", "\"version\": 46", "\"loaded\": true", "\"faces\": 1,", "\"polygon\": 1,",
        "\"spawnPoints\": 2}", "\"worldSize\": 128",
        "\"classNames\": [\"info_player_deathmatch\", \"info_player_start\", \"worldspawn\"]",
        "{\"name\": \"textures\\\\base\\\\floor\", \"image\": false}", "\"skyTextureIndex\": -1",
        "\"visibility\": {\"culling\": false, \"problem\": \"it has no visibility data\", \"clusters\": 0",
        "\"loadSeconds\": "})
    EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
}

TEST_F(LevelTools, InspectorFindsTheLevelBelowTheContentFolder) {
  // A relative level path must be found below the --content folder.
  const ToolRun run = RunTool("./kezinspect --content " + Quoted(dir.Path()) + " 'maps/tool test.bsp'");
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(LevelTools, ToolsReportALevelThatDoesNotLoad) {
  const struct {
    std::string commandLine;
    const char* message;
  } cases[] = {
      {"./kezinspect " + Quoted(damagedFile), "Error: The level damaged.bsp is damaged: lump"},
      {"./kezinspect " + Quoted(dir.File("maps/none.bsp")), "Could not find the BSP file!"},
      {"./kezinspect " + Quoted(hugeFile),
       "Error: The file huge.bsp is 64 GiB, far larger than any Quake 3 level"},
      {"./kezrender --out " + Quoted(dir.File("x.png")) + " " + Quoted(hugeFile),
       "Error: The file huge.bsp is 64 GiB"},
      {"./kezrender --out " + Quoted(dir.File("x.png")) + " " + Quoted(damagedFile),
       "Error: The level damaged.bsp is damaged: lump"},
      {"./kezrender --spawn 2 --out " + Quoted(dir.File("x.png")) + " " + Quoted(levelFile),
       "2 spawn points"},
      {"./kezrender --size 10 " + Quoted(levelFile), "usage: kezrender"},
      {"./kezrender --view 1,2,3 " + Quoted(levelFile), "--view needs <x>,<y>,<z>,<yaw>"},
      {"./kezrender --view 1,2,3,x " + Quoted(levelFile), "--view needs"},
      {"./kezrender --view 1,2,3,4,5 " + Quoted(levelFile), "--view needs"},
      {"./kezrender --view 1,nan,3,4 " + Quoted(levelFile), "--view needs"},
      {"./kezinspect", "usage: kezinspect"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.commandLine);
    EXPECT_NE(run.status, 0) << c.commandLine;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.commandLine << "\n" << run.output;
    EXPECT_EQ(run.output.find("terminate"), std::string::npos) << c.commandLine << "\n" << run.output;
  }
  // No refused run, including those given --out x.png, may leave the picture behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.png")));
}

TEST_F(LevelTools, RendererWritesTheLastFrameAndItsTimes) {
  const std::string picture = dir.File("out/view.png");
  std::filesystem::create_directories(dir.File("out"));
  const ToolRun run =
      RunTool("./kezrender --content " + Quoted(dir.Path()) + " --size 80x60 --frames 3 --spawn 1 --out " +
              Quoted(picture) + " " + Quoted(levelFile));
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* part : {"3 frames at 80x60", "frame time ms: median ", "min ", "max ",
                           "frames per second: ", "open ms: ", "to the first finished frame "})
    EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
  ASSERT_TRUE(std::filesystem::exists(picture));
  std::FILE* f = std::fopen(picture.c_str(), "rb");
  ASSERT_TRUE(f);
  unsigned char head[24] = {};
  EXPECT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
  std::fclose(f);
  // Bytes 1 to 3 of the PNG signature spell "PNG".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG");
  // The IHDR chunk holds the width at bytes 16 to 19 and the height at 20 to 23, both big-endian.
  const int width = head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19];
  const int height = head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23];
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 60);
}

}  // namespace
