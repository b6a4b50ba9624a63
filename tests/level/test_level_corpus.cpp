// The real corpus: every OpenArena level loads with the inspector's code, its counts agree with a
// reading of the file written here, and the program's frame draws a picture of it.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LevelInspect.h"
#include "LevelRender.h"
#include "TestSupport.h"
#include "level/LevelLook.h"
#include "level/Q3BSP.h"
#include "platform/FileSystem.h"
#include "platform/OffscreenGL.h"

namespace {

// A player start as the entity text writes it, in the file's axes (z up).
struct FileStart {
  double x = 0, y = 0, z = 0, angle = 0;
};

// What the file itself says, read without the engine's loader.
struct FileFacts {
  std::string magic;
  std::int32_t version = 0;
  long vertices = 0, faces = 0, meshVerts = 0, models = 0, textures = 0;
  long faceTypes[5] = {};  // index 1..4; 0 for any other type
  long entityBlocks = 0;
  std::vector<FileStart> playerStarts;  // in file order
};

std::int32_t Int32(const std::vector<char>& bytes, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Records in a lump: its length over the record size, to nearest with halves to even.
long Records(std::int32_t length, int size) {
  std::fesetround(FE_TONEAREST);
  return std::lrint(static_cast<double>(length) / size);
}

FileFacts ReadFacts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FileFacts f;
  if (bytes.size() < 144) return f;
  f.magic.assign(bytes.data(), 4);
  f.version = Int32(bytes, 4);
  const auto offset = [&](int lump) { return Int32(bytes, 8 + lump * 8); };
  const auto length = [&](int lump) { return Int32(bytes, 12 + lump * 8); };
  f.textures = Records(length(1), 72);
  f.models = Records(length(7), 40);
  f.vertices = Records(length(10), 44);
  f.meshVerts = Records(length(11), 4);
  f.faces = Records(length(13), 104);
  for (long i = 0; i < f.faces; ++i) {
    const std::int32_t type = Int32(bytes, offset(13) + i * 104 + 8);
    ++f.faceTypes[type >= 1 && type <= 4 ? type : 0];
  }
  // Entity blocks: braces outside quoted text. Inside a block the quoted strings alternate key and
  // value; a block whose classname is a player start gives its origin and angle.
  std::string text(bytes.data() + offset(0), static_cast<std::size_t>(length(0)));
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> strings;
  std::string current;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      if (quoted) strings.push_back(current);
      current.clear();
      quoted = !quoted;
    } else if (quoted) {
      current += c;
    } else if (c == '{') {
      strings.clear();
    } else if (c == '}') {
      ++f.entityBlocks;
      std::map<std::string, std::string> keys;
      for (std::size_t i = 0; i + 1 < strings.size(); i += 2) keys.emplace(strings[i], strings[i + 1]);
      if (keys["classname"] == "info_player_deathmatch" || keys["classname"] == "info_player_start") {
        FileStart start;
        std::istringstream(keys["origin"]) >> start.x >> start.y >> start.z;
        std::istringstream(keys["angle"]) >> start.angle;
        f.playerStarts.push_back(start);
      }
      strings.clear();
    }
  }
  return f;
}

std::vector<std::string> CorpusLevels() {
  const std::string dir = testsupport::CorpusDir();
  if (dir.empty()) return {};
  std::vector<std::string> levels;
  for (const std::string& name : platform::ListFiles(dir + "/maps", "*.bsp")) levels.push_back(name);
  return levels;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  return testsupport::LevelTestName(info.param);
}

class CorpusLevel : public ::testing::TestWithParam<std::string> {
 protected:
  std::string Content() const { return testsupport::CorpusDir(); }
  std::string Path() const { return Content() + "/maps/" + GetParam(); }
  // Two frames of the level at 160 x 100 from its player start.
  kezrender::RenderOptions SmallRender() const {
    kezrender::RenderOptions options;
    options.level = Path();
    options.content = Content();
    options.width = 160;
    options.height = 100;
    options.frames = 2;
    return options;
  }
};

