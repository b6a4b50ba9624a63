// Visibility culling: on real OpenArena levels the level drawing with culling gives the same
// pixels as the full drawing along a path of views; damaged visibility lumps leave a level that
// loads and draws every face.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "LevelFixtures.h"
#include "LevelPicture.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "level/Q3BSP.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace {

// Size in pixels of the off-screen context and of the view that InitView sets up from it.
constexpr int kWidth = 640, kHeight = 400;  // pixels

// Reads the whole file into memory. A file that cannot be opened gives an empty vector, which is
// what the PNG check near the end of the file guards against.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- The picture ----

class CullingPicture : public ::testing::TestWithParam<const char*> {
 protected:
  // Skips when there is no corpus. The off-screen context is created before InitView, CreateEngine
  // and OpenLevel run. The map comes from the test parameter: for example, oa_dm1 opens
  // <corpus>/maps/oa_dm1.bsp.
  void SetUp() override {
    corpus = testsupport::CorpusDir();
    if (corpus.empty()) GTEST_SKIP() << "the OpenArena corpus is not unpacked";
    std::string error;
    gl = platform::OffscreenGLContext::Create(kWidth, kHeight, &error);
    ASSERT_TRUE(gl) << error;
    ResetGlobals();
    ASSERT_TRUE(InitView(kWidth, kHeight));
    BaseDir = corpus;
    ASSERT_TRUE(CreateEngine(TStartupOptions{.levelFile = ""}));
    ASSERT_TRUE(OpenLevel(corpus + "/maps/" + GetParam() + ".bsp"));
  }
  // VisibilityCulling is a global, so it is switched off again to keep later tests drawing the
  // full level.
  void TearDown() override { VisibilityCulling = false; }

  // The level drawing of one view as the frame does it, read back.
  std::vector<std::uint8_t> Draw(bool culling) {
    // Only the switch changes between the two calls, so the camera placed by the caller is the
    // same for both drawings.
    VisibilityCulling = culling;
    return ReadBackLevelDrawing(*gl);
  }

  std::string corpus;
  std::unique_ptr<platform::OffscreenGLContext> gl;
  platform::MessageCapture quiet;
};

// From each player start (up to six): eight headings, each level, looking up and looking down;
// and halfway to the next start (in the open, in a wall or outside the level), eight headings.
// Every pixel of every view must match; culling must also leave faces out of most views.
TEST_P(CullingPicture, EveryPixelMatchesTheFullDrawing) {
  // Without usable visibility data the comparison would only compare two full drawings, so the
  // test stops here and reports the stored reason.
  ASSERT_TRUE(Level.Visibility.Usable()) << Level.Visibility.Problem;
  // Model 0's face count is what a drawing without culling covers; a culled view draws fewer.
  const int worldFaces = Level.Models[0].FaceCount;
  int views = 0, culledViews = 0, mismatches = 0;
  long long drawnFaces = 0;
  // Even values of s stand at start s/2, and odd values stand halfway to the next start. The
  // modulo uses SpawnPointCount, so with three starts s=5 goes halfway from start 2 back to start
  // 0.
  const int starts = std::min(Level.SpawnPointCount, 6);
  for (int s = 0; s < 2 * starts; ++s) {
    const TSpawnPoint& start = Level.SpawnPoints[s / 2];
    TVector3 eye = start.Origin;
    if (s % 2 == 1)
      Midpoint(start.Origin, Level.SpawnPoints[(s / 2 + 1) % Level.SpawnPointCount].Origin, eye);
    // A start gives 8 headings × 3 pitches = 24 views, and a midpoint gives 8. Six starts
    // therefore give 6 × (24 + 8) = 192 views.
    for (int heading = 0; heading < 8; ++heading)
      for (const float pitch : {0.0f, -35.0f, 35.0f}) {
        if (s % 2 == 1 && pitch != 0) continue;
        Camera->Position = eye;
        // The headings turn in 45-degree steps from the start's own facing. ResetView comes first
        // so that the yaw added for the previous heading does not build up.
        Camera->ResetView(start.Angle);
        Camera->Yaw += 45.0f * heading;
        Camera->Pitch = pitch;
        // The full drawing runs first, so the counters read below are the ones left by the culled
        // drawing, the last to run.
        const std::vector<std::uint8_t> full = Draw(false);
        const std::vector<std::uint8_t> culled = Draw(true);
        ++views;
        // A view counts as culled only when it drew fewer faces than the world model holds.
        if (Level.Visibility.LastFaceCount < worldFaces) ++culledViews;
        drawnFaces += Level.Visibility.LastFaceCount;
        if (full != culled) {
          std::size_t differing = 0;
          // Counts differing bytes of the read-back buffer, not pixels.
          for (std::size_t i = 0; i < full.size(); ++i) differing += full[i] != culled[i];
          ADD_FAILURE() << "start " << s << ", heading " << 45 * heading << ", pitch " << pitch << ": "
                        << differing << " bytes differ (eye cluster " << Level.Visibility.LastEyeCluster
                        << ", " << Level.Visibility.LastFaceCount << " of " << worldFaces << " faces)";
          // Stops after five mismatching views to keep the output short. This skips the summary
          // check below.
          if (++mismatches >= 5) return;
        }
      }
  }
  // Strictly more than three quarters: with 192 views, 192*3/4 = 144, so at least 145 views must
  // leave faces out.
  EXPECT_GT(culledViews, views * 3 / 4) << "culling left faces out of too few views";
  std::printf("%s: %d views, %d culled, %.0f of %d world faces drawn on average\n", GetParam(), views,
              culledViews, static_cast<double>(drawnFaces) / views, worldFaces);
}

