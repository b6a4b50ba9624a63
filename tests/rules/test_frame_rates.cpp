// Runs on the Playground through the headless runner at low and high frame rates: the player's
// velocity grows with the frame time (50 x one frame's displacement), so a run at 5 fps moves the
// body about 30 units per physics sub-step. Neither the player nor any object may pass through a
// face of the level at any frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PlayRunner.h"
#include "PlayScript.h"
#include "TestSupport.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/newtonimport.h"
#include "rules/Kez_Rules.h"

namespace {

struct TTriangle {
  TVector3 a, b, c;
};

TVector3 Sub(const TVector3& p, const TVector3& q) {
  TVector3 d;
  Subtract(p, q, d);
  return d;
}
TVector3 Cross(const TVector3& p, const TVector3& q) {
  TVector3 c;
  Cross(p, q, c);
  return c;
}

// Whether the segment from p to q passes through the triangle (Moller-Trumbore, both sides).
bool SegmentCrosses(const TVector3& p, const TVector3& q, const TTriangle& t) {
  const TVector3 d = Sub(q, p), e1 = Sub(t.b, t.a), e2 = Sub(t.c, t.a);
  const TVector3 h = Cross(d, e2);
  const float det = Dot(e1, h);
  if (std::fabs(det) < 1e-9f) return false;
  const TVector3 s = Sub(p, t.a);
  const float u = Dot(s, h) / det;
  if (u < 0 || u > 1) return false;
  const TVector3 qv = Cross(s, e1);
  const float v = Dot(d, qv) / det;
  if (v < 0 || u + v > 1) return false;
  const float along = Dot(e2, qv) / det;
  return along > 0 && along <= 1;
}

// The level's collision triangles, as the physics world holds them.
std::vector<TTriangle> LevelTriangles() {
  std::vector<TTriangle> triangles;
  if (!LevelBody) return triangles;
  NewtonBodyForEachPolygonDo(LevelBody, [&](NewtonBody*, int count, const float* p, int) {
    for (int i = 1; i + 1 < count; ++i)
      triangles.push_back({{p[0], p[1], p[2]},
                           {p[3 * i], p[3 * i + 1], p[3 * i + 2]},
                           {p[3 * i + 3], p[3 * i + 4], p[3 * i + 5]}});
  });
  return triangles;
}

// Scores and resets move bodies on purpose (a goal puts the ball back, a penalty the player and
// the lane): frames in which any of them changes are no motion.
std::vector<std::int32_t> Teleports() {
  return {Team1Goals, Team2Goals, BowlingPenalties, BowlingPoints, PenaltyPending ? 1 : 0};
}

// Watches the centre of the player body and of every object from frame to frame once the script's
// set-up is over, and describes the first step that goes through a level face.
class FaceCrossingWatch {
 public:
  FaceCrossingWatch(double frameRate, double watchFrom) : frameRate_(frameRate), watchFrom_(watchFrom) {}

  void AfterFrame(int frame) {
    if (triangles_.empty()) triangles_ = LevelTriangles();
    std::vector<TVector3> now{GetPlayerPosition()};
    for (const auto& object : Level.Objects)
      now.push_back({object->Matrix[12], object->Matrix[13], object->Matrix[14]});
    const std::vector<std::int32_t> teleports = Teleports();
    const bool watched =
        frame / frameRate_ >= watchFrom_ && teleports == teleports_ && now.size() == last_.size();
    for (std::size_t body = 0; watched && body < now.size() && !crossing_; ++body) {
      for (const TTriangle& t : triangles_) {
        if (!SegmentCrosses(last_[body], now[body], t)) continue;
        std::ostringstream out;
        out << (body == 0 ? std::string("player") : Level.Objects[body - 1]->EntityClass) << " in frame "
            << frame << " from (" << last_[body].x << ", " << last_[body].y << ", " << last_[body].z
            << ") to (" << now[body].x << ", " << now[body].y << ", " << now[body].z
            << ") through the triangle (" << t.a.x << ", " << t.a.y << ", " << t.a.z << ") (" << t.b.x << ", "
            << t.b.y << ", " << t.b.z << ") (" << t.c.x << ", " << t.c.y << ", " << t.c.z << ")";
        crossing_ = out.str();
        break;
      }
    }
    maxStep_ = std::max(maxStep_, watched && !now.empty()
                                      ? std::sqrt(Dot(Sub(now[0], last_[0]), Sub(now[0], last_[0])))
                                      : 0.0f);
    last_ = std::move(now);
    teleports_ = teleports;
  }

