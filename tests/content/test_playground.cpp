// The default level as built: it loads, holds every game's entities with their keys, and places
// volumes, starts and bodies where they work in play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "GlobalUnits/Kez_Global.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "level/Q3BSP.h"
#include "level/UnitKezMesh.h"
#include "materials/Kez_Shader_System.h"
#include "materials/shaderValues.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace {

struct Box {
  TVector3 min, max;  // system axes
  bool Contains(const TVector3& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
  bool Inside(const Box& outer) const { return outer.Contains(min) && outer.Contains(max); }
  TVector3 Centre() const {
    return MakeVector((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
  }
};

float Distance(const TVector3& a, const TVector3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

const std::string& LevelPath() {
  static const std::string path = testsupport::BinDir() + "/maps/Playground.bsp";
  return path;
}

// Model boxes read straight from the file (lump 7), in system axes: independent of anything the
// loader or the spawner later does to brush models.
std::vector<Box> FileModelBoxes() {
  std::vector<Box> boxes;
  const auto bytes = platform::ReadWholeFile(LevelPath());
  if (!bytes || bytes->size() < 144) return boxes;
  auto i32 = [&](std::size_t o) {
    std::int32_t v;
    std::memcpy(&v, bytes->data() + o, 4);
    return v;
  };
  const std::int32_t offset = i32(8 + 7 * 8), length = i32(8 + 7 * 8 + 4);
  if (offset < 0 || length < 0 || std::size_t(offset) + std::size_t(length) > bytes->size()) return boxes;
  for (std::int32_t m = 0; m + 40 <= length; m += 40) {
    float f[6];
    std::memcpy(f, bytes->data() + offset + m, sizeof f);
    // (x, y, z) becomes (x, z, -y): the file's y range turns into the system's z range, reversed.
    boxes.push_back({MakeVector(f[0], f[2], -f[4]), MakeVector(f[3], f[5], -f[1])});
  }
  return boxes;
}

// World triangles covering the point seen from above: their heights at (x, z).
std::vector<float> WorldHeightsAt(const TQuake3BSP& level, float x, float z) {
  std::vector<float> heights;
  const TBSPModel& world = level.Models.at(0);
  for (int f = world.FirstFace; f < world.FirstFace + world.FaceCount; ++f) {
    const TBSPFace& face = level.Faces[f];
    for (int t = 0; t + 2 < face.MeshVertCount; t += 3) {
      TVector3 v[3];
      for (int k = 0; k < 3; ++k)
        v[k] = level.Vertices[face.FirstVertex + level.MeshVerts[face.FirstMeshVert + t + k]].Position;
      const float d = (v[1].z - v[2].z) * (v[0].x - v[2].x) + (v[2].x - v[1].x) * (v[0].z - v[2].z);
      if (std::fabs(d) < 1e-6f) continue;  // a wall seen edge-on
      const float a = ((v[1].z - v[2].z) * (x - v[2].x) + (v[2].x - v[1].x) * (z - v[2].z)) / d;
      const float b = ((v[2].z - v[0].z) * (x - v[2].x) + (v[0].x - v[2].x) * (z - v[2].z)) / d;
      const float c = 1 - a - b;
      if (a < -1e-4f || b < -1e-4f || c < -1e-4f) continue;
      heights.push_back(a * v[0].y + b * v[1].y + c * v[2].y);
    }
  }
  return heights;
}

// Distance from p down to the highest world surface below it, and up to the lowest above it.
struct Clearance {
  std::optional<float> below, above;
};
Clearance ClearanceAt(const TQuake3BSP& level, const TVector3& p) {
  Clearance c;
  for (float h : WorldHeightsAt(level, p.x, p.z)) {
    if (h <= p.y && (!c.below || p.y - h < *c.below)) c.below = p.y - h;
    if (h > p.y && (!c.above || h - p.y < *c.above)) c.above = h - p.y;
  }
  return c;
}

class Playground : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gl_ = platform::OffscreenGLContext::Create(64, 64).release();  // for texture uploads, if any
  }
  static void TearDownTestSuite() {
    delete gl_;
    gl_ = nullptr;
  }
  void SetUp() override {
    ShutdownEngine();
    BaseDir = testsupport::BinDir();
    platform::MessageCapture capture;
    ASSERT_TRUE(LoadLevel(Level, LevelPath())) << "run the build first: " << LevelPath();
    EXPECT_TRUE(capture.Messages().empty());
    ResolveTargets(Level);
    boxes_ = FileModelBoxes();
    ASSERT_EQ(boxes_.size(), Level.Models.size());
  }
  void TearDown() override { ShutdownEngine(); }

  std::vector<int> OfClass(const std::string& name) const {
    std::vector<int> found;
    for (int i = 0; i < Level.EntityCount; ++i)
      if (Level.Entities[i].ClassName == name) found.push_back(i);
    return found;
  }
  // The box of a brush entity's model ("*n", or "n" once the spawner has rewritten it).
  Box VolumeOf(int entity) const {
    std::string model = Level.Entities[entity].Model;
    if (!model.empty() && model[0] == '*') model.erase(0, 1);
    const int n = ParseInt(model);
    EXPECT_TRUE(n > 0 && n < static_cast<int>(boxes_.size()))
        << Level.Entities[entity].ClassName << " model " << model;
    return n > 0 && n < static_cast<int>(boxes_.size()) ? boxes_[n] : Box{};
  }
  std::vector<Box> TriggerBoxes() const {
    std::vector<Box> out;
    for (const char* c : {"bowling_nogo", "football_outofbounds", "football_outofbounds_corner"})
      for (int e : OfClass(c)) out.push_back(VolumeOf(e));
    return out;
  }
  // Half the height of a mesh file's box (Models/<name>.KezMesh).
  static float MeshHalfHeight(const std::string& name) {
    TKezMesh mesh;
    std::string error;
    EXPECT_TRUE(ReadKezMesh(testsupport::BinDir() + "/Models/" + name + ".KezMesh", mesh, error)) << error;
    return (mesh.BoundsMax.y - mesh.BoundsMin.y) / 2;
  }

  std::vector<Box> boxes_;
  static platform::OffscreenGLContext* gl_;
};
platform::OffscreenGLContext* Playground::gl_ = nullptr;

TEST_F(Playground, HoldsEveryGameEntityWithItsKeys) {
  const struct {
    const char* name;
    std::size_t least, most;
  } classes[] = {
      {"info_player_start", 2, 99},    {"info_player_deathmatch", 1, 99},
      {"newton_vehicle", 1, 1},        {"func_goal", 2, 2},
      {"football_outofbounds", 2, 99}, {"football_outofbounds_corner", 4, 4},
      {"newton_football", 2, 99},      {"newton_pin", 10, 10},
      {"newton_bowlingball", 1, 99},   {"bowling_nogo", 1, 99},
      {"func_water", 1, 99},           {"newton_object", 3, 99},
  };
  for (const auto& c : classes) {
    const std::size_t n = OfClass(c.name).size();
    EXPECT_TRUE(n >= c.least && n <= c.most) << c.name << ": " << n;
  }
  for (const char* c : {"newton_football", "newton_pin", "newton_bowlingball", "newton_object"})
    for (int e : OfClass(c)) EXPECT_GT(Level.Entities[e].Mass, 0) << c << " entity " << e;

  std::multiset<int> teams;
  for (int e : OfClass("func_goal")) teams.insert(Level.Entities[e].Team);
  EXPECT_EQ(teams, (std::multiset<int>{1, 2}));

  // Each corner names a spot that itself names the point the ball is kicked towards.
  for (int e : OfClass("football_outofbounds_corner")) {
    const int spot = Level.Entities[e].TargetIndex;
    ASSERT_GE(spot, 0) << "corner " << e << " target " << Level.Entities[e].Target;
    EXPECT_GE(Level.Entities[spot].TargetIndex, 0) << "spot " << Level.Entities[spot].TargetName;
  }

  // One player start carries "spawnflags" and is the first one handed out.
  EXPECT_EQ(Level.SpawnPointCount,
            static_cast<int>(OfClass("info_player_start").size() + OfClass("info_player_deathmatch").size()));
  int flagged = -1, start = -1;
  for (std::size_t k = 0; k < Level.EntityLines.size(); ++k) {
    const std::string& line = Level.EntityLines[k];
    if (line.find("\"info_player_start\"") != std::string::npos ||
        line.find("\"info_player_deathmatch\"") != std::string::npos)
      ++start;
    if (line.find("\"spawnflags\"") != std::string::npos) flagged = start;
  }
  ASSERT_GE(flagged, 0);
  EXPECT_EQ(Level.NextSpawn, flagged);

  // The sky ceiling names the sky shader.
  EXPECT_TRUE(std::any_of(Level.LevelTextures.begin(), Level.LevelTextures.end(),
                          [](const TTexture& t) { return t.Name == "textures\\kez\\sky"; }));
}

TEST_F(Playground, VolumesLieInsideTheWorldWhereTheRulesNeedThem) {
  const Box& world = boxes_[0];
  for (const char* c :
       {"func_water", "func_goal", "football_outofbounds", "football_outofbounds_corner", "bowling_nogo"})
    for (int e : OfClass(c)) EXPECT_TRUE(VolumeOf(e).Inside(world)) << c << " entity " << e;

  // Buoyancy acts at height 25: the water's top is there.
  for (int e : OfClass("func_water")) EXPECT_FLOAT_EQ(VolumeOf(e).max.y, 25.0f);
  // An out ball is thrown back from height 50; a volume reaching that high would catch it again.
  for (const char* c : {"football_outofbounds", "football_outofbounds_corner"})
    for (int e : OfClass(c)) EXPECT_LT(VolumeOf(e).max.y, 50.0f) << c << " entity " << e;

  const std::vector<Box> triggers = TriggerBoxes();
  auto inTrigger = [&](const TVector3& p) {
    return std::any_of(triggers.begin(), triggers.end(), [&](const Box& b) { return b.Contains(p); });
  };
  // A corner kick starts on the spot: inside a volume it would fire again at once.
  for (int e : OfClass("football_outofbounds_corner"))
    EXPECT_FALSE(inTrigger(Level.Entities[Level.Entities[e].TargetIndex].Origin)) << "corner spot of " << e;
  // A start inside the no-go zone would repeat the penalty every frame.
  for (const TSpawnPoint& s : Level.SpawnPoints)
    EXPECT_FALSE(inTrigger(s.Origin)) << s.Origin.x << " " << s.Origin.y << " " << s.Origin.z;
  for (int e : OfClass("newton_football")) {
    EXPECT_FALSE(inTrigger(Level.Entities[e].Origin)) << "football " << e;
    for (int g : OfClass("func_goal")) EXPECT_FALSE(VolumeOf(g).Contains(Level.Entities[e].Origin));
  }
  // Something floats: a brush object starts with its centre in the water.
  bool floats = false;
  for (int o : OfClass("newton_object"))
    for (int w : OfClass("func_water")) floats |= VolumeOf(w).Contains(VolumeOf(o).Centre());
  EXPECT_TRUE(floats);
}

TEST_F(Playground, BowlingLaneHasTenPinsInATriangleBeyondTheNoGoZoneAndAStartAtTheFoulLine) {
  const std::vector<int> pins = OfClass("newton_pin");
  ASSERT_EQ(pins.size(), 10u);
  const std::vector<int> nogo = OfClass("bowling_nogo");
  ASSERT_FALSE(nogo.empty());
  const Box zone = VolumeOf(nogo[0]);

  // Rows across the lane hold 1, 2, 3 and 4 pins; no two pins overlap.
  std::map<int, int> rows;  // row position along the lane (x, rounded) -> pins
  const float radius = 2.4f;
  for (int a : pins) {
    const TVector3& p = Level.Entities[a].Origin;
    ++rows[static_cast<int>(std::lround(p.x))];
    EXPECT_FALSE(zone.Contains(p)) << "pin " << a << " stands in the no-go zone";
    for (int b : pins) {
      if (a < b) {
        EXPECT_GE(Distance(p, Level.Entities[b].Origin), 2 * radius) << "pins " << a << " " << b;
      }
    }
  }
  std::vector<int> counts;
  for (const auto& [x, n] : rows) counts.push_back(n);
  const float headX = rows.begin()->first;
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));  // head pin first, nearest the foul line

