// The headless runner: its script format, and runs of the engine with scripted inputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PlayRunner.h"
#include "PlayScript.h"
#include "TestSupport.h"
#include "platform/MessageBox.h"
#include "tools/kezplay/PlayOnPlayground.h"

namespace {

using kezplay::CommandKind;
using kezplay::PlayCommand;

TEST(PlayScript, ReadsCommandsAndSortsThemByTime) {
  // Each line is a time, a command and its arguments. Blank lines and text after # are skipped,
  // and a key may be written as a hex code, a decimal code, a letter or a name.
  const char* text =
      "# walk, then turn\n"
      "2.5 keyup w\n"
      "\n"
      "0 keydown 0x57   # W\n"
      "1 turn 45 -10\n"
      "1 look 3 -6\n"
      "0.25 invehicle\n"
      "3 keydown shift\n"
      "3 keydown 82\n";
  std::vector<PlayCommand> c;
  std::string error;
  ASSERT_TRUE(kezplay::ParseScript(text, &c, &error)) << error;
  // Nine lines, two of them blank or only a comment, leave seven commands.
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[0].kind, CommandKind::KeyDown);
  // Lowercase w is read as 'W', the same as 0x57.
  EXPECT_EQ(c[0].key, 'W');
  EXPECT_EQ(c[1].kind, CommandKind::InVehicle);
  EXPECT_DOUBLE_EQ(c[1].time, 0.25);
  // Equal times keep their script order; turn is a drag of 3 pixels per degree.
  EXPECT_EQ(c[2].kind, CommandKind::Look);
  // turn 45 -10 is stored as a Look of 45*3 = 135 and -10*3 = -30.
  EXPECT_EQ(c[2].dx, 135);
  EXPECT_EQ(c[2].dy, -30);
  EXPECT_EQ(c[3].dx, 3);
  EXPECT_EQ(c[3].dy, -6);
  EXPECT_EQ(c[4].kind, CommandKind::KeyUp);
  EXPECT_EQ(c[4].key, 'W');
  // The name shift gives 0x10, and decimal 82 is 'R'.
  EXPECT_EQ(c[5].key, 0x10);
  EXPECT_EQ(c[6].key, 'R');
}

TEST(PlayScript, RefusesBadLinesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Non-numeric, negative and NaN times are all refused, and look only takes two integers.
  const Case cases[] = {
      {"0 keydown W\nsoon keydown W\n", "line 2: "},
      {"-1 keydown W\n", "line 1: "},
      {"1\n", "line 1: a command"},
      {"1 jump\n", "line 1: unknown command"},
      {"1 keydown\n", "line 1: keydown takes one key"},
      {"1 keydown 256\n", "line 1: unknown key"},
      {"1 keyup banana\n", "line 1: unknown key"},
      {"1 look 5\n", "line 1: look takes"},
      {"1 look 1.5 2\n", "line 1: look takes"},
      {"1 look 2147483647 0\n", "line 1: look drag out of range"},
      {"1 look 0 -3000001\n", "line 1: look drag out of range"},
      {"1 turn 1000001\n", "line 1: turn angle out of range"},
      {"1 turn\n", "line 1: turn takes"},
      {"1 invehicle now\n", "line 1: invehicle takes no"},
      {"nan keydown W\n", "line 1: "},
  };
  for (const Case& c : cases) {
    std::vector<PlayCommand> commands;
    std::string error;
    EXPECT_FALSE(kezplay::ParseScript(c.text, &commands, &error)) << c.text;
    // rfind(prefix, 0) == 0 means the error starts with the expected text, which then names the
    // line.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
  }
}