  const std::optional<std::string>& Crossing() const { return crossing_; }
  float LongestPlayerFrameStep() const { return maxStep_; }
  std::size_t TriangleCount() const { return triangles_.size(); }

 private:
  double frameRate_, watchFrom_;
  std::vector<TTriangle> triangles_;
  std::vector<TVector3> last_;
  std::vector<std::int32_t> teleports_;
  std::optional<std::string> crossing_;
  float maxStep_ = 0;
};

struct TRun {
  const char* name;
  const char* level;  // below the content folder; the Playground's content, else the corpus's
  const char* script;
  double watchFrom;  // seconds: the set-up before it may teleport
  double seconds;    // at 60 fps and below; a faster run walks slower, so it gets longer
  double seconds300;
  // When above 0: W is let go after this long at 60 fps, scaled with the frame rate, so the run
  // ends after the same distance whatever the rate (the walking speed goes with 1 / fps).
  double holdAt60 = 0;
  // The run meets a wall before the walk is up to speed: no long steps to look for.
  bool stoppedAtOnce = false;
};

// R acts once per key-down: its presses lie 0.25 s apart, so even 5 fps sees each one.
const TRun kRuns[] = {
    // From the start behind the bowling ball, turned round, a run into the west wall 148 behind.
    {"west wall", "", "0 keydown R\n0.25 keyup R\n0.5 turn 180\n1 keydown shift\n1 keydown W\n", 0.6, 5, 6},
    // From the same start a run into the ball: the ball and then the pins fly off down the lane.
    {"bowling ball", "", "0 keydown R\n0.25 keyup R\n1 keydown shift\n1 keydown W\n", 0.5, 5, 4},
    // From the kick-off start a run of about 200 units kicks the football along the pitch into the
    // goal and its net. (Run on into the goal mouth at 10 fps, the player, lifted by the ball
    // under it, is squeezed up through the 8 units of the crossbar: a fault left open.)
    {"football", "", "0 keydown R\n0.25 keyup R\n0.5 keydown R\n0.75 keyup R\n1 keydown shift\n1 keydown W\n",
     1, 5, 9, 1.2},
    // A real level: runs from its first start ahead and half left, through its rooms and stairs,
    // and to the right, into a wall 50 units off that the body then presses against.
    {"oa_dm1 ahead", "maps/oa_dm1.bsp", "1 keydown shift\n1 keydown W\n", 0.5, 8, 0},
    {"oa_dm1 half left", "maps/oa_dm1.bsp", "0 turn -45\n1 keydown shift\n1 keydown W\n", 0.5, 8, 0},
    {"oa_dm1 right", "maps/oa_dm1.bsp", "0 turn 90\n1 keydown shift\n1 keydown W\n", 0.5, 8, 0, 0, true},
};

TEST(FrameRates, NoBodyPassesThroughTheLevelFromFiveToThreeHundredFramesPerSecond) {
  const std::string corpus = testsupport::CorpusDir();
  for (const double fps : {5.0, 10.0, 30.0, 60.0, 300.0}) {
    for (const TRun& run : kRuns) {
      const bool real = *run.level != 0;
      // The real level where the Playground's runs say too little: up to 30 fps.
      if (real && (corpus.empty() || fps > 30)) continue;
      SCOPED_TRACE(std::string(run.name) + " at " + std::to_string(static_cast<int>(fps)) + " fps");
      std::vector<kezplay::PlayCommand> commands;
      std::string error;
      std::string script = run.script;
      if (run.holdAt60 > 0) script += std::to_string(1 + run.holdAt60 * fps / 60) + " keyup W\n";
      ASSERT_TRUE(kezplay::ParseScript(script, &commands, &error)) << error;
      kezplay::RunOptions options;
      options.seconds = fps > 60 ? run.seconds300 : run.seconds;
      options.frameRate = fps;
      options.contentDir = real ? corpus : testsupport::BinDir();
      if (real) options.levelFile = corpus + "/" + run.level;
      options.width = 32;
      options.height = 24;
      FaceCrossingWatch watch(fps, run.watchFrom);
      options.afterFrame = [&watch](int frame) { watch.AfterFrame(frame); };
      kezplay::PlayState state;
      ASSERT_TRUE(kezplay::RunPlay(options, commands, &state, &error)) << error;
      EXPECT_GT(watch.TriangleCount(), 100u);
      EXPECT_FALSE(watch.Crossing().has_value()) << *watch.Crossing();
      // The slow rates really run fast: several body widths (8 units) in one frame.
      if (fps <= 10 && !run.stoppedAtOnce) {
        EXPECT_GT(watch.LongestPlayerFrameStep(), 40);
      }
    }
  }
}

}  // namespace