  // The zone lies between the foul line and the head pin, and a start waits just behind it,
  // facing the pins.
  EXPECT_LT(zone.max.x, headX);
  bool atFoulLine = false;
  for (const TSpawnPoint& s : Level.SpawnPoints)
    atFoulLine |= s.Origin.x < zone.min.x && zone.min.x - s.Origin.x <= 48 && s.Origin.z >= zone.min.z &&
                  s.Origin.z <= zone.max.z && s.Angle == 0;
  EXPECT_TRUE(atFoulLine);
  // The ball lies on the lane, within reach of that start.
  for (int e : OfClass("newton_bowlingball")) {
    const TVector3& p = Level.Entities[e].Origin;
    EXPECT_TRUE(p.z >= zone.min.z && p.z <= zone.max.z && p.x < headX) << "ball " << e;
  }
}

TEST_F(Playground, StartsVehicleAndBodiesStandAboveFloorFacesWithRoom) {
  const float playerHalf = 22.5f;  // half the player's 45-unit box
  for (const TSpawnPoint& s : Level.SpawnPoints) {
    const Clearance c = ClearanceAt(Level, s.Origin);
    ASSERT_TRUE(c.below) << "no floor under start " << s.Origin.x << " " << s.Origin.y << " " << s.Origin.z;
    EXPECT_GE(*c.below, playerHalf);
    EXPECT_LE(*c.below, playerHalf + 16);
    ASSERT_TRUE(c.above);  // the sky ceiling
    EXPECT_GE(*c.above, 2 * playerHalf);
  }
  // The car: chassis centre 10 above its tyres' contact (5 down to the axle, radius 5), give or
  // take the suspension, with open ground and no obstacle within reach of its wheels.
  for (int e : OfClass("newton_vehicle")) {
    const TVector3& o = Level.Entities[e].Origin;
    for (float dx : {-16.f, 0.f, 16.f})
      for (float dz : {-12.f, 0.f, 12.f}) {
        const Clearance c = ClearanceAt(Level, MakeVector(o.x + dx, o.y, o.z + dz));
        ASSERT_TRUE(c.below);
        EXPECT_GE(*c.below, 10.0f);
        EXPECT_LE(*c.below, 20.0f);
        EXPECT_GE(*c.above, 64.0f);
      }
  }
  // Balls and pins start resting on (or just above) the floor.
  const struct {
    const char* entity;
    float half;
  } bodies[] = {{"newton_football", MeshHalfHeight("football")},
                {"newton_bowlingball", MeshHalfHeight("bowlingball")},
                {"newton_pin", MeshHalfHeight("pin")}};
  for (const auto& b : bodies) {
    ASSERT_GT(b.half, 0);
    for (int e : OfClass(b.entity)) {
      const Clearance c = ClearanceAt(Level, Level.Entities[e].Origin);
      ASSERT_TRUE(c.below) << b.entity << " " << e;
      EXPECT_GE(*c.below, b.half) << b.entity << " " << e << " starts inside the floor";
      EXPECT_LE(*c.below, b.half + 4) << b.entity << " " << e << " starts in the air";
    }
  }
}