TEST_P(CorpusLevel, LoadsWithCountsAsInTheFile) {
  const FileFacts facts = ReadFacts(Path());
  std::string glError;
  const auto gl = platform::OffscreenGLContext::Create(16, 16, &glError);
  ASSERT_TRUE(gl) << glError;
  kezinspect::LevelSummary s;
  ASSERT_TRUE(kezinspect::InspectLevel(Path(), Content(), s))
      << (s.messages.empty() ? std::string("no message") : s.messages[0]);
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(s.magic, facts.magic);
  EXPECT_EQ(s.version, facts.version);
  EXPECT_EQ(s.vertices, facts.vertices);
  EXPECT_EQ(s.faces, facts.faces);
  EXPECT_EQ(s.meshVertices, facts.meshVerts);
  EXPECT_EQ(s.models, facts.models);
  EXPECT_EQ(s.textures, facts.textures);
  EXPECT_EQ(s.polygonFaces, facts.faceTypes[1]);
  EXPECT_EQ(s.patchFaces, facts.faceTypes[2]);
  EXPECT_EQ(s.meshFaces, facts.faceTypes[3]);
  EXPECT_EQ(s.billboardFaces, facts.faceTypes[4]);
  EXPECT_EQ(s.otherFaces, facts.faceTypes[0]);
  EXPECT_EQ(s.entities, facts.entityBlocks);
  // Every start where the file puts it: (x, y, z) in the file is (x, z, -y) in the engine.
  ASSERT_EQ(static_cast<std::size_t>(s.spawnPoints), facts.playerStarts.size());
  ASSERT_EQ(s.spawns.size(), facts.playerStarts.size());
  for (std::size_t i = 0; i < s.spawns.size(); ++i) {
    const FileStart& want = facts.playerStarts[i];
    EXPECT_FLOAT_EQ(s.spawns[i].Origin.x, static_cast<float>(want.x)) << "start " << i;
    EXPECT_FLOAT_EQ(s.spawns[i].Origin.y, static_cast<float>(want.z)) << "start " << i;
    EXPECT_FLOAT_EQ(s.spawns[i].Origin.z, static_cast<float>(-want.y)) << "start " << i;
    EXPECT_FLOAT_EQ(s.spawns[i].Angle, static_cast<float>(want.angle)) << "start " << i;
  }
  EXPECT_GT(s.worldSize, 0);
  EXPECT_EQ(s.farPlane, std::trunc(3 * s.worldSize));
  // Most faces of a real level carry a texture with an image of its own name.
  int facesWithImage = 0;
  for (const TBSPFace& f : Level.Faces) facesWithImage += Level.LevelTextures[f.Texture].Id != 0;
  // (Terrain levels draw most faces with shaders that have no such image: 12% in islanddm.)
  EXPECT_GT(facesWithImage, s.faces / 10);
  RecordProperty("loadSeconds", std::to_string(s.loadSeconds));
}

TEST_P(CorpusLevel, FrameDrawsThePlayerStartView) {
  const kezrender::RenderOptions options = SmallRender();
  kezrender::RenderResult result;
  std::string error;
  ASSERT_TRUE(kezrender::RenderLevel(options, result, error)) << error;
  ASSERT_EQ(result.rgba.size(), 160u * 100u * 4u);
  // Pixels that are not the clear colour: faces of the level in front of the player. (Faces whose
  // texture has no image draw plain white, so some views are one colour.)
  int drawn = 0;
  for (std::size_t i = 0; i < result.rgba.size(); i += 4) {
    const std::uint8_t* p = &result.rgba[i];
    if (std::abs(p[0] - 40) + std::abs(p[1] - 111) + std::abs(p[2] - 162) > 6) ++drawn;
  }
  EXPECT_GT(drawn, 160 * 100 / 10);
}

// Share of the picture's pixels that are pure white: faces without an image of their own.
double WhiteShare(const std::vector<std::uint8_t>& rgba) {
  std::size_t white = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    white += rgba[i] == 255 && rgba[i + 1] == 255 && rgba[i + 2] == 255;
  return rgba.empty() ? 0 : static_cast<double>(white) / (rgba.size() / 4);
}

TEST_P(CorpusLevel, FullLookLoadsAndDrawsFewerWhiteFaces) {
  kezrender::RenderOptions options = SmallRender();
  kezrender::RenderResult plain, full;
  std::string error;
  ASSERT_TRUE(kezrender::RenderLevel(options, plain, error)) << error;
  SetFullLook(options.look);
  ASSERT_TRUE(kezrender::RenderLevel(options, full, error)) << error;
  EXPECT_TRUE(full.messages.empty()) << full.messages.front();
  const double before = WhiteShare(plain.rgba), after = WhiteShare(full.rgba);
  RecordProperty("whiteShare", std::to_string(before) + " -> " + std::to_string(after));
  // Light can still saturate a pale image to white here and there: a few pixels more are allowed.
  if (before > 0.02)
    EXPECT_LT(after, before);
  else
    EXPECT_LE(after, before + 0.02);
  LevelLook = {};
}

INSTANTIATE_TEST_SUITE_P(OpenArena, CorpusLevel, ::testing::ValuesIn(CorpusLevels()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusLevel);

TEST(Corpus, IsPresent) {
  if (testsupport::CorpusDir().empty()) GTEST_SKIP() << "no OpenArena content (scripts/setup-corpus.sh)";
  EXPECT_GE(CorpusLevels().size(), 60u);
}

}  // namespace
