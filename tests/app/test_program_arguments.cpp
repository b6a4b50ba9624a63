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
  } cases[] = {
      {{}, A::Run, ""},
      {{"maps/oa_dm1.bsp"}, A::Run, "maps/oa_dm1.bsp"},
      {{"/home/u/My Levels/a level.bsp"}, A::Run, "/home/u/My Levels/a level.bsp"},
      {{"-"}, A::Run, "-"},
      {{"--help"}, A::Help, ""},
      {{"a.bsp", "-h"}, A::Help, ""},
      {{"--frobnicate"}, A::Refuse, ""},
      {{"a.bsp", "b.bsp"}, A::Refuse, ""},
      {{""}, A::Refuse, ""},
  };
  for (const auto& c : cases) {
    const TProgramArguments got = ParseProgramArguments(c.arguments);
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(got.action, c.action) << shown;
    EXPECT_EQ(got.levelFile, c.levelFile) << shown;
    EXPECT_EQ(got.reason.empty(), c.action != A::Refuse) << shown;
  }
}

TEST(ProgramArguments, LookSwitchesGoWithTheLevelInAnyOrder) {
  using A = TProgramArguments::TAction;
  TLevelLook full;
  SetFullLook(full);
  TLevelLook lightAndCurves;
  lightAndCurves.Lightmaps = lightAndCurves.CurvedSurfaces = true;
  lightAndCurves.PatchSubdivisions = 8;
  const struct {
    std::vector<std::string> arguments;
    A action;
    std::string levelFile;
    TLevelLook look;
  } cases[] = {
      {{"--full-look", "maps/oa_dm1.bsp"}, A::Run, "maps/oa_dm1.bsp", full},
      {{"a.bsp", "--lightmaps", "--curve-detail", "8", "--curved-surfaces"}, A::Run, "a.bsp", lightAndCurves},
      {{"--curve-detail"}, A::Refuse, "", {}},
      {{"--curve-detail", "0", "a.bsp"}, A::Refuse, "", {}},
      {{"--full-looks"}, A::Refuse, "", {}},
  };
  for (const auto& c : cases) {
    const TProgramArguments got = ParseProgramArguments(c.arguments);
    EXPECT_EQ(got.action, c.action) << c.arguments.front();
    EXPECT_EQ(got.levelFile, c.levelFile) << c.arguments.front();
    if (c.action == A::Run) {
      EXPECT_EQ(got.look, c.look) << c.arguments.front();
    }
  }
}