TEST(PlayScript, KeysByCodeLetterOrName) {
  struct Case {
    const char* word;
    int code;
  };
  // Codes 0 to 255 are accepted; letters are upper-cased and key names match in any case. Anything
  // out of range or unreadable gives -1.
  const Case cases[] = {{"0x57", 0x57},  {"87", 87},     {"w", 'W'},     {"Z", 'Z'},    {"space", 0x20},
                        {"Enter", 0x0D}, {"left", 0x25}, {"DOWN", 0x28}, {"0xff", 255}, {"0x100", -1},
                        {"-3", -1},      {"", -1},       {"ww", -1},     {"0x", -1}};
  for (const Case& c : cases) EXPECT_EQ(kezplay::ParseKey(c.word), c.code) << c.word;
}

TEST(PlayRunner, RunsFixedFramesAndTurnsTheViewByScript) {
  // 0.5 s gives 30 frames, a fixed 60 frames per second, matching the caption's FPS 60.
  const kezplay::PlayState still = PlayOnPlayground("", 0.5);
  EXPECT_EQ(still.frames, 30);
  EXPECT_DOUBLE_EQ(still.seconds, 0.5);
  EXPECT_NE(still.caption.find(" FPS: 60"), std::string::npos) << still.caption;

  // The yaws add up to 30 + 15 = 45, and turn 15 with no second number leaves the pitch alone.
  // Comparing with the unscripted run cancels the starting view.
  const kezplay::PlayState turned = PlayOnPlayground("0.1 turn 30 -10\n0.2 turn 15\n", 0.5);
  EXPECT_FLOAT_EQ(turned.yaw, still.yaw + 45);
  EXPECT_FLOAT_EQ(turned.pitch, still.pitch - 10);
}

TEST(PlayRunner, HeldKeysWalkThePlayer) {
  // The start is above the floor: land first, then walk.
  const kezplay::PlayState still = PlayOnPlayground("", 3);
  const kezplay::PlayState walked = PlayOnPlayground("1.5 keydown W\n2.5 keyup W\n", 3);
  EXPECT_TRUE(walked.playerContact);
  // The centre start looks along -z.
  EXPECT_LT(walked.playerPosition.z, still.playerPosition.z - 60);
  EXPECT_NEAR(walked.playerPosition.x, still.playerPosition.x, 5);
  EXPECT_NEAR(walked.cameraPosition.z, walked.playerPosition.z, 5);
}

TEST(PlayRunner, RefusesAMissingLevelAndBadOptions) {
  platform::MessageCapture messages;
  kezplay::RunOptions options;
  options.levelFile = "maps/no_such_level.bsp";
  options.contentDir = testsupport::BinDir();
  kezplay::PlayState state;
  std::string error;
  EXPECT_FALSE(kezplay::RunPlay(options, {}, &state, &error));
  // The error repeats the level path exactly as it was given.
  EXPECT_EQ(error, "Map not found: maps/no_such_level.bsp");

  // Options go back to defaults so only one field is bad in each call; only the failure is
  // checked, not the error text.
  options = {};
  options.frameRate = 0;
  EXPECT_FALSE(kezplay::RunPlay(options, {}, &state, &error));
  options = {};
  options.seconds = -1;
  EXPECT_FALSE(kezplay::RunPlay(options, {}, &state, &error));
}

