// The Playground's games played through the headless runner, as a user would script them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlayRunner.h"
#include "PlayScript.h"
#include "TestSupport.h"
#include "tools/kezplay/PlayOnPlayground.h"

namespace {

TEST(PlaygroundPlay, WalkingIntoTheNoGoZoneCostsOnePenalty) {
  // R (before the pins have moved) takes the player to the next start, behind the bowling lane's
  // foul line facing the pins;
  // walking on crosses the line and sends the player to the start after it.
  const kezplay::PlayState s = PlayOnPlayground(
      "0 keydown R\n"
      "0.1 keyup R\n"
      "1 keydown W\n"
      "3 keyup W\n",
      4);
  EXPECT_TRUE(s.bowlingActive);
  EXPECT_EQ(s.bowlingPenalties, 1);
  EXPECT_EQ(s.bowlingPoints, -3);
  // The next start is the kick-off behind the centre spot, facing east: W, still held, walks on.
  EXPECT_NEAR(s.playerPosition.z, -576, 5);
  EXPECT_GT(s.playerPosition.x, -736 + 40);
  // The caption shows the frame rate, then the team scores, then the bowling points.
  EXPECT_NE(s.caption.find(" FPS: 60 Team1: 0 Team2: 0 Points: -3 Penaltys: 1"), std::string::npos)
      << s.caption;
}

// Objects of a class in list order.
std::vector<kezplay::ObjectState> OfClass(const kezplay::PlayState& s, const std::string& entityClass) {
  std::vector<kezplay::ObjectState> found;
  for (const auto& o : s.objects)
    if (o.entityClass == entityClass) found.push_back(o);
  return found;
}

float HorizontalDistance(const TVector3& a, const TVector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// cos 20°: a pin tipped further than this is down.
constexpr float kDownCosine = 0.9397f;

TEST(PlaygroundPlay, FootballRunIntoTheEastGoalScoresForTeam2AndGoesBackToItsSpawn) {
  // R twice: the start behind the foul line, then the kick-off behind the centre spot facing the
  // east goal. A short run kicks the ball on the centre spot along the pitch into that goal.
  const kezplay::PlayState spawned = PlayOnPlayground("", 0);
  const kezplay::PlayState s = PlayOnPlayground(
      "0 keydown R\n0.05 keyup R\n0.1 keydown R\n0.15 keyup R\n"
      "1.5 keydown shift\n1.5 keydown W\n2.4 keyup W\n2.4 keyup shift\n",
      8);
  EXPECT_EQ(s.team1Goals, 0);
  EXPECT_EQ(s.team2Goals, 1);
  const auto before = OfClass(spawned, "newton_football"), after = OfClass(s, "newton_football");
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(after.size(), 2u);
  for (int i : {0, 1}) {
    EXPECT_LT(HorizontalDistance(after[i].position, before[i].position), 1) << "football " << i;
    EXPECT_LT(after[i].position.y, before[i].position.y) << "football " << i;  // on the grass
  }
  EXPECT_NE(s.caption.find(" Team1: 0 Team2: 1 Points: 0 Penaltys: 0"), std::string::npos) << s.caption;
}

TEST(PlaygroundPlay, LeftAloneThePlayerAndTheBodiesOnTheFloorStayWhereTheyLanded) {
  // The first start and the crate stack lie across seams of the floor's brushes.
  const kezplay::PlayState spawned = PlayOnPlayground("", 0);
  const kezplay::PlayState landed = PlayOnPlayground("", 3);
  const kezplay::PlayState later = PlayOnPlayground("", 10);
  EXPECT_LT(HorizontalDistance(later.playerPosition, spawned.playerPosition), 0.5f);
  ASSERT_EQ(landed.objects.size(), later.objects.size());
  for (size_t i = 0; i < later.objects.size(); ++i) {
    const TVector3& p = later.objects[i].position;
    if (later.objects[i].entityClass != "newton_object" || (p.x > 320 && p.x < 832)) continue;  // afloat
    EXPECT_LT(HorizontalDistance(p, landed.objects[i].position), 0.5f) << "object " << i;
  }
}

TEST(PlaygroundPlay, BowlingPinsLeftAloneStandForHalfAMinute) {
  const auto spawned = OfClass(PlayOnPlayground("", 0), "newton_pin");
  const auto later = OfClass(PlayOnPlayground("", 30), "newton_pin");
  ASSERT_EQ(spawned.size(), 10u);
  ASSERT_EQ(later.size(), 10u);
  for (size_t i = 0; i < later.size(); ++i) {
    EXPECT_GT(later[i].up.y, 0.99985f) << "pin " << i << " tilts";  // less than a degree
    EXPECT_LT(HorizontalDistance(later[i].position, spawned[i].position), 0.5f) << "pin " << i << " walked";
  }
}

TEST(PlaygroundPlay, BallRolledDownTheLaneKnocksPinsOverAndRScoresThem) {
  // R takes the player to the start behind the foul line; a short run pushes the ball down the lane
  // and stops before the line.
  const std::string roll =
      "0 keydown R\n0.1 keyup R\n1.5 keydown shift\n1.5 keydown W\n1.8 keyup W\n1.8 keyup shift\n";
  const kezplay::PlayState rolled = PlayOnPlayground(roll, 14);
  int down = 0;
  for (const auto& pin : OfClass(rolled, "newton_pin")) down += pin.up.y < kDownCosine;
  EXPECT_GE(down, 3);
  EXPECT_EQ(rolled.bowlingPenalties, 0);
  EXPECT_EQ(rolled.bowlingPoints, 0);

  const kezplay::PlayState reset = PlayOnPlayground(roll + "14 keydown R\n14.1 keyup R\n", 14.5);
  EXPECT_GE(reset.bowlingPoints, down);
  EXPECT_LE(reset.bowlingPoints, 10);
  EXPECT_EQ(reset.bowlingPenalties, 0);
  // Every pin and the ball are back where they spawned, upright (pins land from their spawn height).
  const kezplay::PlayState spawned = PlayOnPlayground("", 0);
  for (const char* entityClass : {"newton_pin", "newton_bowlingball"}) {
    const auto before = OfClass(spawned, entityClass), after = OfClass(reset, entityClass);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_LT(HorizontalDistance(after[i].position, before[i].position), 0.5f) << entityClass << " " << i;
      EXPECT_GT(after[i].up.y, 0.995f) << entityClass << " " << i;
    }
  }
}

TEST(PlaygroundPlay, PlayerWalksUpTheStepsOntoThePlatform) {
  // From the centre start (facing north): run north past the platform, turn right and run east to
  // the steps' north side, turn right again (south, facing the steps) and walk up onto the platform.
  const std::string toSteps =
      "1 keydown shift\n1 keydown W\n5.1 keyup W\n5.1 keyup shift\n5.4 turn 90\n"
      "5.4 keydown shift\n5.4 keydown W\n10.06 keyup W\n10.06 keyup shift\n10.4 turn 90\n";
  const kezplay::PlayState below = PlayOnPlayground(toSteps, 10.4);
  const kezplay::PlayState up = PlayOnPlayground(toSteps + "10.4 keydown W\n13.8 keyup W\n", 15.5);
  const float standing = 22.5f;  // the body's centre above what it stands on
  // In front of the first step (map y 528, the system's z -528), on the floor.
  EXPECT_LT(below.playerPosition.z, -544);
  EXPECT_LT(below.playerPosition.y, standing + 4);
  EXPECT_TRUE(below.playerPosition.x > 640 && below.playerPosition.x < 768) << below.playerPosition.x;
  // On the platform (map x 640 .. 768, y 320 .. 448), 48 above the floor.
  EXPECT_TRUE(up.playerContact);
  EXPECT_NEAR(up.playerPosition.y, 48 + standing, 1);
  EXPECT_TRUE(up.playerPosition.x > 640 && up.playerPosition.x < 768) << up.playerPosition.x;
  EXPECT_TRUE(up.playerPosition.z > -448 && up.playerPosition.z < -320) << up.playerPosition.z;
}

TEST(PlaygroundPlay, CarRiddenThroughTheInVehicleSwitchDrivesSteersBrakesAndIsLeft) {
  const kezplay::PlayState parked = PlayOnPlayground("", 1.5);
  ASSERT_TRUE(parked.hasVehicle);
  EXPECT_FALSE(parked.inVehicle);
  const std::string drive = "1 invehicle\n1.5 keydown up\n4 keyup up\n";

  const kezplay::PlayState driven = PlayOnPlayground(drive, 4);
  EXPECT_TRUE(driven.inVehicle);
  EXPECT_LT(driven.vehiclePosition.x, parked.vehiclePosition.x - 50);  // the car's front looks along -x
  EXPECT_NEAR(driven.vehiclePosition.z, parked.vehiclePosition.z, 2);
  EXPECT_GT(driven.vehicleUp.y, 0.98f);
  EXPECT_LT(HorizontalDistance(driven.playerPosition, parked.playerPosition), 1);  // the walker waits

  const kezplay::PlayState steered = PlayOnPlayground("1.5 keydown left\n4 keyup left\n" + drive, 4);
  EXPECT_GT(std::fabs(steered.vehiclePosition.z - parked.vehiclePosition.z), 10);

  const kezplay::PlayState coasted = PlayOnPlayground(drive, 6);
  const kezplay::PlayState braked = PlayOnPlayground(drive + "4 keydown space\n", 6);
  EXPECT_GT(braked.vehiclePosition.x, coasted.vehiclePosition.x + 10);

  // Out of the car, W walks the player on from where it stood, facing north (-z). The car, left with
  // the throttle held, rolls out as if the key had been let go.
  const kezplay::PlayState left = PlayOnPlayground(drive + "4 invehicle\n4.5 keydown W\n5.5 keyup W\n", 6);
  EXPECT_FALSE(left.inVehicle);
  EXPECT_LT(left.playerPosition.z, parked.playerPosition.z - 30);
  EXPECT_NEAR(left.vehiclePosition.x, coasted.vehiclePosition.x, 10);
}

TEST(PlaygroundPlay, CratesInThePoolFloatUpToTheSurface) {
  const kezplay::PlayState s = PlayOnPlayground("", 6);
  int inPool = 0;
  for (const auto& o : s.objects) {
    if (o.entityClass != "newton_object") continue;
    const TVector3& p = o.position;
    if (p.x < 320 || p.x > 832 || p.z < 448 || p.z > 832) continue;  // the pool, seen from above
    ++inPool;
    EXPECT_GT(p.y, 19) << p.x << " " << p.z;  // a crate on the pool floor has its centre at 16, a plank at 18
    EXPECT_LT(p.y, 40) << p.x << " " << p.z;
  }
  EXPECT_EQ(inPool, 4);  // two crates and two planks
}

}  // namespace
