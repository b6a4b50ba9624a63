// One frame of the engine, headless: frame rate, clear colour, "FPS: " text, the 3D view switch,
// a zero-high view, the buffer swap; and start-up's failure when its level is missing.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Timer.h"
#include "ViewFixture.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "platform/FileSystem.h"
#include "platform/GLSwap.h"
#include "platform/MessageBox.h"
#include "platform/PerfCounter.h"

namespace {

// Renders real frames with time under the test's control: the performance counter reads the
// counter field, the engine starts with no level, and each buffer swap is counted before it
// reaches the off-screen context.
class FrameTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    platform::SetPerformanceCounterSource([this] { return counter; });
    ASSERT_TRUE(CreateEngine(TStartupOptions{.levelFile = ""}));
    // The hook is registered with this fixture as its owner, and TearDown removes it by that owner
    // before the base fixture tears down, because the lambda captures this.
    platform::SetSwapBuffersHook(
        [this] {
          ++swaps;
          gl->SwapBuffers();
        },
        this);
  }
  void TearDown() override {
    platform::ClearSwapBuffersHook(this);
    ViewFixture::TearDown();
  }

  // Columns of the top 13 rows that hold white text pixels: first and last, -1 when none.
  std::pair<int, int> TextColumns(const std::vector<std::uint8_t>& pixels) const {
    int first = -1, last = -1;
    // Rows are scanned top to bottom, so a later row can hold a pixel left of the first one found;
    // first therefore keeps the minimum.
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 200; ++x)
        if (Pixel(pixels, x, y) == kWhite) {
          if (first < 0 || x < first) first = x;
          last = std::max(last, x);
        }
    return {first, last};
  }

  // Share of the view, sampled every 8 pixels below the text, that shows the clear colour.
  double ClearShare() const {
    const auto pixels = gl->ReadPixels();
    int clear = 0, samples = 0;
    // Starting at row 16 skips the 13 rows that TextColumns treats as the frame-rate text.
    for (int y = 16; y < kHeight; y += 8)
      for (int x = 0; x < kWidth; x += 8, ++samples) clear += Pixel(pixels, x, y) == kClear;
    return static_cast<double>(clear) / samples;
  }

  std::int64_t counter = 0;  // nanoseconds
  int swaps = 0;
};

TEST_F(FrameTest, FrameShowsClearColourAndFrameRateText) {
  counter = 1'000'000'000;
  // LastCounter starts at 0, so this frame spans 1,000,000,000 ns, one second, giving rate 1; the
  // next spans 20,000,000 ns, 0.02 s, giving 50.
  RenderFrame();  // measured from counter 0: one frame per second
  EXPECT_FLOAT_EQ(FrameRate, 1);
  counter += 20'000'000;
  RenderFrame();
  EXPECT_FLOAT_EQ(FrameRate, 50);
  EXPECT_EQ(LastCounter, counter);
  EXPECT_EQ(swaps, 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const auto pixels = gl->ReadPixels();
  EXPECT_EQ(Pixel(pixels, kWidth / 2, kHeight / 2), kClear);
  EXPECT_EQ(Pixel(pixels, kWidth - 1, kHeight - 1), kClear);
  // "FPS: 50": seven 8-pixel cells from x = 1; the "F" bar starts one pixel into its cell.
  const auto [first, last] = TextColumns(pixels);
  EXPECT_EQ(first, 2);
  // The sixth cell ends at 1 + 6 * 8 = 49, so the last text pixel must lie in the seventh cell,
  // between 49 and 57.
  EXPECT_GT(last, 1 + 6 * 8);
  EXPECT_LT(last, 1 + 7 * 8);
  // The frame leaves the depth test on and the timer ticked by the scene update.
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(HiResTimer->LastCount, counter);
}

TEST_F(FrameTest, WithTheViewSwitchedOffOnlyTheClearIsDrawn) {
  counter = 1'000'000'000;
  RenderFrame();
  // With the view off, the second frame is still swapped but draws neither the scene update nor
  // the text.
  View3DEnabled = false;
  counter += 10'000'000;
  RenderFrame();
  EXPECT_NE(HiResTimer->LastCount, counter);  // no scene update
  EXPECT_EQ(swaps, 2);
  const auto pixels = gl->ReadPixels();
  EXPECT_EQ(TextColumns(pixels).first, -1);
  EXPECT_EQ(Pixel(pixels, 4, 4), kClear);
}

TEST_F(FrameTest, NoFrameBeforeGLIsReady) {
  // Without GL the frame returns before timing: even with the counter at five seconds nothing is
  // swapped, and LastCounter and FrameRate keep their starting 0.
  GLReady = false;
  counter = 5'000'000'000;
  RenderFrame();
  EXPECT_EQ(swaps, 0);
  EXPECT_EQ(LastCounter, 0);
  EXPECT_EQ(FrameRate, 0);
}

TEST_F(FrameTest, ZeroHighViewDrawsWithoutGLErrors) {
  // The stored height stays 0 while the viewport gets height 1; both frames must then draw without
  // GL errors.
  ResizeView(kWidth, 0);
  counter = 1'000'000'000;
  RenderFrame();
  counter += 1'000'000'000;
  RenderFrame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[3], 1);
  EXPECT_EQ(ViewHeight, 0);
}

