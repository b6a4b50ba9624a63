// The window's command line, as a file manager or a shell hands it over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgramArguments.h"

TEST(ProgramArguments, LevelHelpAndRefusals) {
  using A = TProgramArguments::TAction;
  const struct {
    std::vector<std::string> arguments;
    A action;
    std::string levelFile;
    bool culling = false;
  } cases[] = {
      {{}, A::Run, ""},
      {{"maps/oa_dm1.bsp"}, A::Run, "maps/oa_dm1.bsp"},
      {{"/home/u/My Levels/a level.bsp"}, A::Run, "/home/u/My Levels/a level.bsp"},
      {{"-"}, A::Run, "-"},
      {{"--culling"}, A::Run, "", true},
      {{"a.bsp", "--culling"}, A::Run, "a.bsp", true},
      {{"--help"}, A::Help, ""},
      {{"a.bsp", "-h"}, A::Help, ""},
      {{"--frobnicate"}, A::Refuse, ""},
      {{"--culling=yes"}, A::Refuse, ""},
      {{"a.bsp", "b.bsp"}, A::Refuse, ""},
      {{""}, A::Refuse, ""},
  };
  for (const auto& c : cases) {
    const TProgramArguments got = ParseProgramArguments(c.arguments);
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(got.action, c.action) << shown;
    EXPECT_EQ(got.levelFile, c.levelFile) << shown;
    EXPECT_EQ(got.culling, c.culling) << shown;
    EXPECT_EQ(got.reason.empty(), c.action != A::Refuse) << shown;
  }
}
