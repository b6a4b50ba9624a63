// The level's brushes: reading them (with what a damaged brush loses), whom they block, and their
// corners and faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GlobalUnits/Kez_Global.h"
#include "LevelFixtures.h"
#include "level/BspFormat.h"
#include "level/LevelBrushes.h"
#include "level/Q3BSP.h"

using namespace levelfixtures;

namespace {

// A level of one floor quad whose world model holds the brushes given by the builder.
std::string WriteBrushLevel(const TempDir& dir, bspfile::Level level) {
  level.models[0].brushCount = static_cast<std::int32_t>(level.brushes.size());
  return dir.Write("maps/brushes.bsp", bspfile::Write(level));
}

class LevelBrushes : public ::testing::Test {
 protected:
  void SetUp() override { ResetGlobals(); }
  void TearDown() override { ClearLevel(Level); }
  TempDir dir;
};

TEST_F(LevelBrushes, BrushesPlanesSidesLightmapsAndContentsAreRead) {
  bspfile::Level fixture = SmallLevel();
  fixture.textures[0].contents = bspfile::kContentsSolid;
  fixture.textures[0].flags = 0x80;
  fixture.textures.push_back({"textures/common/clip", 0, bspfile::kContentsPlayerClip});
  AddBoxBrush(fixture, {0, 0, 0}, {64, 32, 16}, 0);
  AddBoxBrush(fixture, {-8, -8, -8}, {8, 8, 8}, 1);
  fixture.lightmaps.assign(2 * bspfile::kLightmapRecordSize, 7);
  ASSERT_TRUE(LoadLevel(Level, WriteBrushLevel(dir, fixture)));
  EXPECT_EQ(Level.LevelTextures[0].Contents, bspfile::kContentsSolid);
  EXPECT_EQ(Level.LevelTextures[0].SurfaceFlags, 0x80);
  ASSERT_EQ(Level.Brushes.size(), 2u);
  EXPECT_EQ(Level.Brushes[1].FirstSide, 6);
  EXPECT_EQ(Level.Brushes[1].SideCount, 6);
  EXPECT_EQ(Level.Brushes[1].Texture, 1);
  ASSERT_EQ(Level.Planes.size(), 12u);
  // File +y (distance 32) is the system's -z: the normal turns with the axes, the distance stays.
  EXPECT_FLOAT_EQ(Level.Planes[2].Normal.z, -1);
  EXPECT_FLOAT_EQ(Level.Planes[2].Distance, 32);
  EXPECT_EQ(Level.LightmapCount, 2);
  EXPECT_EQ(Level.Lightmaps.size(), 2u * bspfile::kLightmapRecordSize);
  EXPECT_EQ(BrushBlocks(Level, Level.Brushes[0]), TBrushBlocks::Everything);
  EXPECT_EQ(BrushBlocks(Level, Level.Brushes[1]), TBrushBlocks::Player);
}

TEST_F(LevelBrushes, DamagedBrushesLoseTheirSidesButTheLevelStillLoads) {
  const struct {
    const char* name;
    std::int32_t firstSide, sideCount, texture, plane;
  } cases[] = {
      {"side past the sides", 4, 6, 0, 0},    {"negative first side", -1, 6, 0, 0},
      {"negative count", 0, -6, 0, 0},        {"texture past the textures", 0, 6, 9, 0},
      {"plane past the planes", 0, 6, 0, 99}, {"negative plane", 0, 6, 0, -1},
  };
  for (const auto& c : cases) {
    bspfile::Level fixture = SmallLevel();
    AddBoxBrush(fixture, {0, 0, 0}, {8, 8, 8}, 0);
    fixture.brushes[0] = {c.firstSide, c.sideCount, c.texture};
    fixture.brushSides[3].plane = c.plane;
    ASSERT_TRUE(LoadLevel(Level, WriteBrushLevel(dir, fixture))) << c.name;
    ASSERT_EQ(Level.Brushes.size(), 1u) << c.name;
    EXPECT_EQ(Level.Brushes[0].SideCount, 0) << c.name;
    EXPECT_TRUE(BrushCorners(Level, Level.Brushes[0]).empty()) << c.name;
  }
  // A lump that reaches past the end of the file is not read at all.
  bspfile::Level fixture = SmallLevel();
  AddBoxBrush(fixture, {0, 0, 0}, {8, 8, 8}, 0);
  std::vector<std::uint8_t> file = bspfile::Write(fixture);
  SetLumpField(file, bspfile::kBrushes, kLength, 1 << 20);
  ASSERT_TRUE(LoadLevel(Level, dir.Write("maps/torn.bsp", file)));
  EXPECT_TRUE(Level.Brushes.empty());
  EXPECT_EQ(Level.FaceCount, 1);
}

TEST_F(LevelBrushes, ContentsDecideWhomABrushBlocks) {
  const struct {
    std::int32_t contents;
    TBrushBlocks blocks;
  } cases[] = {
      {bspfile::kContentsSolid, TBrushBlocks::Everything},
      {bspfile::kContentsPlayerClip, TBrushBlocks::Player},
      {bspfile::kContentsPlayerClip | 0x20000, TBrushBlocks::Player},  // with the monster clip
      {bspfile::kContentsWater, TBrushBlocks::Nothing},
      {bspfile::kContentsWater | bspfile::kContentsSolid, TBrushBlocks::Nothing},  // liquids never block
      {bspfile::kContentsLava, TBrushBlocks::Nothing},
      {bspfile::kContentsSlime, TBrushBlocks::Nothing},
      {bspfile::kContentsFog, TBrushBlocks::Nothing},
      {0x40000000, TBrushBlocks::Nothing},  // trigger
      {0, TBrushBlocks::Nothing},
  };
  for (const auto& c : cases) {
    TQuake3BSP level;
    level.LevelTextures.resize(1);
    level.LevelTextures[0].Contents = c.contents;
    TBSPBrush brush;
    EXPECT_EQ(BrushBlocks(level, brush), c.blocks) << std::hex << c.contents;
  }
}

TEST_F(LevelBrushes, BoxHasEightCornersAndSixOutwardQuads) {
  bspfile::Level fixture = SmallLevel();
  AddBoxBrush(fixture, {-16, 0, 8}, {16, 64, 40}, 0);
  // A seventh plane that only touches the top front edge adds no face.
  fixture.planes.push_back({{0, -0.70710678f, 0.70710678f}, 40 * 0.70710678f});
  fixture.brushSides.push_back({static_cast<std::int32_t>(fixture.planes.size()) - 1, 0});
  fixture.brushes[0].sideCount = 7;
  ASSERT_TRUE(LoadLevel(Level, WriteBrushLevel(dir, fixture)));
  const std::vector<TVector3> corners = BrushCorners(Level, Level.Brushes[0]);
  ASSERT_EQ(corners.size(), 8u);
  for (const TVector3& c : corners) {
    EXPECT_TRUE(std::fabs(std::fabs(c.x) - 16) < 1e-3) << c.x;
    EXPECT_TRUE(std::fabs(c.y - 8) < 1e-3 || std::fabs(c.y - 40) < 1e-3) << c.y;
    EXPECT_TRUE(std::fabs(c.z) < 1e-3 || std::fabs(c.z + 64) < 1e-3) << c.z;
  }
  const auto faces = BrushFaces(Level, Level.Brushes[0]);
  ASSERT_EQ(faces.size(), 6u);
  const TVector3 centre{0, 24, -32};
  for (const auto& face : faces) {
    ASSERT_EQ(face.size(), 4u);
    // Counter-clockwise seen from outside: the right-hand normal points away from the centre.
    TVector3 ab, ac, n, out;
    Subtract(face[1], face[0], ab);
    Subtract(face[2], face[0], ac);
    Cross(ab, ac, n);
    Subtract(face[0], centre, out);
    EXPECT_GT(Dot(n, out), 0);
  }
}

TEST_F(LevelBrushes, BrushesWithoutVolumeGiveNoCorners) {
  bspfile::Level fixture = SmallLevel();
  AddBoxBrush(fixture, {0, 0, 0}, {16, 16, 16}, 0);
  fixture.planes[0].distance = -4;                  // +x face behind the -x face: nothing is inside both
  AddBoxBrush(fixture, {0, 0, 0}, {16, 16, 0}, 0);  // flat: no volume to stand on
  ASSERT_TRUE(LoadLevel(Level, WriteBrushLevel(dir, fixture)));
  EXPECT_TRUE(BrushCorners(Level, Level.Brushes[0]).empty());
  EXPECT_TRUE(BrushFaces(Level, Level.Brushes[0]).empty());
  EXPECT_TRUE(BrushCorners(Level, Level.Brushes[1]).empty());
}

}  // namespace
