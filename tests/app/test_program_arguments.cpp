// The window's command line, as a file manager or a shell hands it over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgramArguments.h"

// Each row gives the arguments, the expected action, level file and culling flag, and the base and
// game folders; the trailing fields default to false and empty, so short rows expect no culling
// and no folders.
TEST(ProgramArguments, LevelHelpAndRefusals) {
  using A = TProgramArguments::TAction;
  const struct {
    std::vector<std::string> arguments;
    A action;
    std::string levelFile;
    bool culling = false;
    std::string base = "", game = "";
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
      {{"--base", "/games/baseoa", "oa_dm1"}, A::Run, "oa_dm1", false, "/games/baseoa"},
      {{"oa_dm1", "--game", "mod", "--culling", "--base", "b"}, A::Run, "oa_dm1", true, "b", "mod"},
      {{"--base", "/games/baseoa"}, A::Run, "", false, "/games/baseoa"},
      {{"--base"}, A::Refuse, ""},
      {{"--game", ""}, A::Refuse, ""},
      {{"--base", "b", "x.bsp", "y.bsp"}, A::Refuse, ""},
  };
  for (const auto& c : cases) {
    const TProgramArguments got = ParseProgramArguments(c.arguments);
    // Failures are labelled with the first argument, or "(none)" for an empty list, so rows that
    // share a first argument are told apart only by which expectation fails.
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(got.action, c.action) << shown;
    EXPECT_EQ(got.levelFile, c.levelFile) << shown;
    EXPECT_EQ(got.culling, c.culling) << shown;
    // A reason is expected for refusals only: Help and Run rows must leave it empty.
    EXPECT_EQ(got.reason.empty(), c.action != A::Refuse) << shown;
    // Folders are compared only for Run rows, the only rows whose folder expectations the table
    // fills in.
    if (c.action == A::Run) {
      EXPECT_EQ(got.baseFolder, c.base) << shown;
      EXPECT_EQ(got.gameFolder, c.game) << shown;
    }
  }
}

TEST(ProgramArguments, LookSwitchesGoWithTheLevelInAnyOrder) {
  using A = TProgramArguments::TAction;
  TLevelLook full;
  SetFullLook(full);
  // Only lightmaps and curved surfaces are on, with 8 subdivisions, the value the second row
  // passes after --curve-detail; the fourth row's 0 is refused instead.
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
    // Refused rows carry an empty look that is never compared.
    if (c.action == A::Run) {
      EXPECT_EQ(got.look, c.look) << c.arguments.front();
    }
  }
}