TEST(PlaygroundContent, ContentFolderHoldsTheGeneratedFilesInTheirFormats) {
  const std::string bin = testsupport::BinDir();
  auto bytes = [&](const std::string& name) {
    return platform::ReadWholeFile(bin + "/" + name).value_or(platform::Bytes{});
  };
  for (const char* f : {"maps/Playground.bsp", "Models/football.KezMesh", "Models/bowlingball.KezMesh",
                        "Models/pin.KezMesh", "scripts/kez.shader", "textures/newtonstrip.jpg"})
    EXPECT_TRUE(platform::FileExists(bin + "/" + f)) << f;

  // Formats the image loaders read, each on purpose.
  const auto crate = bytes("textures/kez/crate.tga");
  ASSERT_GE(crate.size(), 18u);
  EXPECT_EQ(crate[2], 10);  // run-length coded
  const auto water = bytes("textures/kez/water.tga");
  ASSERT_GE(water.size(), 18u);
  EXPECT_EQ(water[2], 2);
  EXPECT_EQ(water[16], 32);  // with alpha
  const auto lane = bytes("textures/kez/lane.tga");
  ASSERT_GE(lane.size(), 18u);
  EXPECT_EQ(lane[16], 24);
  const auto bmp = bytes("textures/kez/stripes.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[28], 24);
  const auto logo = bytes("textures/newtonstrip.jpg");
  ASSERT_GE(logo.size(), 2u);
  EXPECT_EQ(logo[0], 0xFF);
  EXPECT_EQ(logo[1], 0xD8);

  // Every image a shader stage or the sky names is there.
  const auto script = bytes("scripts/kez.shader");
  const std::string text(script.begin(), script.end());
  const std::regex mapLine(R"(\b(?:map|clampmap)\s+([^\s$][^\s]*))", std::regex::icase);
  int maps = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), mapLine), end; it != end; ++it, ++maps)
    EXPECT_TRUE(platform::FileExists(bin + "/" + (*it)[1].str())) << (*it)[1].str();
  EXPECT_GT(maps, 3);
  const std::smatch sky = [&] {
    std::smatch m;
    std::regex_search(text, m, std::regex(R"(skyparms\s+(\S+))", std::regex::icase));
    return m;
  }();
  ASSERT_FALSE(sky.empty());
  for (const char* side : {"_rt", "_lf", "_ft", "_bk", "_up", "_dn"})
    EXPECT_TRUE(platform::FileExists(bin + "/" + sky[1].str() + side + ".jpg")) << side;
}

