// The runner's long run in short: a minute of every kind of play, then the level reopened.
#include <gtest/gtest.h>

#include <string>

#include "Soak.h"
#include "TestSupport.h"

namespace {

TEST(Soak, AMinuteOfPlayLeavesEveryBodyFiniteAndAReopenLeavesNoGLObjectBehind) {
  // Twenty frames a second keep the minute short; the script acts the same at any rate.
  kezplay::RunOptions options;
  options.contentDir = testsupport::BinDir();
  options.levelFile = testsupport::BinDir() + "/maps/Playground.bsp";
  options.frameRate = 20;
  options.width = 160;
  options.height = 120;
  kezplay::SoakReport r;
  std::string error;
  ASSERT_TRUE(kezplay::RunSoak(options, 1, &r, &error)) << error;
  EXPECT_EQ(r.frames, 1200);
  ASSERT_EQ(r.frameMs.size(), 1u);
  ASSERT_EQ(r.residentMB.size(), 1u);
  EXPECT_TRUE(r.notFinite.empty()) << r.notFinite.front();
  // The level's objects, the last burst of thrown bodies, the car and the player.
  EXPECT_GE(r.thrownAtEnd, 20);
  EXPECT_GE(r.bodies, 13 + r.thrownAtEnd + 2);
  EXPECT_TRUE(r.reopened);
  // The thrown kinds' textures stay for the session; the level's own are shared by every open.
  EXPECT_EQ(r.texturesReopened, r.texturesEnd);
  EXPECT_EQ(r.texturesReopenedTwice, r.texturesReopened);
  EXPECT_EQ(r.listsReopened, r.listsEnd);
  EXPECT_EQ(r.listsReopenedTwice, r.listsReopened);
  EXPECT_GT(r.texturesStart, 0);
  EXPECT_GT(r.listsStart, 0);
}

}  // namespace
