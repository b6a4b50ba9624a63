// Thrown bodies, removing them, putting the level's objects back, the cap, and the grab, played
// through the headless runner on the Playground (and oa_dm1 where the corpus is unpacked) with the
// real physics.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "GlobalUnits/Kez_Global.h"
#include "SandboxRun.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "app/SandboxControls.h"
#include "app/ThreeDView_Engine.h"
#include "level/LevelPicture.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/newtonimport.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"
#include "rules/Kez_Sandbox.h"
#include "tools/kezplay/PlayOnPlayground.h"

namespace {

// The Playground's first start looks along -z over open floor, eye 50.5 units up. A slow throw
// lands on the flat floor well short of the far wall.
TEST(SandboxThrow, EveryKindFliesAlongTheViewAndLandsOnTheFloor) {
  struct Case {
    const char* kind;
    float yaw;  // degrees; the view looks along (sin yaw, 0, -cos yaw)
  };
  const Case cases[] = {{"football", 0}, {"bowlingball", -30}, {"pin", 20}, {"crate", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string script = "0 turn " + std::to_string(c.yaw) + "\n0.1 throw " + c.kind + " 100\n";
    const TSandboxRun run = RunSandbox(script, 6);
    ASSERT_EQ(run.state.thrown, 1);
    ASSERT_FALSE(run.frames.back().thrown.empty());
    EXPECT_EQ(run.state.objects.back().entityClass, std::string("thrown_") + c.kind);

    const float r = DegreesToRadians(c.yaw);
    const TVector3 view{std::sin(r), 0, -std::cos(r)};
    // A tenth of a second after the throw: 10 units along the view, nothing across it.
    const TVector3 start = run.frames[6].thrown[0], soon = run.frames[12].thrown[0];
    TVector3 moved;
    Subtract(soon, start, moved);
    EXPECT_NEAR(Dot(moved, view), 10, 1);
    EXPECT_LT(std::fabs(moved.x * view.z - moved.z * view.x), 0.1f);
    // It comes down onto the floor (y 0; gravity is weak, so it may tumble or roll on) and stays
    // in the level, well along the view from where it started.
    float lowest = start.y;
    for (std::size_t f = 6; f < run.frames.size(); ++f) lowest = std::min(lowest, run.frames[f].thrown[0].y);
    const TVector3 end = run.frames.back().thrown[0];
    EXPECT_LT(lowest, 20);
    EXPECT_GT(lowest, 0);
    EXPECT_LT(end.y, 60);
    EXPECT_GT(Dot(TVector3{end.x - start.x, 0, end.z - start.z}, view), 100);
  }
}

// The fastest throws of every kind, in eight directions level with the eye and eight aimed down at
// the floor: the bodies bounce about the Playground's walls and floor, and none leaves the level.
TEST(SandboxThrow, TheFastestThrowsStayInsideTheLevel) {
  std::string script;
  for (int i = 0; i < 16; ++i) {
    const double t = 0.05 * i;
    script += std::to_string(t) + " turn 45" + (i == 8 ? " 30" : "") + "\n";
    for (const char* kind : {"football", "bowlingball", "pin", "crate"})
      script += std::to_string(t + 0.02) + " throw " + kind + " 2000\n";
  }
  const TSandboxRun run = RunSandbox(script, 4);
  ASSERT_EQ(run.state.thrown, 64);
  const TVector3 lo = run.levelMins, hi = run.levelMaxs;
  ASSERT_LT(lo.x, hi.x);
  for (std::size_t f = 0; f < run.frames.size(); ++f) {
    for (std::size_t b = 0; b < run.frames[f].thrown.size(); ++b) {
      const TVector3& p = run.frames[f].thrown[b];
      const bool inside = p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
      ASSERT_TRUE(inside) << "body " << b << " at frame " << f << ": " << p.x << " " << p.y << " " << p.z;
    }
  }
}

// Only the bodies the view can show are drawn: a crate thrown ahead is drawn; after a half turn
// and a second throw, the first lies behind the eye and only the second is drawn.
TEST(SandboxDraw, BodiesOutsideTheViewAreLeftOut) {
  std::vector<kezplay::PlayCommand> commands;
  std::string error;
  ASSERT_TRUE(
      kezplay::ParseScript("0 throw crate 100\n1 turn 180\n1.1 throw crate 100\n", &commands, &error));
  kezplay::RunOptions options;
  options.seconds = 2.5;
  options.contentDir = testsupport::BinDir();
  options.width = 64;
  options.height = 48;
  std::vector<std::pair<int, int>> drawnOfThrown;
  options.afterFrame = [&](int frame) {
    if (frame != 50 && frame != 140) return;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Camera->Apply();
    drawnOfThrown.emplace_back(DrawThrownBodies(Level), ThrownBodyCount());
  };
  kezplay::PlayState state;
  ASSERT_TRUE(kezplay::RunPlay(options, commands, &state, &error)) << error;
  EXPECT_EQ(drawnOfThrown, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}}));
}