// Each map name becomes one instance of the picture test.
INSTANTIATE_TEST_SUITE_P(OpenArena, CullingPicture,
                         ::testing::Values("oa_dm1", "oa_thor", "aggressor", "oa_ctf2", "czest1dm"));

// ---- The visibility lumps: damage gives no culling, never a refused level ----

std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // Reads four bytes in host byte order; memcpy avoids any alignment demand. The caller must keep
  // at+4 within the buffer.
  std::int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
// Overwrites four bytes in place with the same byte order Int32At reads.
void SetInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v) {
  std::memcpy(bytes.data() + at, &v, 4);
}
// The directory entries start at byte 8, eight bytes each, with the lump's offset first. The table
// below writes lengths at 12 + 8 * lump. For lump 3 the offset is read at 32 and the length at 36.
std::size_t LumpOffset(const std::vector<std::uint8_t>& bytes, int lump) {
  return static_cast<std::size_t>(Int32At(bytes, 8 + 8 * lump));
}

// what names the case in failure output, apply edits the file bytes in place, and problem must
// appear somewhere in the reason Visibility.Problem gives.
struct Damage {
  const char* what;
  void (*apply)(std::vector<std::uint8_t>&);
  const char* problem;  // part of the reason given
};

// Each entry changes one value in a copy of oa_dm1: a lump length or offset, a count at the head
// of the visibility lump, or one field of a node, leaf, leaf-face or plane record. "A node that is
// its own child" writes 1 at 36 + 4, the first child field of node 1.
const Damage kDamages[] = {
    {"no visibility lump", [](auto& b) { SetInt32(b, 12 + 8 * bspfile::kVisibility, 0); },
     "no visibility data"},
    {"visibility lump past the end",
     [](auto& b) { SetInt32(b, 8 + 8 * bspfile::kVisibility, static_cast<std::int32_t>(b.size())); },
     "does not fit in the file"},
    {"more clusters than the bits hold",
     [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kVisibility), 1 << 20); }, "does not fit in its"},
    {"rows too short for the clusters",
     [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kVisibility) + 4, 1); }, "does not fit in its"},
    {"nodes lump not whole records",
     [](auto& b) { SetInt32(b, 12 + 8 * bspfile::kNodes, Int32At(b, 12 + 8 * bspfile::kNodes) - 1); },
     "no whole number"},
    {"no nodes", [](auto& b) { SetInt32(b, 12 + 8 * bspfile::kNodes, 0); }, "no BSP tree"},
    {"a node that is its own child", [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kNodes) + 36 + 4, 1); },
     "no tree"},
    {"a child node shared by two parents",
     [](auto& b) {
       // Node 0's first child is a node in oa_dm1; its second child becomes that node too.
       const std::size_t nodes = LumpOffset(b, bspfile::kNodes);
       // Copies the first child field at +4 into the second at +8.
       SetInt32(b, nodes + 4 + 4, Int32At(b, nodes + 4));
     },
     "no tree"},
    {"a node plane past the planes", [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kNodes), 1 << 30); },
     "uses plane"},
    {"a leaf child past the leaves",
     [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kNodes) + 8, -(1 << 30)); }, "as a child"},
    {"a leaf in a cluster past the clusters",
     [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kLeaves) + 48, 1 << 20); }, "is in cluster"},
    {"a leaf listing past the leaf faces",
     [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kLeaves) + 48 + 36, 1 << 30); }, "lists leaf faces"},
    {"a leaf face past the faces", [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kLeafFaces), 1 << 30); },
     "names face"},
    {"a negative leaf-faces offset", [](auto& b) { SetInt32(b, 8 + 8 * bspfile::kLeafFaces, -4); },
     "does not fit in the file"},
    {"a plane that is not a number",
     [](auto& b) { SetInt32(b, LumpOffset(b, bspfile::kPlanes) + 12, 0x7fc00000); }, "not a finite number"},
};

