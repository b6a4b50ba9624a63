// The game rules on fixture levels with real bodies: goals, boundaries, corner kicks, water and the
// bowling lane, each through the engine's own frame.
#include <gtest/gtest.h>

#include "GlobalUnits/Cam.h"
#include "RulesFixtures.h"
#include "app/ThreeDView_Engine.h"

namespace {

using rulesfixtures::Box;
using rulesfixtures::EngineFixture;
using rulesfixtures::LevelBuilder;

constexpr float kFrame = 1.0f / 60;  // seconds
constexpr float kGravity = 19.8f;    // level units / s²

// ---- Football ----

class FootballRules : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    LevelBuilder b;
    b.Floor(0)
        .Point("info_player_start", {0, 32, 500})
        .Point("newton_football", {0, 8, 0}, "\"mass\" \"2\"\n")
        .Volume("func_goal", {{100, 0, -20}, {140, 40, 20}}, "\"team\" \"1\"\n")
        .Volume("func_goal", {{200, 0, -20}, {240, 40, 20}})
        .Volume("func_goal", {{300, 0, -20}, {340, 40, 20}}, "\"team\" \"2\"\n")
        .Volume("func_goal", {{400, 0, -20}, {440, 40, 20}}, "\"team\" \"7\"\n")
        // out of bounds, with a corner volume inside it that never applies
        .Volume("football_outofbounds", {{-200, 0, -50}, {-100, 40, 50}})
        .Volume("football_outofbounds_corner", {{-200, 0, -50}, {-150, 40, 50}}, "\"target\" \"spot_a\"\n")
        // corners: kicked towards a target, straight up, and one without a spot
        .Volume("football_outofbounds_corner", {{500, 0, -20}, {540, 40, 20}}, "\"target\" \"spot_a\"\n")
        .Volume("football_outofbounds_corner", {{600, 0, -20}, {640, 40, 20}}, "\"target\" \"spot_b\"\n")
        .Volume("football_outofbounds_corner", {{700, 0, -20}, {740, 40, 20}})
        .Volume("football_outofbounds_corner", {{800, 0, -20}, {840, 40, 20}}, "\"target\" \"nowhere\"\n")
        .Point("target_position", {520, 8, 100}, "\"targetname\" \"spot_a\"\n\"target\" \"aim\"\n")
        .Point("target_position", {550, 8, 140}, "\"targetname\" \"aim\"\n")
        .Point("target_position", {620, 8, 100}, "\"targetname\" \"spot_b\"\n");
    Open(b);
    ASSERT_EQ(Level.Objects.size(), 1u);
  }
  TNewtonObject& Ball() { return Object("newton_football"); }
};

TEST_F(FootballRules, AGoalScoresForItsTeamAndPutsTheBallBack) {
  EXPECT_TRUE(FootballActive);
  struct Case {
    float x;  // inside this goal
    int team1, team2;
  };
  const Case cases[] = {
      {120, 1, 0}, {220, 1, 1}, {320, 1, 2}, {420, 1, 3}};  // no team and team 7 count for Team2
  for (const Case& c : cases) {
    Place(Ball(), {c.x, 20, 0}, {50, 0, 0});
    Frame();
    EXPECT_EQ(Team1Goals, c.team1) << c.x;
    EXPECT_EQ(Team2Goals, c.team2) << c.x;
    const TVector3 p = Position(Ball());
    EXPECT_NEAR(p.x, 0, 0.01) << c.x;  // back on its spawn, with only this step's fall
    EXPECT_NEAR(p.y, 8, 0.5) << c.x;
    EXPECT_NEAR(p.z, 0, 0.01) << c.x;
    EXPECT_NEAR(Velocity(Ball()).x, 0, 0.01) << c.x;
  }
  EXPECT_NE(FrameCaption(60).find(" Team1: 1 Team2: 3"), std::string::npos);
}

TEST_F(FootballRules, OutOfBoundsThrowsTheBallBackFromHeight50) {
  Place(Ball(), {-190, 10, 5}, {30, -4, 12});
  const float omega[3] = {1, 2, 3};
  NewtonBodySetOmega(Ball().Body, omega);
  // The corner volume listed after the out-of-bounds one also holds the ball, but only the first
  // volume applies.
  EXPECT_TRUE(ApplyObjectRules(Level, Ball()));
  const TVector3 p = Position(Ball());
  EXPECT_FLOAT_EQ(p.x, -190);
  EXPECT_FLOAT_EQ(p.y, 50);
  EXPECT_FLOAT_EQ(p.z, 5);
  EXPECT_FLOAT_EQ(Ball().Matrix[13], 50);
  const TVector3 v = Velocity(Ball());
  EXPECT_FLOAT_EQ(v.x, -30);
  EXPECT_FLOAT_EQ(v.y, 20);
  EXPECT_FLOAT_EQ(v.z, -12);
  float spin[3];
  NewtonBodyGetOmega(Ball().Body, spin);
  EXPECT_FLOAT_EQ(spin[0], -1);
  EXPECT_FLOAT_EQ(spin[1], -2);
  EXPECT_FLOAT_EQ(spin[2], -3);
}

