// The runner's sandbox commands: what each line reads as, and the lines it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayScript.h"

namespace {

using kezplay::CommandKind;
using kezplay::PlayCommand;
using kezplay::Switch;

// Parses the text as a whole script and fails the test, printing the line and the parser's error,
// when it is refused. When nothing was produced it returns a default command, so callers can still
// read fields instead of indexing an empty vector.
PlayCommand One(const std::string& line) {
  std::vector<PlayCommand> c;
  std::string error;
  EXPECT_TRUE(kezplay::ParseScript(line, &c, &error)) << line << ": " << error;
  return c.empty() ? PlayCommand{} : c[0];
}

TEST(SandboxScript, ReadsEveryCommandWithItsArguments) {
  // The kind name is matched whatever its case: "Pin" here, and "ON" for steady below.
  PlayCommand c = One("1 throw Pin 250");
  EXPECT_EQ(c.kind, CommandKind::Throw);
  EXPECT_EQ(c.throwKind, 2);
  EXPECT_DOUBLE_EQ(c.value, 250);
  c = One("0 throw crate");
  EXPECT_EQ(c.throwKind, 3);
  EXPECT_DOUBLE_EQ(c.value, 0);  // the current speed
  c = One("0 grab");
  EXPECT_EQ(c.kind, CommandKind::Grab);
  // A bare grab sets atMiddle. Giving the pixel x y clears it and keeps the coordinates.
  EXPECT_TRUE(c.atMiddle);
  c = One("0 grab 10 20.5");
  EXPECT_FALSE(c.atMiddle);
  EXPECT_DOUBLE_EQ(c.y, 20.5);
  EXPECT_EQ(One("0 wheel -3").notches, -3);
  // Freeze with no word toggles. Steady has no such default, and a bare steady is refused in the
  // next test.
  EXPECT_EQ(One("0 freeze").state, Switch::Toggle);
  EXPECT_EQ(One("0 freeze off").state, Switch::Off);
  EXPECT_EQ(One("0 steady ON").state, Switch::On);
  // The fraction and the decimal spelling must both give 0.125.
  for (const char* scale : {"1/8", "0.125"})
    EXPECT_DOUBLE_EQ(One(std::string("0 timescale ") + scale).value, 0.125);
  EXPECT_EQ(One("0 release").kind, CommandKind::Release);
  EXPECT_EQ(One("0 remove").kind, CommandKind::Remove);
  EXPECT_EQ(One("0 putback").kind, CommandKind::PutBack);
  EXPECT_EQ(One("0 step").kind, CommandKind::Step);
  // The sandbox keys have names too.
  EXPECT_EQ(kezplay::ParseKey("f1"), 0x70);
  // Key names are matched whatever their case. A name the parser does not know, such as f13, gives
  // -1.
  EXPECT_EQ(kezplay::ParseKey("F12"), 0x7B);
  EXPECT_EQ(kezplay::ParseKey("delete"), 0x2E);
  EXPECT_EQ(kezplay::ParseKey("home"), 0x24);
  EXPECT_EQ(kezplay::ParseKey("f13"), -1);
}

TEST(SandboxScript, RefusesBadSandboxLinesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"0 throw rock", "line 1: throw takes a kind"},
      {"0 throw football 10", "line 1: throw speed must lie between 50 and 2000"},
      {"0 throw football fast", "line 1: throw speed must lie between 50 and 2000"},
      {"0 grab 10", "line 1: grab takes no arguments or the pixel x y"},
      {"0 wheel 1.5", "line 1: wheel takes a whole number"},
      {"0 freeze maybe", "line 1: freeze takes on, off or nothing"},
      {"0 steady", "line 1: steady takes on or off"},
      {"0 timescale 1/3", "line 1: timescale takes 1, 1/2, 1/4 or 1/8"},
      {"0 timescale 1/0", "line 1: timescale takes 1, 1/2, 1/4 or 1/8"},
      {"0 step 2", "line 1: step takes no arguments"},
  };
  for (const Case& c : cases) {
    std::vector<PlayCommand> commands;
    std::string error;
    EXPECT_FALSE(kezplay::ParseScript(c.text, &commands, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
  }
}

}  // namespace
