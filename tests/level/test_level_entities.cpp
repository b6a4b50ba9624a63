// Entity text: player starts, entity records, the spawn-point cycle and targets.
#include <gtest/gtest.h>

#include "GlobalUnits/Kez_Global.h"
#include "LevelFixtures.h"
#include "level/Q3BSP.h"
#include "platform/MessageBox.h"

namespace {

// Each call parses into a fresh default record, so counts and the spawn cycle never carry over
// from one case to the next.
TQuake3BSP Parse(const std::string& text) {
  TQuake3BSP level;
  ParseEntities(level, text);
  return level;
}

// EXPECT_FLOAT_EQ allows a few units in the last place and reports each axis on its own, so a
// swapped or negated axis names the component that went wrong.
void ExpectVector(const TVector3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST(LevelEntities, PlayerStartsAndEntities) {
  const TQuake3BSP level = Parse(
      "{\n\"classname\" \"worldspawn\"\n\"message\" \"Test arena\"\n}\n"
      "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 128 24\"\n\"angle\" \"90\"\n}\n"
      "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 0\"\n}\n");
  // Both info_player_start and info_player_deathmatch become spawn points and worldspawn does not,
  // so three blocks give two starts.
  ASSERT_EQ(level.SpawnPointCount, 2);
  ASSERT_EQ(level.SpawnPoints.size(), 2u);
  // The file origin "64 128 24" lands as (64, 24, -128): file z becomes the engine y, and file y
  // is negated into the engine z.
  ExpectVector(level.SpawnPoints[0].Origin, 64, 24, -128);
  EXPECT_FLOAT_EQ(level.SpawnPoints[0].Angle, 90);
  ExpectVector(level.SpawnPoints[1].Origin, 0, 0, 0);
  // No start carries spawn flags, so the cycle begins at index 0.
  EXPECT_EQ(level.NextSpawn, 0);

  ASSERT_EQ(level.EntityCount, 3);
  ASSERT_EQ(level.Entities.size(), 3u);
  EXPECT_EQ(level.Entities[0].ClassName, "worldspawn");
  EXPECT_EQ(level.Entities[1].ClassName, "info_player_start");
  ExpectVector(level.Entities[1].Origin, 64, 24, -128);
  EXPECT_EQ(level.Entities[2].ClassName, "info_player_deathmatch");
  // Thirteen lines: four for the worldspawn block, five for the start with an angle and four for
  // the last block; the final newline adds no empty line.
  EXPECT_EQ(level.EntityLines.size(), 13u);
}

// Keys match whatever their case. Class name, targetname and target values are lowered, while the
// model value "*3" keeps its form. The origin "  10.5   -2 1e1 " gives (10.5, 10, 2) after the
// axis swap. Angles stays zero because the block has no angles key, and the unknown key changes
// nothing.
TEST(LevelEntities, EntityKeysAreReadLoweredAndConverted) {
  const TQuake3BSP level = Parse(
      "{\n"
      "\"ClassName\" \"Func_Door\"\n"
      "\"model\" \"*3\"\n"
      "\"targetname\" \"Gate\"\n"
      "\"target\"\t\"Lift\"\n"  // a tab between key and value
      "\"origin\" \"  10.5   -2 1e1 \"\n"
      "\"mass\" \"250\"\n"
      "\"team\" \"2\"\n"
      "\"unknown\" \"ignored\"\n"
      "}\n");
  ASSERT_EQ(level.EntityCount, 1);
  const TBSPEntity& e = level.Entities[0];
  EXPECT_EQ(e.ClassName, "func_door");
  EXPECT_EQ(e.Model, "*3");
  EXPECT_EQ(e.TargetName, "gate");
  EXPECT_EQ(e.Target, "lift");
  ExpectVector(e.Origin, 10.5f, 10, 2);
  EXPECT_EQ(e.Mass, 250);
  EXPECT_EQ(e.Team, 2);
  ExpectVector(e.Angles, 0, 0, 0);
}

TEST(LevelEntities, SpawnOriginsAreReadAsRealNumbers) {
  // Current editors write every coordinate with decimals; the start must keep them.
  const struct {
    const char* origin;
    float x, y, z;  // engine axes: (file x, file z, -file y)
  } cases[] = {
      {"1920.000000 -512.000000 88.125000", 1920, 88.125f, 512},
      {"10.5 -16 32", 10.5f, 32, 16},
      {"  8\t16   24 ", 8, 24, -16},  // extra blanks and a tab between the numbers
      {"-0.25 1e2 +3", -0.25f, 3, -100},
      {"64 x 12", 64, 12, 0},  // an unreadable number reads as 0
      {"7", 7, 0, 0},
  };
  // Tracing "64 x 12": x reads 64, the unreadable y reads 0 and is negated into z, and z 12
  // becomes y. "7" alone leaves both missing numbers at 0.
  for (const auto& c : cases) {
    const TQuake3BSP level =
        Parse(std::string("{\n\"classname\" \"info_player_start\"\n\"origin\" \"") + c.origin + "\"\n}\n");
    ASSERT_EQ(level.SpawnPointCount, 1) << c.origin;
    ExpectVector(level.SpawnPoints[0].Origin, c.x, c.y, c.z);
    // The entity record reads the same origin the same way.
    ExpectVector(level.Entities[0].Origin, c.x, c.y, c.z);
  }
}

// The flagged start is the second one, so the first start handed out has x 2. The cycle then wraps
// to index 0 and alternates, giving 2, 1, 2, 1.
TEST(LevelEntities, SpawnFlagsChooseTheFirstStartHandedOut) {
  TQuake3BSP level = Parse(
      "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"1 0 0\"\n}\n"
      "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"2 0 0\"\n\"spawnflags\" \"1\"\n}\n");
  const float expected[] = {2, 1, 2, 1};
  for (float x : expected) {
    TSpawnPoint spawn;
    NextSpawnPoint(level, spawn);
    EXPECT_FLOAT_EQ(spawn.Origin.x, x);
  }

  // Without spawn flags the cycle starts at the first start.
  level = Parse(
      "{\n\"classname\" \"info_player_start\"\n\"origin\" \"1 0 0\"\n}\n"
      "{\n\"classname\" \"info_player_start\"\n\"origin\" \"2 0 0\"\n}\n");
  // Reparsing resets NextSpawn, and with no flags the first call hands out the start at index 0.
  TSpawnPoint spawn;
  NextSpawnPoint(level, spawn);
  EXPECT_FLOAT_EQ(spawn.Origin.x, 1);
}

TEST(LevelEntities, NoSpawnPointLeavesTheRecordAlone) {
  TQuake3BSP level = Parse("{\n\"classname\" \"worldspawn\"\n}\n");
  // The record is preset to values no level here supplies, so any write by NextSpawnPoint on a
  // level with no starts would show.
  TSpawnPoint spawn{{5, 6, 7}, 45};
  NextSpawnPoint(level, spawn);
  ExpectVector(spawn.Origin, 5, 6, 7);
  EXPECT_FLOAT_EQ(spawn.Angle, 45);
}

TEST(LevelEntities, CapitalClassNameGivesAnEntityButNoStart) {
  // The entity record lowers the class name, but the start check does not match the capitals, so
  // no spawn point is made.
  const TQuake3BSP level = Parse("{\n\"classname\" \"INFO_PLAYER_START\"\n\"origin\" \"8 8 8\"\n}\n");
  EXPECT_EQ(level.SpawnPointCount, 0);
  ASSERT_EQ(level.EntityCount, 1);
  EXPECT_EQ(level.Entities[0].ClassName, "info_player_start");
}

// A quoted "}" or "{" belongs to the value and neither closes nor opens a block; otherwise "a}b{c"
// would end the first block early and lose its origin.
TEST(LevelEntities, BracesInsideQuotesBelongToTheValue) {
  const TQuake3BSP level = Parse(
      "{\n\"classname\" \"info_player_start\"\n\"message\" \"a}b{c\"\n\"origin\" \"64 0 0\"\n}\n"
      "{\n\"classname\" \"func_door\"\n\"targetname\" \"}\"\n\"origin\" \"8 0 0\"\n}\n");
  ASSERT_EQ(level.SpawnPointCount, 1);
  ExpectVector(level.SpawnPoints[0].Origin, 64, 0, 0);
  ASSERT_EQ(level.EntityCount, 2);
  EXPECT_EQ(level.Entities[0].ClassName, "info_player_start");
  ExpectVector(level.Entities[0].Origin, 64, 0, 0);
  EXPECT_EQ(level.Entities[1].TargetName, "}");
  ExpectVector(level.Entities[1].Origin, 8, 0, 0);
}

TEST(LevelEntities, BlocksWithoutClassNameValueAreSkipped) {
  // Each odd block goes between two player starts; the starts around it are still read.
  for (const char* odd :
       {"{ }\n", "{\n}\n", "{\n\"classname\"\n}\n", "{\n\"origin\" \"0 0 0\" \"classname\"\n}\n",
        "{\n\"origin\" \"8 8 8\"\n}\n", "{\n\"info_player_start\" \"x\"\n}\n"}) {
    const TQuake3BSP level =
        Parse(std::string("{\n\"classname\" \"info_player_start\"\n\"origin\" \"1 0 0\"\n}\n") + odd +
              "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"2 0 0\"\n}\n");
    // The odd blocks are a one-line empty block, a multi-line empty block, a class name key
    // without a value, a class name key left dangling after the origin pair, a block with no class
    // name key, and a class name used as a key. None of them adds a start, and the starts around
    // it keep their order.
    ASSERT_EQ(level.SpawnPointCount, 2) << odd;
    EXPECT_FLOAT_EQ(level.SpawnPoints[0].Origin.x, 1) << odd;
    EXPECT_FLOAT_EQ(level.SpawnPoints[1].Origin.x, 2) << odd;
    EXPECT_EQ(level.Entities.front().ClassName, "info_player_start") << odd;
    EXPECT_EQ(level.Entities.back().ClassName, "info_player_deathmatch") << odd;
  }
}

// "\r\n", "\r" and "\n" each end one line, and nothing after the first zero byte is read.
TEST(LevelEntities, LinesEndAtAnyLineBreakAndTheFirstZeroByte) {
  const std::string text =
      "{\r\n\"classname\" \"a\"\r\n}\r"
      "{\n\"classname\" \"b\"\n}\n"
      "{\r\"classname\" \"c\"\r}\r\n" +
      std::string(1, '\0') + "{\n\"classname\" \"after zero\"\n}\n";
  const TQuake3BSP level = Parse(text);
  // Nine lines, three per block: "\r\n" counts as one break, not two, and the block after the zero
  // byte adds none.
  EXPECT_EQ(level.EntityLines.size(), 9u);
  ASSERT_EQ(level.EntityCount, 3);
  EXPECT_EQ(level.Entities[0].ClassName, "a");
  EXPECT_EQ(level.Entities[1].ClassName, "b");
  EXPECT_EQ(level.Entities[2].ClassName, "c");
}

TEST(LevelEntities, MalformedBlocksGiveEmptierRecords) {
  const TQuake3BSP level = Parse(
      "{\n\"classname\" \"worldspawn\"\n}\n"
      "{\n\"origin\"\n\"mass\" \"heavy\"\n}\n"  // a key without value, an unreadable number
      "{ \"classname\" \"one_line\" }\n");
  // A block without a class name still gets a record here, with an empty name and zero values.
  ASSERT_EQ(level.EntityCount, 3);
  EXPECT_EQ(level.Entities[1].ClassName, "");
  // "origin" has no value, so Origin stays zero; "heavy" is not a number, so Mass reads 0. The
  // block written on one line still parses.
  ExpectVector(level.Entities[1].Origin, 0, 0, 0);
  EXPECT_EQ(level.Entities[1].Mass, 0);
  EXPECT_EQ(level.Entities[2].ClassName, "one_line");
}

TEST(LevelEntities, TargetsResolveToTheFirstMatchIgnoringCase) {
  std::string text;
  // Five fillers push the matches to index 5, so a found index cannot be confused with 0 or with a
  // count.
  for (int i = 0; i < 5; ++i) text += "{\n\"classname\" \"filler\"\n}\n";
  text +=
      "{\n\"classname\" \"door\"\n\"targetname\" \"Gate\"\n}\n"   // 5
      "{\n\"classname\" \"door\"\n\"targetname\" \"gate\"\n}\n"   // 6
      "{\n\"classname\" \"button\"\n\"target\" \"GATE\"\n}\n"     // 7
      "{\n\"classname\" \"button\"\n\"target\" \"nowhere\"\n}\n"  // 8
      "{\n\"classname\" \"button\"\n}\n";                         // 9
  TQuake3BSP level = Parse(text);
  ASSERT_EQ(level.EntityCount, 10);
  // The lookup ignores case and returns the first match, 5, even though index 6 also matches; no
  // match gives -1.
  EXPECT_EQ(FindEntityByTargetName(level, "gAtE"), 5);
  EXPECT_EQ(FindEntityByTargetName(level, "none"), -1);
  // ResolveTargets fills TargetIndex for each entity. "GATE" resolves to 5, while an unmatched
  // target, a missing target and an entity that only has a targetname all stay at -1.
  ResolveTargets(level);
  EXPECT_EQ(level.Entities[7].TargetIndex, 5);
  EXPECT_EQ(level.Entities[8].TargetIndex, -1);
  EXPECT_EQ(level.Entities[9].TargetIndex, -1);
  EXPECT_EQ(level.Entities[5].TargetIndex, -1);
}

TEST(LevelEntities, LoadLevelParsesEntitiesAndResolvesTargets) {
  levelfixtures::TempDir dir;
  bspfile::Level fixture = levelfixtures::SmallLevel();
  fixture.entities +=
      "{\n\"classname\" \"target_position\"\n\"targetname\" \"spot\"\n}\n"
      "{\n\"classname\" \"trigger\"\n\"target\" \"SPOT\"\n}\n";
  const std::string path = dir.Write("maps/e.bsp", bspfile::Write(fixture));
  platform::MessageCapture capture;
  // LoadLevel fills the global record Level and resolves targets itself, without a separate
  // ResolveTargets call.
  ASSERT_TRUE(LoadLevel(Level, path));
  // The fixture's own entities take indices 0 and 1. That makes the appended target_position index
  // 2 and the trigger index 3, and its "SPOT" matches "spot" ignoring case.
  ASSERT_EQ(Level.EntityCount, 4);
  EXPECT_EQ(Level.Entities[3].TargetIndex, 2);
  EXPECT_EQ(Level.Entities[0].TargetIndex, -1);
  ASSERT_EQ(Level.SpawnPointCount, 1);
  ExpectVector(Level.SpawnPoints[0].Origin, 0, 64, 0);
  // ClearLevel empties the global record so later tests don't see this level.
  ClearLevel(Level);
}

}  // namespace
