// The volume tests: inclusive boxes, first volume in list order, goal teams.
#include <gtest/gtest.h>

#include "level/Q3BSP.h"
#include "rules/Kez_Rules.h"

namespace {

// Builds a bare volume entity; TargetIndex -1 marks it as having no target.
TBSPEntity Volume(const char* className, TVector3 lo, TVector3 hi, int team = 0) {
  TBSPEntity e;
  e.ClassName = className;
  e.BoxMin = lo;
  e.BoxMax = hi;
  e.Team = team;
  e.TargetIndex = -1;
  return e;
}

// All six faces count as inside; a point just 0.01 beyond any face is outside.
TEST(PointInVolume, EveryFaceEdgeAndCornerCountsAsInside) {
  const TBSPEntity box = Volume("func_water", {-10, 0, 20}, {30, 25, 60});
  struct Case {
    TVector3 p;
    bool inside;
  };
  const Case cases[] = {
      {{0, 10, 40}, true},        {{-10, 10, 40}, true},     {{30, 10, 40}, true},
      {{0, 0, 40}, true},         {{0, 25, 40}, true},       {{0, 10, 20}, true},
      {{0, 10, 60}, true},        {{-10, 0, 20}, true},      {{30, 25, 60}, true},
      {{-10.01f, 10, 40}, false}, {{30.01f, 10, 40}, false}, {{0, -0.01f, 40}, false},
      {{0, 25.01f, 40}, false},   {{0, 10, 19.99f}, false},  {{0, 10, 60.01f}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInVolume(box, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

// The index lists hold positions in Entities; each query walks its own list in order and stops at
// the first volume holding the point.
TEST(Volumes, OnlyTheFirstContainingVolumeOfAListAnswers) {
  TQuake3BSP level;
  level.Entities = {
      Volume("worldspawn", {}, {}),
      Volume("football_outofbounds", {0, 0, 0}, {100, 40, 100}),
      Volume("bowling_nogo", {50, 0, 50}, {150, 40, 150}),
      Volume("func_goal", {0, 0, 0}, {10, 10, 10}),
      Volume("func_goal", {0, 0, 0}, {20, 20, 20}, 1),
      Volume("func_water", {500, 0, 0}, {600, 10, 100}),
  };
  level.TriggerVolumes = {1, 2};
  level.GoalVolumes = {3, 4};
  level.WaterVolumes = {5};

  // (75, 5, 75) lies in both entity 1 and entity 2, and entity 1 is listed first.
  EXPECT_EQ(FindTriggerVolume(level, {75, 5, 75}), 1);  // inside both: the first listed wins
  EXPECT_EQ(FindTriggerVolume(level, {125, 5, 125}), 2);
  EXPECT_EQ(FindTriggerVolume(level, {-1, 5, 5}), -1);

  std::int32_t team = -1;
  EXPECT_TRUE(PointInGoal(level, {5, 5, 5}, &team));
  // Entity 4 holds this point too, but entity 3, with team 0, comes first in GoalVolumes.
  EXPECT_EQ(team, 0);  // the goal without "team" listed first
  EXPECT_TRUE(PointInGoal(level, {15, 15, 15}, &team));
  EXPECT_EQ(team, 1);
  EXPECT_FALSE(PointInGoal(level, {25, 5, 5}, &team));

  // The water box's top face at y 10 and its far face at z 100 are both inside.
  EXPECT_TRUE(PointInWater(level, {500, 10, 100}));
  EXPECT_FALSE(PointInWater(level, {500, 10.5f, 100}));
}

TEST(Volumes, ListEntriesThatNameNoEntityAreSkipped) {
  TQuake3BSP level;
  level.Entities = {Volume("func_water", {0, 0, 0}, {10, 10, 10})};
  // -1 and 7 are outside Entities and are passed over; the search goes on to entity 0.
  level.WaterVolumes = {-1, 7, 0};
  level.TriggerVolumes = {3};
  EXPECT_TRUE(PointInWater(level, {5, 5, 5}));
  // The only trigger index names no entity, so nothing is found.
  EXPECT_EQ(FindTriggerVolume(level, {5, 5, 5}), -1);
}

}  // namespace