TEST_F(FootballRules, CornerVolumesKickFromTheirSpot) {
  struct Case {
    const char* what;
    float x;                      // inside this corner volume
    TVector3 position, velocity;  // expected after the rule
  };
  const TVector3 inside{0, 10, 5};
  const Case cases[] = {
      {"spot aimed at a target", 520, {520, 8, 100}, {60, 30, 80}},
      {"spot without a target", 620, {620, 8, 100}, {0, 30, 0}},
      {"volume without a target", 720, {720, 10, 5}, {7, -1, 3}},
      {"target that names nothing", 820, {820, 10, 5}, {7, -1, 3}},
  };
  for (const Case& c : cases) {
    Place(Ball(), {c.x + inside.x, inside.y, inside.z}, {7, -1, 3});
    EXPECT_TRUE(ApplyObjectRules(Level, Ball())) << c.what;
    const TVector3 p = Position(Ball());
    const TVector3 v = Velocity(Ball());
    EXPECT_NEAR(p.x, c.position.x, 1e-3) << c.what;
    EXPECT_NEAR(p.y, c.position.y, 1e-3) << c.what;
    EXPECT_NEAR(p.z, c.position.z, 1e-3) << c.what;
    EXPECT_NEAR(v.x, c.velocity.x, 1e-3) << c.what;
    EXPECT_NEAR(v.y, c.velocity.y, 1e-3) << c.what;
    EXPECT_NEAR(v.z, c.velocity.z, 1e-3) << c.what;
  }
  Place(Ball(), {0, 8, 0});
  EXPECT_FALSE(ApplyObjectRules(Level, Ball()));  // outside every trigger volume
}

// ---- Water ----

class WaterRules : public EngineFixture {};

TEST_F(WaterRules, BuoyancyActsBelowHeight25WhateverTheVolumesHeight) {
  LevelBuilder b;
  b.Floor(-1000)
      .Point("info_player_start", {0, -900, 900})
      .Volume("func_water", {{-100, -100, -100}, {100, 10, 100}})  // top below the surface
      .Volume("func_water", {{400, -100, -100}, {600, 200, 100}})  // top far above it
      .Crate({{-16, -16, -16}, {16, 16, 16}}, 20);
  Open(b);
  TNewtonObject& crate = Object("newton_object");
  // Mass 20; buoyancy 0.1 x 0.17 per submerged cubic unit, no gravity inside water.
  struct Case {
    const char* what;
    TVector3 centre;
    float vy;  // after one frame from rest, level units / s
  };
  const Case cases[] = {
      {"low volume, all below 25", {0, 0, 0}, 0.017f * 32768 / 20 * kFrame},
      {"high volume, half below 25", {500, 25, 0}, 0.017f * 16384 / 20 * kFrame},
      {"high volume, above 25", {500, 60, 0}, 0},
      {"out of the water", {250, 0, 0}, -kGravity * kFrame},
  };
  for (const Case& c : cases) {
    Place(crate, c.centre);
    Frame();
    EXPECT_NEAR(Velocity(crate).y, c.vy, 0.01) << c.what;
  }
}

TEST_F(WaterRules, ACrateDroppedInThePoolFloatsAtTheSurface) {
  LevelBuilder b;
  b.Floor(0)
      .Point("info_player_start", {-500, 32, 0})
      .Volume("func_water", {{-100, 0, -100}, {100, 25, 100}})
      .Crate({{-16, 60, -16}, {16, 92, 16}}, 20);
  Open(b);
  for (int i = 0; i < 8 * 60; ++i) Frame();
  const float y = Position(Object("newton_object")).y;
  EXPECT_GT(y, 20);  // resting on the pool floor would put its centre at 16
  EXPECT_LT(y, 45);
}

// ---- Bowling ----