// Bodies in clusters the eye's cluster cannot see are left out too, and the picture stays the same:
// on oa_dm1, bodies thrown from every player start and come to rest, then seen from every start in
// eight headings, drawn with the level's visibility and without it.
TEST(SandboxDraw, BodiesBehindWallsAreLeftOutAndThePictureStaysTheSame) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the OpenArena corpus is not unpacked";
  std::string error;
  const auto gl = platform::OffscreenGLContext::Create(160, 100, &error);
  ASSERT_TRUE(gl) << error;
  platform::MessageCapture quiet;
  ResetGlobals();
  ASSERT_TRUE(InitView(160, 100));
  BaseDir = testsupport::BinDir();  // the kinds' meshes
  ASSERT_TRUE(CreateEngine(TStartupOptions{.levelFile = ""}));
  ASSERT_TRUE(OpenLevel(corpus + "/maps/oa_dm1.bsp"));
  ASSERT_TRUE(Level.Visibility.Usable()) << Level.Visibility.Problem;
  ASSERT_GT(Level.SpawnPointCount, 1);
  const auto eyeAt = [](const TSpawnPoint& start) {
    return TVector3{start.Origin.x, start.Origin.y + 30, start.Origin.z};
  };
  const TThrowKind kinds[] = {TThrowKind::Football, TThrowKind::Pin, TThrowKind::Crate,
                              TThrowKind::BowlingBall};
  for (const TSpawnPoint& start : Level.SpawnPoints)
    for (int heading = 0; heading < 8; ++heading) {
      const float r = DegreesToRadians(45.0f * static_cast<float>(heading));
      ASSERT_EQ(ThrowBody(kinds[heading % 4], eyeAt(start), {std::sin(r), -0.3f, -std::cos(r)}, 300),
                TThrowResult::Thrown);
    }
  for (int i = 0; i < 120; ++i) NewtonUpdate(PhysicsWorld.get(), 1.0f / 60);

  int views = 0, mismatches = 0, drawnWith = 0, drawnWithout = 0;
  for (const TSpawnPoint& start : Level.SpawnPoints)
    for (int heading = 0; heading < 8 && mismatches < 5; ++heading) {
      Camera->Position = eyeAt(start);
      Camera->ResetView(start.Angle);
      Camera->Yaw += 45.0f * static_cast<float>(heading);
      const auto with = ReadBackLevelDrawing(*gl, [&] { drawnWith += DrawThrownBodies(Level); });
      Level.Visibility.Problem = "left out for the comparison";
      const auto without = ReadBackLevelDrawing(*gl, [&] { drawnWithout += DrawThrownBodies(Level); });
      Level.Visibility.Problem.clear();
      ++views;
      if (with != without) {
        ADD_FAILURE() << "start at " << start.Origin.x << " " << start.Origin.z << ", heading "
                      << 45 * heading << ": the pictures differ";
        ++mismatches;
      }
    }
  ShutdownEngine();
  std::printf("%d views, %d bodies drawn of %d in the view volume\n", views, drawnWith, drawnWithout);
  // The comparison means something: bodies are in view, and walls hide a good share of those the
  // view volume takes in.
  EXPECT_GE(views, 16);
  EXPECT_GT(drawnWith, views);
  EXPECT_LT(drawnWith * 4, drawnWithout * 3);
}

