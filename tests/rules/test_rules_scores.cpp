// Scores and flags of the games: reset with the level, shown in the caption; the water plane; the
// knocked-pin test.
#include <gtest/gtest.h>

#include <cmath>

#include "GlobalUnits/glMatrixHelper.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "rules/Kez_Rules.h"

namespace {

// ResetRules runs after every test because the scores and flags are shared globals, so values a
// test sets would otherwise carry into later tests.
class RulesScores : public ::testing::Test {
 protected:
  void TearDown() override { ResetRules(); }
};

TEST_F(RulesScores, CaptionCarriesFootballThenBowlingWhileActive) {
  struct Case {
    bool football, bowling;
    const char* expected;
  };
  // The caption is the base text, then " Team1: … Team2: …" only while football is active, then "
  // Points: … Penaltys: …" only while bowling is active, matched exactly as written here.
  const Case cases[] = {
      {false, false, " Kez Engine v1.3 FPS: 60"},
      {true, false, " Kez Engine v1.3 FPS: 60 Team1: 2 Team2: 11"},
      {false, true, " Kez Engine v1.3 FPS: 60 Points: -4 Penaltys: 3"},
      {true, true, " Kez Engine v1.3 FPS: 60 Team1: 2 Team2: 11 Points: -4 Penaltys: 3"},
  };
  for (const Case& c : cases) {
    // Each case starts from reset state before setting its own scores and flags, so no flag from
    // the previous case remains.
    ResetRules();
    Team1Goals = 2;
    Team2Goals = 11;
    BowlingPoints = -4;
    BowlingPenalties = 3;
    FootballActive = c.football;
    BowlingActive = c.bowling;
    EXPECT_EQ(FrameCaption(60), c.expected);
  }
}

TEST_F(RulesScores, ClearingTheLevelResetsEveryScoreAndFlag) {
  Team1Goals = 3;
  Team2Goals = 4;
  FootballActive = true;
  BowlingPoints = -9;
  BowlingPenalties = 3;
  BowlingActive = true;
  PenaltyPending = true;
  // ClearLevel must clear every score and flag, PenaltyPending included, so a new level starts
  // every game from zero.
  ClearLevel(Level);
  EXPECT_EQ(Team1Goals, 0);
  EXPECT_EQ(Team2Goals, 0);
  EXPECT_FALSE(FootballActive);
  EXPECT_EQ(BowlingPoints, 0);
  EXPECT_EQ(BowlingPenalties, 0);
  EXPECT_FALSE(BowlingActive);
  EXPECT_FALSE(PenaltyPending);
}

// The two bodies differ in position and rotation; a body far below and one far above the surface
// must both get the same plane.
TEST(WaterPlane, IsTheSurfaceAtHeight25WhereverTheBodyIs) {
  TMatrix4 deep, high;
  MatrixIdentity(deep);
  MatrixIdentity(high);
  SetTranslation(deep, MakeVector(500, -300, 20));
  RotationFromEuler(high, MakeVector(30, 45, 60));
  SetTranslation(high, MakeVector(-7, 900, 3));
  for (const TMatrix4* m : {&deep, &high}) {
    // Filled with 9 so that any component WaterPlane leaves unwritten fails its check.
    float plane[4] = {9, 9, 9, 9};
    EXPECT_EQ(WaterPlane(nullptr, m->m, plane), 1);
    EXPECT_EQ(plane[0], 0);
    EXPECT_EQ(plane[1], 1);
    EXPECT_EQ(plane[2], 0);
    // (0, 1, 0, -25) is the plane y = 25, matching the buoyancy height used by the play tests.
    EXPECT_EQ(plane[3], -25);
  }
}

// Only the unrotated pin counts as standing; any rotation, even a 10 degree lean or a spin about
// the pin's own axis, counts as knocked.
TEST(PinKnocked, CountsTurnedAndTippedPinsButNotSlidOnes) {
  struct Case {
    const char* what;
    TVector3 anglesDegrees;
    bool knocked;
  };
  const Case cases[] = {
      {"standing", {0, 0, 0}, false},
      {"tipped over about x", {90, 0, 0}, true},
      {"tipped over about z", {0, 0, 90}, true},
      {"leaning a little", {0, 0, 10}, true},
      {"spun about its own axis", {0, 30, 0}, true},
  };
  for (const Case& c : cases) {
    TMatrix4 m;
    MatrixIdentity(m);
    RotationFromEuler(m, c.anglesDegrees);
    // A position far from any spawn shows that only the rotation is tested, never where the pin
    // stands.
    SetTranslation(m, MakeVector(-420, 8.5f, 760));  // wherever it slid to
    EXPECT_EQ(PinKnocked(m), c.knocked) << c.what;
  }
}

}  // namespace