TEST(PlayRunner, JsonNamesEveryPartOfTheState) {
  kezplay::PlayState s;
  s.levelFile = "maps\\a \"b\".bsp";
  s.frames = 3;
  s.objects.push_back({"newton_pin", {1, 2.5f, -3}, {0, 0, 1}});
  // The copy is made before the bowling fields are set, so riding keeps bowling inactive.
  kezplay::PlayState riding = s;
  riding.hasVehicle = true;
  riding.inVehicle = true;
  riding.vehiclePosition = {4, 5, 6};
  s.bowlingActive = true;
  s.bowlingPoints = -3;
  s.bowlingPenalties = 1;
  s.caption = " Kez Engine v1.3 FPS: 60 Points: -3 Penaltys: 1";
  const std::string json = kezplay::ToJson(s);
  // With nothing set, the player sits at zero and vehicle is null; every number is printed with
  // three decimals.
  for (const char* part :
       {"\"level\": \"maps\\\\a \\\"b\\\".bsp\"", "\"frames\": 3",
        "\"player\": {\"position\": [0.000, 0.000, 0.000]}", "\"playerContact\": false",
        "\"yaw\": ", "\"pitch\": ", "\"inVehicle\": false", "\"vehicle\": null",
        "{\"class\": \"newton_pin\", \"position\": [1.000, 2.500, -3.000], \"up\": [0.000, 0.000, 1.000]}",
        "\"football\": {\"active\": false, \"team1\": 0, \"team2\": 0}",
        "\"bowling\": {\"active\": true, \"points\": -3, \"penalties\": 1}",
        "\"caption\": \" Kez Engine v1.3 FPS: 60 Points: -3 Penaltys: 1\""})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  const std::string ridingJson = kezplay::ToJson(riding);
  for (const char* part :
       {"\"inVehicle\": true",
        "\"vehicle\": {\"position\": [4.000, 5.000, 6.000], \"up\": [0.000, 1.000, 0.000]}"})
    EXPECT_NE(ridingJson.find(part), std::string::npos) << part << "\n" << ridingJson;
}

// The program itself, as a user runs it: script on standard input, JSON on standard output.
// The script goes through printf: each backslash-n in it (written "\\n" here) ends a line.
std::string RunProgram(const std::string& arguments, int* status, const std::string& script = "") {
  // The script sits inside single quotes and is used as printf's format, so it must hold no single
  // quote, and % starts a conversion. Standard error is merged into the output, and ./kezplay is
  // found from the working folder.
  const std::string command = "printf '" + script + "' | ./kezplay " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  // If popen fails, the result is empty and *status is left unchanged.
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

TEST(KezplayProgram, HelpDescribesTheScriptAndARunPrintsJson) {
  int status = -1;
  const std::string help = RunProgram("--help", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(help.find("keydown <key>"), std::string::npos) << help;

  // 0.25 s at 60 frames per second is 15 frames; --script - reads the script from standard input.
  const std::string out = RunProgram("--seconds 0.25 --size 64x48 --script -", &status, "0 turn 90\\n");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\"frames\": 15"), std::string::npos) << out;
  EXPECT_NE(out.find("\"caption\": \" Kez Engine v1.3 FPS: 60"), std::string::npos) << out;

  // The parse error is printed on standard error, caught here through 2>&1.
  const std::string bad = RunProgram("--script -", &status, "0 fly\\n");
  EXPECT_NE(status, 0);
  EXPECT_NE(bad.find("line 1: unknown command 'fly'"), std::string::npos) << bad;
}

// Peak resident memory (KiB) of one run of the program, its output thrown away; -1 when it fails.
long PeakKilobytes(std::vector<std::string> arguments) {
  // posix_spawn does no PATH search, so ./kezplay is looked up relative to the working folder.
  arguments.insert(arguments.begin(), "./kezplay");
  std::vector<char*> argv;
  // The pointers point into arguments, which lives until the spawn is done.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to /dev/null, while standard error stays shared with the test.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  // Waits for this child only; a failed wait, a signal or a nonzero exit all give -1.
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // On Linux, ru_maxrss is the peak resident set in KiB.
  return usage.ru_maxrss;
}

// A long run needs no more memory than a short one: nothing may pile up frame by frame.
TEST(KezplayProgram, MemoryDoesNotGrowWithTheNumberOfFrames) {
  const long shortRun = PeakKilobytes({"--seconds", "2"});
  // 17 - 2 = 15 more seconds at 60 frames per second.
  const long longRun = PeakKilobytes({"--seconds", "17"});  // 900 more frames
  ASSERT_GT(shortRun, 0);
  ASSERT_GT(longRun, 0);
  // A 10% margin is allowed: a short run of 100000 KiB lets the long run reach 110000 KiB.
  EXPECT_LE(longRun, shortRun + shortRun / 10)
      << "KiB after 120 frames: " << shortRun << ", after 1,020 frames: " << longRun;
}

}  // namespace