TEST_F(FrameTest, SameCounterTwiceShowsFrameRateZero) {
  counter = 1'000'000'000;
  RenderFrame();
  // A second frame at the same count has zero elapsed time: the rate shows 0 and the text is still
  // drawn.
  RenderFrame();
  EXPECT_EQ(FrameRate, 0);
  EXPECT_EQ(TextColumns(gl->ReadPixels()).first, 2);  // still "FPS: 0"
}

TEST_F(ViewFixture, StartUpWithoutItsLevelReportsMapNotFound) {
  platform::MessageCapture messages;
  // The path is reported exactly as given, backslashes included, in the last captured message.
  EXPECT_FALSE(CreateEngine(TStartupOptions{.levelFile = "maps\\NoSuchLevel.bsp"}));
  EXPECT_FALSE(LevelLoaded);
  ASSERT_FALSE(messages.Messages().empty());
  EXPECT_EQ(messages.Messages().back().text, "Map not found: maps\\NoSuchLevel.bsp");
  EXPECT_TRUE(Camera && HiResTimer);  // created before the level load
}

TEST_F(FrameTest, OpenLevelPutsTheCameraOnThePlayerStartAndDrawsTheLevel) {
  const std::string file = "maps/Playground.bsp";  // built with the program's content
  if (!platform::FileExists(file)) GTEST_SKIP() << "the built Playground level is missing";
  platform::MessageCapture messages;
  // A separate load of the same file finds the spawn point handed out first; it is then cleared,
  // so only the engine's level remains.
  TQuake3BSP expected;
  ASSERT_TRUE(LoadLevel(expected, file));
  TSpawnPoint start{};
  NextSpawnPoint(expected, start);
  ClearLevel(expected);

  // A raised pitch and the crouch size make OpenLevel's reset visible: it must level the pitch and
  // restore the standing height.
  Camera->Pitch = 30;
  PlayerSize = CrouchSize;
  ASSERT_TRUE(OpenLevel(file));
  EXPECT_TRUE(LevelLoaded);
  EXPECT_TRUE(messages.Messages().empty());
  EXPECT_EQ(Camera->Position.x, start.Origin.x);
  EXPECT_EQ(Camera->Position.y, start.Origin.y);
  EXPECT_EQ(Camera->Position.z, start.Origin.z);
  EXPECT_EQ(Camera->Pitch, 0);
  EXPECT_FLOAT_EQ(Camera->Yaw, 90 - start.Angle);
  EXPECT_EQ(PlayerSize.y, StandSize.y);

  counter = 1'000'000'000;
  RenderFrame();
  counter += 20'000'000;
  RenderFrame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_LT(ClearShare(), 0.5) << "the level covers most of the view";
}

TEST_F(FrameTest, OpeningAFileThatIsNotALevelKeepsTheLevelAndThePlayer) {
  const std::string level = "maps/Playground.bsp";
  if (!platform::FileExists(level)) GTEST_SKIP() << "the built Playground level is missing";
  platform::MessageCapture messages;
  ASSERT_TRUE(OpenLevel(level));
  counter = 1'000'000'000;
  RenderFrame();
  // The player walks away from the start.
  Camera->Position.x += 40;
  PlacePlayerBody(Camera->Position);
  Camera->Yaw = 33;
  counter += 20'000'000;
  RenderFrame();
  const TVector3 camera = Camera->Position, player = GetPlayerPosition();
  // The world pointer and the level's counts are kept to prove that a failed open neither rebuilds
  // physics nor replaces the level.
  const NewtonWorld* world = PhysicsWorld.get();
  const int faces = Level.FaceCount, objects = Level.ObjectCount;
  ASSERT_GT(objects, 0);

  // The process id keeps this folder apart from other runs that share the temporary directory.
  const std::string dir = testing::TempDir() + "kez_open_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  };
  const auto levelBytes = platform::ReadWholeFile(level);
  ASSERT_TRUE(levelBytes);
  const std::string huge = write("huge.bsp", "");
  // 64 << 30 bytes is 64 GiB.
  std::filesystem::resize_file(huge, std::uint64_t{64} << 30);  // sparse: no disk space used
  const std::string files[] = {
      write("notes.bsp", "These are notes, not a level.\n"),
      write("empty.bsp", ""),
      write("damaged.bsp", std::string(levelBytes->begin(), levelBytes->begin() + levelBytes->size() / 2)),
      huge,
      dir + "/missing.bsp",
  };
  for (const std::string& file : files) {
    // Clearing before each file lets the count show that each failed open reports exactly one
    // message.
    messages.Clear();
    EXPECT_FALSE(OpenLevel(file)) << file;
    EXPECT_EQ(messages.Messages().size(), 1u) << file;
    EXPECT_TRUE(LevelLoaded) << file;
    EXPECT_EQ(PhysicsWorld.get(), world) << file;
    EXPECT_EQ(Level.FaceCount, faces) << file;
    EXPECT_EQ(Level.ObjectCount, objects) << file;
    EXPECT_EQ(Camera->Position.x, camera.x) << file;
    EXPECT_EQ(Camera->Position.z, camera.z) << file;
    EXPECT_EQ(Camera->Yaw, 33) << file;
    const TVector3 now = GetPlayerPosition();
    EXPECT_NEAR(now.x, player.x, 1e-3) << file;
    EXPECT_NEAR(now.z, player.z, 1e-3) << file;
  }
  std::filesystem::remove_all(dir);

  // The level goes on being played and drawn.
  counter += 20'000'000;
  RenderFrame();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_LT(ClearShare(), 0.5) << "the level covers most of the view";
}

}  // namespace
