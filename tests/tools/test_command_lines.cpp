// Every command-line tool as a user first meets it: -h and --help print the usage and succeed, and
// an unknown option is refused by name before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "tools/ContentFixtures.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs `tool arguments` from the build's bin folder with `folder` as working directory; standard
// output and standard error apart, since help belongs on the one and a refusal on the other.
ToolRun RunIn(const std::string& folder, const std::string& tool, const std::string& arguments,
              const std::string& errFile) {
  const std::string command = "cd '" + folder + "' && '" + testsupport::BinDir() + "/" + tool + "' " +
                              arguments + " 2>'" + errFile + "'";
  const testsupport::CommandRun shell = testsupport::RunCommand(command);
  std::ifstream err(errFile, std::ios::binary);
  return {shell.status, shell.output, std::string(std::istreambuf_iterator<char>(err), {})};
}

bool IsEmptyFolder(const std::string& folder) { return std::filesystem::is_empty(folder); }

TEST(ToolCommandLines, HelpPrintsUsageAndUnknownOptionsAreRefusedWithoutWriting) {
  contentfixtures::TempDir dir;
  const std::string work = dir.File("work"), errFile = dir.File("stderr.txt");
  // Each tool with arguments that would otherwise make it write into the working folder: the
  // unknown option stands where a tool that took it for a name would write a file or folder.
  const struct {
    const char* tool;
    const char* writingArguments;  // with "--frobnicate" in them
  } cases[] = {
      {"keztex", "--frobnicate"},
      {"kezmesh", "pin --frobnicate"},
      {"kezmap", "--frobnicate level.map level.bsp"},
      {"kezinspect", "--frobnicate maps/level.bsp"},
      {"kezrender", "--frobnicate --out shot.png maps/level.bsp"},
      {"kezplay", "--frobnicate --png shot.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string usage = std::string("usage: ") + c.tool;
    for (const std::string& help : {std::string("--help"), std::string("-h"), std::string("out.x -h"),
                                    std::string(c.writingArguments) + " --help"}) {
      std::filesystem::create_directories(work);
      const ToolRun run = RunIn(work, c.tool, help, errFile);
      EXPECT_EQ(run.status, 0) << help << "\n" << run.err;
      EXPECT_EQ(run.out.rfind(usage, 0), 0u) << help << "\n" << run.out;
      EXPECT_TRUE(IsEmptyFolder(work)) << help;
      std::filesystem::remove_all(work);
    }
    std::filesystem::create_directories(work);
    const ToolRun refused = RunIn(work, c.tool, c.writingArguments, errFile);
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find(std::string(c.tool) + ": unknown option --frobnicate"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(usage), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_TRUE(IsEmptyFolder(work));
    std::filesystem::remove_all(work);
  }
}

}  // namespace