// While thrown bodies exist a frame's update runs before the last frame is presented, beside its
// rasterising. A run of throws, a grab, a walk, a turn, a remove and throws again gives the same
// bodies, camera and pixels in every frame with that overlap on as with it off, and only the
// overlapped run ends with a frame waiting to be presented.
TEST(SandboxFrame, OverlappedFramesGiveTheSameBodiesAndPictures) {
  struct Run {
    // Per frame: the thrown bodies' and the level objects' matrices, the camera.
    std::vector<std::vector<float>> state;
    std::vector<std::vector<std::uint8_t>> pixels;  // of every fifth frame: a read waits for the frame
    bool pendingAtEnd = false;
    int thrownAtEnd = 0;
  };
  const char* script =
      "0 throw football 300\n0.05 throw pin 200\n0.1 throw crate 100\n0.15 throw bowlingball 400\n"
      "0.3 grab\n0.5 keydown W\n0.9 turn 30 10\n1.1 keyup W\n1.2 release\n1.4 remove\n"
      "1.6 throw crate 300\n1.7 throw football 500\n";
  auto play = [&](bool overlap) {
    Run run;
    std::vector<kezplay::PlayCommand> commands;
    std::string error;
    EXPECT_TRUE(kezplay::ParseScript(script, &commands, &error)) << error;
    kezplay::RunOptions options;
    options.seconds = 2.5;
    options.contentDir = testsupport::BinDir();
    options.width = 96;
    options.height = 72;
    options.afterFrame = [&](int frame) {
      std::vector<float> state;
      for (const auto& object : ThrownBodies())
        state.insert(state.end(), object->Matrix.m, object->Matrix.m + 16);
      for (const auto& object : Level.Objects)
        state.insert(state.end(), object->Matrix.m, object->Matrix.m + 16);
      state.insert(state.end(), {Camera->Position.x, Camera->Position.y, Camera->Position.z, Camera->Yaw});
      run.state.push_back(std::move(state));
      if (frame % 5 != 4) return;
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(options.width) * options.height * 4);
      glReadPixels(0, 0, options.width, options.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      run.pixels.push_back(std::move(pixels));
    };
    options.atEnd = [&] {
      run.thrownAtEnd = ThrownBodyCount();
      run.pendingAtEnd = PresentPendingFrame();
    };
    FrameOverlap = overlap;
    std::srand(1);  // the car's and the player box's colours are random
    kezplay::PlayState state;
    EXPECT_TRUE(kezplay::RunPlay(options, commands, &state, &error)) << error;
    FrameOverlap = true;
    return run;
  };
  const Run overlapped = play(true), serial = play(false);
  ASSERT_EQ(overlapped.state.size(), 150u);
  ASSERT_EQ(serial.state.size(), overlapped.state.size());
  EXPECT_TRUE(overlapped.pendingAtEnd);
  EXPECT_FALSE(serial.pendingAtEnd);
  for (std::size_t f = 0; f < serial.state.size(); ++f)
    ASSERT_EQ(overlapped.state[f], serial.state[f]) << "frame " << f;
  ASSERT_EQ(overlapped.pixels.size(), 30u);
  for (std::size_t f = 0; f < serial.pixels.size(); ++f)
    ASSERT_TRUE(overlapped.pixels[f] == serial.pixels[f]) << "frame " << 5 * f + 4;
  // The run did what it says: bodies in flight at the end, the picture not one colour.
  EXPECT_EQ(serial.thrownAtEnd, 2);
  EXPECT_NE(std::count(serial.pixels.back().begin(), serial.pixels.back().end(), serial.pixels.back()[0]),
            static_cast<std::ptrdiff_t>(serial.pixels.back().size()));
}

TEST(SandboxThrow, RemoveTakesTheThrownBodiesOutOfTheWorldAndLeavesTheLevelsOwn) {
  int bodiesWithThrown = 0, bodiesAfter = 0;
  std::vector<kezplay::PlayCommand> commands;
  std::string error;
  ASSERT_TRUE(kezplay::ParseScript("0 throw crate\n0.1 throw pin\n0.2 throw football\n1 remove\n", &commands,
                                   &error));
  kezplay::RunOptions options;
  options.seconds = 1.5;
  options.contentDir = testsupport::BinDir();
  options.width = 64;
  options.height = 48;
  auto countBodies = [] {
    int n = 0;
    NewtonWorldForEachBodyDo(PhysicsWorld.get(), [&n](NewtonBody*) { ++n; });
    return n;
  };
  options.afterFrame = [&](int frame) {
    if (frame == 50) bodiesWithThrown = countBodies();
    if (frame == 89) bodiesAfter = countBodies();
  };
  kezplay::PlayState state;
  ASSERT_TRUE(kezplay::RunPlay(options, commands, &state, &error)) << error;
  EXPECT_EQ(bodiesWithThrown - bodiesAfter, 3);
  EXPECT_EQ(state.thrown, 0);
  for (const auto& object : state.objects)
    EXPECT_EQ(object.entityClass.rfind("thrown_", 0), std::string::npos);
}

TEST(SandboxThrow, TheCapHoldsAtTwoThousandSaysSoAndARemoveMakesRoom) {
  // Frozen, so two thousand bodies in one place cost no physics; removed before the clock runs.
  std::string script = "0 freeze on\n";
  for (int i = 0; i < MaxThrownBodies + 5; ++i) script += "0 throw pin\n";
  script += "0.05 remove\n0.05 throw football\n0.05 freeze off\n";
  std::vector<std::size_t> counts;
  std::string note;
  const kezplay::PlayState state = PlayOnPlayground(script, 0.1, [&](int frame) {
    counts.push_back(ThrownBodies().size());
    if (frame == 0) note = SandboxStatus().note;
  });
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.front(), static_cast<std::size_t>(MaxThrownBodies));
  EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), static_cast<std::size_t>(MaxThrownBodies));
  EXPECT_NE(note.find("2,000"), std::string::npos) << note;
  EXPECT_EQ(state.thrown, 1);  // room again after the remove
}