TEST_F(Playground, FoulLineIsMarkedAcrossTheLaneWhereTheNoGoZoneStarts) {
  const std::vector<int> nogo = OfClass("bowling_nogo");
  ASSERT_FALSE(nogo.empty());
  const Box zone = VolumeOf(nogo[0]);
  // The world faces that carry the foul line's own texture.
  int texture = -1;
  for (int k = 0; k < static_cast<int>(Level.LevelTextures.size()); ++k)
    if (Level.LevelTextures[k].Name == "textures\\kez\\foulline") texture = k;
  ASSERT_GE(texture, 0) << "no foul line texture";
  Box line{MakeVector(1e9f, 1e9f, 1e9f), MakeVector(-1e9f, -1e9f, -1e9f)};
  int faces = 0;
  const TBSPModel& world = Level.Models.at(0);
  for (int f = world.FirstFace; f < world.FirstFace + world.FaceCount; ++f) {
    const TBSPFace& face = Level.Faces[f];
    if (face.Texture != texture) continue;
    ++faces;
    for (int v = face.FirstVertex; v < face.FirstVertex + face.VertexCount; ++v) {
      const TVector3& p = Level.Vertices[v].Position;
      line.min = MakeVector(std::min(line.min.x, p.x), std::min(line.min.y, p.y), std::min(line.min.z, p.z));
      line.max = MakeVector(std::max(line.max.x, p.x), std::max(line.max.y, p.y), std::max(line.max.z, p.z));
    }
  }
  ASSERT_GT(faces, 0);
  // A flat strip on the lane's top (the floor's height, 0), a few units wide, ending where the
  // zone starts and reaching across the whole zone, rail to rail.
  EXPECT_EQ(line.min.y, 0);
  EXPECT_EQ(line.max.y, 0);
  EXPECT_EQ(line.max.x, zone.min.x);
  EXPECT_GE(line.max.x - line.min.x, 2);
  EXPECT_LE(line.max.x - line.min.x, 8);
  EXPECT_LE(line.min.z, zone.min.z);
  EXPECT_GE(line.max.z, zone.max.z);
  // Seen from above it is the lane's only top there: no lane face under it to fight it for depth.
  // (A point off the strip's diagonal, which two of its triangles share.)
  const std::vector<float> heights = WorldHeightsAt(Level, line.min.x + 1, line.min.z + 8);
  EXPECT_EQ(std::count(heights.begin(), heights.end(), 0.0f), 1);
}