class BowlingRules : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    LevelBuilder b;
    b.Floor(0)
        .Point("info_player_start", {-300, 32, 0}, "\"angle\" \"0\"\n")
        .Point("info_player_start", {-300, 32, 200}, "\"angle\" \"90\"\n")
        .Volume("bowling_nogo", {{-150, 0, -50}, {-50, 64, 50}})
        .Volume("football_outofbounds", {{-150, 0, 100}, {-50, 64, 150}})
        .Volume("bowling_nogo", {{-150, 0, 100}, {-50, 64, 150}})  // inside the one above: never applies
        .Point("newton_pin", {0, 8.5f, 0}, "\"mass\" \"2\"\n")
        .Point("newton_pin", {0, 8.5f, 30}, "\"mass\" \"2\"\n")
        .Point("newton_pin", {0, 8.5f, 60}, "\"mass\" \"2\"\n")
        .Point("newton_bowlingball", {-100, 5, 0}, "\"mass\" \"10\"\n");
    Open(b);
    ASSERT_EQ(Level.Objects.size(), 4u);
    for (int i = 0; i < 60; ++i) Frame();  // pins and ball settle on the floor
  }

  TNewtonObject& Pin(int i) { return Object("newton_pin", i); }

  // Tips pin 0 over, slides pin 1 aside upright, rolls the ball away.
  void MessUpTheLane() {
    Place(Pin(0), {10, 4, 0}, {}, {90, 0, 0});
    const TVector3 p = Position(Pin(1));
    float m[16];
    NewtonBodyGetMatrix(Pin(1).Body, m);
    m[12] = p.x + 6;
    m[14] = p.z + 4;
    NewtonBodySetMatrix(Pin(1).Body, m);
    Place(Object("newton_bowlingball"), {50, 5, 20});
  }

  void ExpectLaneBackInPlace() {
    const TVector3 spawns[] = {{0, 8.5f, 0}, {0, 8.5f, 30}, {0, 8.5f, 60}};
    for (int i = 0; i < 3; ++i) {
      const TVector3 p = Position(Pin(i));
      EXPECT_NEAR(p.x, spawns[i].x, 0.01) << i;
      EXPECT_NEAR(p.z, spawns[i].z, 0.01) << i;
      EXPECT_NEAR(p.y, spawns[i].y, 0.5) << i;
      EXPECT_FALSE(PinKnocked(Pin(i).Matrix)) << i;
    }
    EXPECT_NEAR(Position(Object("newton_bowlingball")).x, -100, 0.01);
  }

  void ExpectPlayerNear(const TVector3& start) {
    EXPECT_NEAR(Camera->Position.x, start.x, 1);
    EXPECT_NEAR(Camera->Position.z, start.z, 1);
    const TVector3 body = GetPlayerPosition();
    EXPECT_NEAR(body.x, start.x, 1);
    EXPECT_NEAR(body.z, start.z, 1);
  }
};

TEST_F(BowlingRules, SettledPinsStillStand) {
  EXPECT_TRUE(BowlingActive);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(PinKnocked(Pin(i).Matrix)) << i;
}

TEST_F(BowlingRules, TheResetKeyScoresTippedPinsNotSlidOnesAndPutsTheLaneBack) {
  MessUpTheLane();
  FormKeyDown('R');
  Frame();
  EXPECT_EQ(BowlingPoints, 1);
  EXPECT_EQ(BowlingPenalties, 0);
  EXPECT_EQ(KeyState['R'], 0);  // once per key press
  ExpectLaneBackInPlace();
  ExpectPlayerNear({-300, 32, 200});  // the next player start
  EXPECT_FLOAT_EQ(Camera->Yaw, 0);    // angle 90 looks along -z
  Frame();
  EXPECT_EQ(BowlingPoints, 1);
  EXPECT_NE(FrameCaption(60).find(" Points: 1 Penaltys: 0"), std::string::npos);
}

TEST_F(BowlingRules, SteppingIntoTheNoGoZoneCostsThreePointsAndScoresNoPins) {
  MessUpTheLane();
  PlacePlayerBody({-100, 30, 0});
  Frame();
  EXPECT_EQ(BowlingPenalties, 1);
  EXPECT_EQ(BowlingPoints, -3);  // the tipped pin scores nothing
  EXPECT_FALSE(PenaltyPending);
  ExpectLaneBackInPlace();
  ExpectPlayerNear({-300, 32, 200});
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(BowlingPenalties, 1);  // the next start lies outside the zone

  PlacePlayerBody({-60, 30, 40});  // again, just inside the zone's corner
  Frame();
  EXPECT_EQ(BowlingPenalties, 2);
  EXPECT_EQ(BowlingPoints, -6);
  ExpectPlayerNear({-300, 32, 0});  // the starts wrap around
}

TEST_F(BowlingRules, ANoGoVolumeInsideAnEarlierTriggerVolumeDoesNotPenalise) {
  EXPECT_TRUE(CheckCameraTriggers(Level, {-100, 30, 120}));
  PlacePlayerBody({-100, 30, 120});
  Frame();
  EXPECT_EQ(BowlingPenalties, 0);
  EXPECT_EQ(BowlingPoints, 0);
}

}  // namespace