// The undamaged file is checked first, so each later failure is caused by that case's damage.
TEST(CullingLumps, DamageLeavesTheLevelLoadedWithoutCulling) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the OpenArena corpus is not unpacked";
  const std::vector<std::uint8_t> original = ReadBytes(corpus + "/maps/oa_dm1.bsp");
  levelfixtures::TempDir dir;
  // Column-major identity matrices, used as both view and projection.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  {
    TLevelFile file;
    std::string error;
    // The scope ends the undamaged record before the loop.
    ASSERT_TRUE(ReadLevelFile(dir.Write("maps/whole.bsp", original), file, error)) << error;
    EXPECT_TRUE(file.Record.Visibility.Usable()) << file.Record.Visibility.Problem;
  }
  // Each case starts from a fresh copy and overwrites the same damaged.bsp. The file must still
  // load; only the culling is refused.
  for (const Damage& damage : kDamages) {
    std::vector<std::uint8_t> bytes = original;
    damage.apply(bytes);
    TLevelFile file;
    std::string error;
    ASSERT_TRUE(ReadLevelFile(dir.Write("maps/damaged.bsp", bytes), file, error))
        << damage.what << ": " << error;
    TLevelVisibility& vis = file.Record.Visibility;
    EXPECT_FALSE(vis.Usable()) << damage.what;
    EXPECT_NE(vis.Problem.find(damage.problem), std::string::npos) << damage.what << ": " << vis.Problem;
    // A null face list is how the selection says "no culling": the caller draws every face.
    EXPECT_EQ(SelectVisibleFaces(vis, file.Record, identity, identity), nullptr) << damage.what;
  }
}

// The program's own levels carry no tree: they draw every face.
TEST(CullingLumps, LevelWithoutVisibilityDrawsEveryFace) {
  levelfixtures::TempDir dir;
  TLevelFile file;
  std::string error;
  ASSERT_TRUE(
      ReadLevelFile(dir.Write("maps/small.bsp", bspfile::Write(levelfixtures::SmallLevel())), file, error))
      << error;
  // The exact reason text for a level written without visibility lumps.
  EXPECT_EQ(file.Record.Visibility.Problem, "it has no visibility data");
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(SelectVisibleFaces(file.Record.Visibility, file.Record, identity, identity), nullptr);
}