TEST_F(Playground, ShaderScriptsBuildTheLevelsShadersWithEveryImageAndASixImageSky) {
  ASSERT_NE(gl_, nullptr);
  TShaderManager shaders(BaseDir + "/");
  for (const TTexture& t : Level.LevelTextures) shaders.RequireShader(t.Name);
  shaders.BuildRequiredShaders();
  for (const TShaderError& e : shaders.Errors.Items)
    ADD_FAILURE() << e.ShaderName << " stage " << e.Stage << ": " << e.Message;
  for (const char* name :
       {"textures\\kez\\sky", "textures\\kez\\water", "textures\\kez\\wall", "textures\\kez\\metal",
        "textures\\kez\\ramp", "textures\\kez\\net", "textures\\kez\\foulline", "textures\\common\\clip"})
    EXPECT_GE(shaders.IndexOfShader(name), 0) << name;
  const int sky = shaders.IndexOfShader("textures\\kez\\sky");
  ASSERT_GE(sky, 0);
  const TShader& s = shaders.GetShader(sky);
  EXPECT_TRUE(s.IsSky);
  EXPECT_EQ(s.SkyMode, 2);
  ASSERT_EQ(s.SkyBoxNames.size(), 6u);
  for (const std::string& face : s.SkyBoxNames)
    EXPECT_NE(shaders.LoadShaderTexture(face, false, false), 0u) << face;
}