TEST(SandboxPutBack, EveryLevelObjectReturnsToItsSpawn) {
  // A run of the bowling ball down the lane, from the README: R, then a short run behind it.
  const std::string bowl =
      "0 keydown R\n0.1 keyup R\n1.5 keydown shift\n1.5 keydown W\n1.8 keyup W\n1.8 keyup shift\n";
  const TSandboxRun spawned = RunSandbox("", 0.05);
  const TSandboxRun rolled = RunSandbox(bowl, 6);
  const TSandboxRun back = RunSandbox(bowl + "6 putback\n", 6.1);
  ASSERT_EQ(spawned.frames[0].objects.size(), back.frames.back().objects.size());
  bool anyMoved = false;
  for (std::size_t i = 0; i < spawned.frames[0].objects.size(); ++i)
    anyMoved = anyMoved || Distance(rolled.frames.back().objects[i], spawned.frames[0].objects[i]) > 10;
  EXPECT_TRUE(anyMoved) << "the run moved nothing to put back";
  // Put back at the spawn: a few frames of settling at most.
  for (std::size_t i = 0; i < spawned.frames[0].objects.size(); ++i)
    EXPECT_LT(Distance(back.frames.back().objects[i], spawned.frames[0].objects[i]), 2) << "object " << i;
}

// The point the middle of the view shows at the given distance, yaw and pitch (degrees).
TVector3 AlongView(const TVector3& eye, float distance, float yaw, float pitch) {
  const float y = DegreesToRadians(yaw), p = DegreesToRadians(pitch);
  return {eye.x + distance * std::sin(y) * std::cos(p), eye.y - distance * std::sin(p),
          eye.z - distance * std::cos(y) * std::cos(p)};
}

TEST(SandboxGrab, AGrabbedBodyFollowsTheCrossHairAndFallsWhenReleased) {
  // A crate tossed slowly ahead is caught in the middle of the view, carried while the view turns
  // 60 degrees right and 20 down, then let go.
  const TSandboxRun run = RunSandbox("0 throw crate 50\n0.05 grab\n1.5 turn 60 20\n3 release\n", 4.5);
  ASSERT_EQ(run.frames.back().thrown.size(), 1u);
  const TFrameRecord& held = run.frames[88];     // t = 1.48 s, before the turn
  const TFrameRecord& turned = run.frames[175];  // t = 2.93 s
  ASSERT_GT(held.grabDistance, 0);
  // The held point sits on the middle of the view at the grab's distance, before and after the
  // turn (the spring lets it hang 0.14 units low).
  EXPECT_LT(Distance(held.picked, AlongView(held.eye, held.grabDistance, 0, 0)), 1);
  EXPECT_LT(Distance(turned.picked, AlongView(turned.eye, turned.grabDistance, 60, 20)), 1);
  EXPECT_GT(turned.thrown[0].x, held.thrown[0].x + 10);
  // Released: it falls to the floor.
  EXPECT_FALSE(run.state.grabbing);
  EXPECT_EQ(run.frames.back().grabDistance, 0);
  EXPECT_LT(run.frames.back().thrown[0].y, 20);
}

TEST(SandboxGrab, TheWheelMovesAHeldBodyAwayAndTheLevelIsNeverPicked) {
  const TSandboxRun run = RunSandbox("0 throw football 50\n0.05 grab\n1 wheel 5\n", 2.5);
  EXPECT_TRUE(run.state.grabbing);
  const TFrameRecord& before = run.frames[58];
  const TFrameRecord& after = run.frames.back();
  // Five notches of a tenth of the distance each, but at least 4 units.
  EXPECT_NEAR(after.grabDistance, before.grabDistance + 5 * std::max(4.0f, before.grabDistance / 10), 0.01f);
  EXPECT_LT(Distance(after.picked, AlongView(after.eye, after.grabDistance, 0, 0)), 1);

  // Looking down at the floor, or at nothing: nothing is grabbed.
  for (const char* script : {"0 turn 0 60\n0.1 grab\n", "0.1 grab\n"}) {
    const TSandboxRun empty = RunSandbox(script, 0.3);
    EXPECT_FALSE(empty.state.grabbing) << script;
  }
}

}  // namespace