// Eyes inside the level choose a sorted set without repeats; an eye outside it falls back.
TEST(CullingLumps, EyeOutsideTheLevelFallsBackAndInsideChoosesFileOrder) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the OpenArena corpus is not unpacked";
  TLevelFile file;
  std::string error;
  ASSERT_TRUE(ReadLevelFile(corpus + "/maps/oa_dm1.bsp", file, error)) << error;
  TQuake3BSP& level = file.Record;
  ASSERT_GT(level.SpawnPointCount, 0);
  // A wide symmetric projection (near 4, far 10000) and a view standing at the eye.
  const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.0008f, -1, 0, 0, -8.0032f, 0};
  const auto viewFrom = [](const TVector3& eye, float out[16]) {
    // No rotation, only a translation by minus the eye in the last column.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye.x, -eye.y, -eye.z, 1};
    std::memcpy(out, m, sizeof m);
  };
  float modelview[16];
  // An eye a million units out on every axis lies in no cluster of the level, so the selection
  // falls back to null.
  viewFrom({1e6f, 1e6f, 1e6f}, modelview);
  EXPECT_EQ(SelectVisibleFaces(level.Visibility, level, modelview, projection), nullptr);

  const TVector3 eye = level.SpawnPoints[0].Origin;
  // The first player start, raised 20 units along y.
  viewFrom({eye.x, eye.y + 20, eye.z}, modelview);
  const std::vector<std::int32_t>* faces = SelectVisibleFaces(level.Visibility, level, modelview, projection);
  ASSERT_NE(faces, nullptr);
  EXPECT_FALSE(faces->empty());
  EXPECT_LT(static_cast<int>(faces->size()), level.Models[0].FaceCount);
  // greater_equal finds the first pair with a >= b; finding none means the list is strictly
  // increasing, so it is sorted without repeats.
  EXPECT_TRUE(std::adjacent_find(faces->begin(), faces->end(), std::greater_equal<>()) == faces->end());
  EXPECT_GE(level.Visibility.LastEyeCluster, 0);
}

// The tools' switch: kezplay's frames are the program's own with a fixed frame time, so a walk
// with and without --culling must end in the same picture, frame-rate text included.
TEST(CullingTools, KezplayPictureIsTheSameWithTheSwitchAndKezinspectReportsTheData) {
  const std::string corpus = testsupport::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the OpenArena corpus is not unpacked";
  levelfixtures::TempDir dir;
  // Both runs use the same scripted walk: W pressed at 0, a turn at 0.4, W released at 0.8. Only
  // the PNG path and --culling differ between the two commands.
  const std::string play =
      "printf '0 keydown W\\n0.4 turn 120 -10\\n0.8 keyup W\\n' | ./kezplay -s 1.2 --script - "
      "--size 400x300 --content '" +
      corpus + "' maps/oa_dm1.bsp --png ";
  const testsupport::CommandRun full = testsupport::RunCommand(play + "'" + dir.File("full.png") + "'");
  const testsupport::CommandRun culled =
      testsupport::RunCommand(play + "'" + dir.File("culled.png") + "' --culling");
  ASSERT_EQ(full.status, 0) << full.output;
  ASSERT_EQ(culled.status, 0) << culled.output;
  // The program's printed output must be identical with and without culling, as well as the
  // pictures.
  EXPECT_EQ(full.output, culled.output);  // the same final state
  const std::vector<std::uint8_t> a = ReadBytes(dir.File("full.png")), b = ReadBytes(dir.File("culled.png"));
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the pictures differ";

  const testsupport::CommandRun inspect =
      testsupport::RunCommand("./kezinspect --content '" + corpus + "' maps/oa_dm1.bsp");
  ASSERT_EQ(inspect.status, 0) << inspect.output;
  // The report must show usable visibility with an empty problem and oa_dm1's cluster and leaf
  // counts.
  EXPECT_NE(inspect.output.find("\"visibility\": {\"culling\": true, \"problem\": \"\", \"clusters\": 422, "
                                "\"leaves\": 1123}"),
            std::string::npos)
      << inspect.output;
}

}  // namespace