TEST_F(Playground, EveryDrawnTextureHasAnImage) {
  ASSERT_NE(gl_, nullptr);
  TShaderManager shaders(BaseDir + "/");
  for (const TTexture& t : Level.LevelTextures) shaders.RequireShader(t.Name);
  shaders.BuildRequiredShaders();
  const std::int32_t noDraw = LookupShaderValue("nodraw");
  int notDrawn = 0;
  std::vector<bool> onAFace(Level.LevelTextures.size());
  for (const TBSPFace& f : Level.Faces) onAFace[f.Texture] = true;
  for (std::size_t k = 0; k < Level.LevelTextures.size(); ++k) {
    const TTexture& t = Level.LevelTextures[k];
    if (!onAFace[k]) continue;  // a brush's texture only (caulk): it leaves no face to draw
    if (t.Name == "textures\\kez\\sky") continue;  // replaced by the sky box
    const int shader = shaders.IndexOfShader(t.Name);
    if (shader >= 0 && (shaders.GetShader(shader).SurfaceFlags & noDraw) != 0) {
      ++notDrawn;  // the clip ramp's faces: collision only
      continue;
    }
    std::string name = t.Name;
    std::replace(name.begin(), name.end(), '\\', '/');
    EXPECT_TRUE(platform::ResolveBelow(BaseDir, name + ".jpg") ||
                platform::ResolveBelow(BaseDir, name + ".tga"))
        << t.Name;
  }
  EXPECT_EQ(notDrawn, 1);
}

}  // namespace
