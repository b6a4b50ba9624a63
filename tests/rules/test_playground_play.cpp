// The Playground's games played through the headless runner, as a user would script them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PlayRunner.h"
#include "PlayScript.h"
#include "TestSupport.h"
#include "rules/PlayOnPlayground.h"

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
  EXPECT_NEAR(s.playerPosition.x, -640, 5);  // the start beside the pitch, walked on northwards
  EXPECT_LT(s.playerPosition.z, -96);
  // The caption shows the frame rate, then the team scores, then the bowling points.
  EXPECT_NE(s.caption.find(" FPS: 60 Team1: 0 Team2: 0 Points: -3 Penaltys: 1"), std::string::npos)
      << s.caption;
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
