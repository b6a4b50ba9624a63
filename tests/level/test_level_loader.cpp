// Level file loading: counts, axes, bounds, header refusal, replacement, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "GlobalUnits/Kez_Global.h"
#include "LevelFixtures.h"
#include "app/Kez_Startup.h"
#include "level/Q3BSP.h"
#include "platform/MessageBox.h"

using namespace levelfixtures;

namespace {

class LevelLoader : public ::testing::Test {
 protected:
  // Shutting the engine down first clears the global Level and the world values that other tests
  // left. BaseDir then points the loader at this test's temporary directory.
  void SetUp() override {
    ShutdownEngine();
    BaseDir = dir.Path();
  }
  // Shutting down again keeps the loaded level from leaking into the next test.
  void TearDown() override { ShutdownEngine(); }

  // Loads bytes written as a level file; the messages shown are collected in `messages`.
  bool Load(const std::vector<std::uint8_t>& bytes) {
    // Every call writes the same path, replacing the previous file, so consecutive loads in one
    // test each replace the level before.
    const std::string path = dir.Write("maps/test.bsp", bytes);
    platform::MessageCapture capture;
    const bool ok = LoadLevel(Level, path);
    // The messages are copied out before the capture leaves scope at the end of this call.
    messages = capture.Messages();
    return ok;
  }

  TempDir dir;
  std::vector<platform::MessageCapture::Message> messages;
};

// The counts fit a 44-byte vertex record, with the length divided and rounded half to even. 66/44
// = 1.5 gives 2, 110/44 = 2.5 gives 2, 154/44 = 3.5 gives 4, 22/44 = 0.5 gives 0, 23 and 43 bytes
// round to 1, and 132 bytes give exactly 3.
TEST_F(LevelLoader, RecordCountsRoundToNearestWithHalvesToEven) {
  // Three vertices on disk; the vertex lump's length is then patched to cut or extend the count.
  bspfile::Level level;
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  for (int i = 0; i < 3; ++i) level.vertices.push_back({});
  level.meshVerts.assign(12, 0);  // 48 bytes after the vertices keep longer reads inside the file
  const struct {
    std::int32_t length;
    int vertices;
  } cases[] = {{66, 2}, {110, 2}, {154, 4}, {22, 0}, {23, 1}, {43, 1}, {132, 3}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> file = bspfile::Write(level);
    // Only the length field changes and the offset stays, so a longer length reads on into the
    // mesh vertices that follow.
    SetLumpField(file, bspfile::kVertices, kLength, c.length);
    ASSERT_TRUE(Load(file)) << "length " << c.length;
    EXPECT_EQ(Level.VertexCount, c.vertices) << "length " << c.length;
    EXPECT_EQ(Level.Vertices.size(), static_cast<std::size_t>(c.vertices));
  }
}

// Position (1, 2, 3) becomes (1, 3, -2), and the texture t of 0.25 becomes 1 - 0.25 = 0.75.
TEST_F(LevelLoader, ConvertsPositionsToYUpAndFlipsT) {
  bspfile::Level level = SmallLevel();
  level.vertices[0].position = {1, 2, 3};
  level.vertices[0].texCoord = {0.25f, 0.25f};
  level.vertices[0].normal = {0, 0.6f, 0.8f};
  level.vertices[0].color = {10, 20, 30, 40};
  ASSERT_TRUE(Load(bspfile::Write(level)));
  const TBSPVertex& v = Level.Vertices[0];
  EXPECT_FLOAT_EQ(v.Position.x, 1);
  EXPECT_FLOAT_EQ(v.Position.y, 3);
  EXPECT_FLOAT_EQ(v.Position.z, -2);
  EXPECT_FLOAT_EQ(v.TexCoord[0], 0.25f);
  EXPECT_FLOAT_EQ(v.TexCoord[1], 0.75f);
  // Normals and colours stay as stored.
  EXPECT_FLOAT_EQ(v.Normal.y, 0.6f);
  EXPECT_FLOAT_EQ(v.Normal.z, 0.8f);
  EXPECT_EQ(v.Color[2], 30);
  // Faces and mesh vertices are kept as stored.
  EXPECT_EQ(Level.Faces[0].MeshVertCount, 6);
  EXPECT_EQ(Level.MeshVerts, (std::vector<std::int32_t>{0, 2, 1, 0, 3, 2}));
}

// The axis swap negates file y, so the bounds are reordered. The converted z minimum is -16, from
// the file maximum y of 16 negated, and the maximum is 16, from the file minimum y of -16 negated.
TEST_F(LevelLoader, ModelBoundsAreConvertedAndOrdered) {
  bspfile::Level level = SmallLevel();
  bspfile::Model model;
  model.mins = {-8, -16, 0};
  model.maxs = {8, 16, 32};
  level.models.push_back(model);
  ASSERT_TRUE(Load(bspfile::Write(level)));
  ASSERT_EQ(Level.ModelCount, 2);
  const TBSPModel& m = Level.Models[1];
  EXPECT_FLOAT_EQ(m.Mins.x, -8);
  EXPECT_FLOAT_EQ(m.Mins.y, 0);
  EXPECT_FLOAT_EQ(m.Mins.z, -16);
  EXPECT_FLOAT_EQ(m.Maxs.x, 8);
  EXPECT_FLOAT_EQ(m.Maxs.y, 32);
  EXPECT_FLOAT_EQ(m.Maxs.z, 16);
}

// With bounds (0,0,0) to (2000,500,1000), the world size is 2000, the x extent and the largest
// here, and the far plane is three times it.
TEST_F(LevelLoader, WorldModelSetsWorldSizeAndFarPlane) {
  bspfile::Level level = SmallLevel();
  level.models[0].mins = {0, 0, 0};
  level.models[0].maxs = {2000, 500, 1000};
  ASSERT_TRUE(Load(bspfile::Write(level)));
  EXPECT_FLOAT_EQ(WorldSize, 2000);
  EXPECT_FLOAT_EQ(FarPlane, 6000);

  // A level without models keeps the values of the level before.
  bspfile::Level empty;
  empty.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  ASSERT_TRUE(Load(bspfile::Write(empty)));
  EXPECT_FLOAT_EQ(WorldSize, 2000);
  EXPECT_FLOAT_EQ(FarPlane, 6000);

  // The far plane is three times the size, truncated toward zero.
  level.models[0].maxs = {333.7f, 10, 10};
  ASSERT_TRUE(Load(bspfile::Write(level)));
  // 3 × 333.7 = 1001.1, truncated to 1001.
  EXPECT_FLOAT_EQ(FarPlane, 1001);

  // Bounds far beyond any integer (a damaged file) still give three times the size.
  level.models[0].maxs = {2.4e22f, 10, 10};
  ASSERT_TRUE(Load(bspfile::Write(level)));
  // 7.2e22 lies far beyond any 32-bit integer, yet the far plane still holds the full float
  // product.
  EXPECT_FLOAT_EQ(FarPlane, 3 * 2.4e22f);
}

// Only IBSP with version 46 or 47 and RBSP with version 1 load. The magic is compared with its
// case, so "ibsp" is refused, and a known magic paired with the other magic's version is refused
// too.
TEST_F(LevelLoader, AcceptsOnlyKnownMagicAndVersion) {
  const struct {
    const char* magic;
    std::int32_t version;
    bool accepted;
  } cases[] = {{"IBSP", 46, true}, {"IBSP", 47, true},  {"RBSP", 1, true},   {"IBSP", 45, false},
               {"IBSP", 1, false}, {"RBSP", 46, false}, {"VBSP", 46, false}, {"ibsp", 46, false}};
  for (const auto& c : cases) {
    // Each accepted load shows no message; each refused one shows exactly one, captioned "Error".
    const bool ok = Load(bspfile::Write(SmallLevel(), c.magic, c.version));
    EXPECT_EQ(ok, c.accepted) << c.magic << " " << c.version;
    if (c.accepted) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      // The header's own words, then a sentence for the user.
      EXPECT_EQ(messages[0].text, std::string("Wrong header information! Tag: ") + c.magic +
                                      " Version: " + std::to_string(c.version) +
                                      "\nThe file test.bsp is not a Quake 3 level: a level begins with "
                                      "IBSP and version 46 or 47, or RBSP and version 1.");
      EXPECT_EQ(messages[0].caption, "Error");
    }
  }
}

TEST_F(LevelLoader, RbspLevelFillsTheSameRecordAsIbsp) {
  // Every field the record keeps has its own value, so a field read from the wrong place shows.
  bspfile::Level level = SmallLevel();
  // After the quad is added, the level has eight vertices and two faces, as the asserts below
  // check.
  AddQuad(level, 0, 0, 32, 16, 0);
  level.faces[1].type = 2;
  level.faces[1].patchSize = {3, 5};
  for (std::size_t i = 0; i < level.vertices.size(); ++i) {
    bspfile::Vertex& v = level.vertices[i];
    // k starts at 1 so that no field is zero and each record's values differ by index.
    const float k = static_cast<float>(i + 1);
    v.position = {k, 2 * k, 3 * k};
    v.texCoord = {0.1f * k, 0.2f * k};
    v.lightmapCoord = {0.3f * k, 0.4f * k};
    v.normal = {0.5f * k, 0.6f * k, 0.7f * k};
    v.color = {static_cast<std::uint8_t>(10 + i), static_cast<std::uint8_t>(20 + i),
               static_cast<std::uint8_t>(30 + i), static_cast<std::uint8_t>(40 + i)};
  }
  for (std::size_t i = 0; i < level.faces.size(); ++i) {
    bspfile::Face& f = level.faces[i];
    const int k = static_cast<int>(i) + 1;
    f.effect = 7 * k;
    f.lightmapIndex = 3 * k;
    f.lightmapStart = {11 * k, 13 * k};
    f.lightmapSize = {17 * k, 19 * k};
    f.lightmapOrigin = {1.5f * k, 2.5f * k, 3.5f * k};
    f.lightmapVectors = {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f * k};
    f.normal = {0, 0.6f * k, 0.8f};
  }

  ASSERT_TRUE(Load(bspfile::Write(level)));
  // The IBSP load's records are copied before the RBSP load replaces them, so the two can be
  // compared byte for byte.
  const std::vector<TBSPVertex> ibspVertices = Level.Vertices;
  const std::vector<TBSPFace> ibspFaces = Level.Faces;
  ASSERT_TRUE(Load(bspfile::Write(level, "RBSP", 1)));
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(Level.VertexCount, 8);
  ASSERT_EQ(Level.FaceCount, 2);
  ASSERT_EQ(Level.Vertices.size(), ibspVertices.size());
  for (std::size_t i = 0; i < ibspVertices.size(); ++i)
    EXPECT_EQ(std::memcmp(&Level.Vertices[i], &ibspVertices[i], sizeof(TBSPVertex)), 0) << "vertex " << i;
  for (std::size_t i = 0; i < ibspFaces.size(); ++i)
    EXPECT_EQ(std::memcmp(&Level.Faces[i], &ibspFaces[i], sizeof(TBSPFace)), 0) << "face " << i;
  // And the values are the written ones, not the same misreading twice.
  const TBSPVertex& v = Level.Vertices[7];
  EXPECT_FLOAT_EQ(v.Position.y, 24);
  EXPECT_FLOAT_EQ(v.TexCoord[1], 1 - 1.6f);
  EXPECT_FLOAT_EQ(v.LightmapCoord[0], 2.4f);
  EXPECT_FLOAT_EQ(v.Normal.z, 5.6f);
  EXPECT_EQ(v.Color[3], 47);
  // Face 1 has k = 2, so the lightmap index is 6, start t 26, size s 34, origin z 7, last vector
  // 0.75 × 2 = 1.5 and normal y 1.2. Its first vertex is 4, after the first quad's four.
  const TBSPFace& f = Level.Faces[1];
  EXPECT_EQ(f.FaceType, 2);
  EXPECT_EQ(f.FirstVertex, 4);
  EXPECT_EQ(f.MeshVertCount, 6);
  EXPECT_EQ(f.LightmapIndex, 6);
  EXPECT_EQ(f.LightmapStart[1], 26);
  EXPECT_EQ(f.LightmapSize[0], 34);
  EXPECT_FLOAT_EQ(f.LightmapOrigin[2], 7);
  EXPECT_FLOAT_EQ(f.LightmapVectors[5], 1.5f);
  EXPECT_FLOAT_EQ(f.Normal[1], 1.2f);
  EXPECT_EQ(f.PatchSize[1], 5);
  EXPECT_EQ(Level.SpawnPointCount, 1);
  EXPECT_EQ(Level.TextureCount, 1);
  EXPECT_EQ(Level.ModelCount, 1);

  // An IBSP file relabelled RBSP does not pass for one.
  std::vector<std::uint8_t> relabelled = bspfile::Write(level);
  std::memcpy(relabelled.data(), "RBSP", 4);
  PokeInt(relabelled, 4, 1);
  EXPECT_FALSE(Load(relabelled));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("lump 10 (vertices) of 352 bytes is not a whole number of 80-byte records"),
            std::string::npos)
      << messages[0].text;
  EXPECT_EQ(Level.Vertices.size(), 8u);  // the RBSP level loaded before stays
}

// NaN and both infinities are refused in a vertex position, read here from an RBSP file, and in a
// model bound, read from an IBSP file. The message names the record and its index.
TEST_F(LevelLoader, NonFiniteNumbersAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const float bad : {nan, inf, -inf}) {
    bspfile::Level level = SmallLevel();
    level.vertices[2].position[1] = bad;
    EXPECT_FALSE(Load(bspfile::Write(level, "RBSP", 1)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("vertex 2 has a position that is not a finite number"), std::string::npos)
        << messages[0].text;
    level = SmallLevel();
    level.models[0].maxs[2] = bad;
    EXPECT_FALSE(Load(bspfile::Write(level)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("model 0 has bounds"), std::string::npos) << messages[0].text;
  }
}

// Each case first loads the good level and then moves the spawn cycle and adds an object, so a
// refused load that reset or partly replaced anything would show.
TEST_F(LevelLoader, RefusedFileLeavesTheLoadedLevelAsItWas) {
  bspfile::Level level = SmallLevel();
  // With this block the level has three entities and two starts, as checked below.
  level.entities += "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"32 0 64\"\n}\n";
  const std::vector<std::uint8_t> good = bspfile::Write(level);
  std::vector<std::uint8_t> truncated = good;
  truncated.resize(truncated.size() - 20);
  const std::string text = "This is a text file, not a level.\n";
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint64_t sparseSize;  // instead of bytes: a sparse file of this size
    const char* mentions;
  } cases[] = {
      {"text renamed .bsp", {text.begin(), text.end()}, 0, "is not a Quake 3 level"},
      {"empty", {}, 0, "too short"},
      {"damaged", truncated, 0, "damaged"},
      {"64 GiB", {}, std::uint64_t{64} << 30, "is 64 GiB, far larger than any Quake 3 level"},
      {"just too large", {}, (std::uint64_t{256} << 20) + 1, "far larger than any Quake 3 level"},
  };
  // (256 << 20) + 1 is one byte over 256 MiB, the smallest refused size among these cases.
  for (const auto& c : cases) {
    ASSERT_TRUE(Load(good));
    TSpawnPoint spawn;
    // The first call hands out index 0 and moves NextSpawn to 1.
    NextSpawnPoint(Level, spawn);  // the cycle's place is part of what stays
    Level.Objects.push_back(std::make_unique<TNewtonObject>());
    Level.ObjectCount = 1;
    const std::string path = dir.Write("maps/other.bsp", c.bytes);
    if (c.sparseSize) std::filesystem::resize_file(path, c.sparseSize);  // holes: no disk space used
    platform::MessageCapture capture;
    EXPECT_FALSE(LoadLevel(Level, path)) << c.what;
    ASSERT_EQ(capture.Messages().size(), 1u) << c.what;
    EXPECT_NE(capture.Messages()[0].text.find(c.mentions), std::string::npos)
        << c.what << ": " << capture.Messages()[0].text;
    // After the refusal, every count matches the good level: one face, four vertices, three
    // entities, two starts, the cycle at 1, the hand-added object and one texture.
    EXPECT_EQ(Level.FaceCount, 1) << c.what;
    EXPECT_EQ(Level.Faces.size(), 1u) << c.what;
    EXPECT_EQ(Level.VertexCount, 4) << c.what;
    EXPECT_EQ(Level.EntityCount, 3) << c.what;
    EXPECT_EQ(Level.SpawnPointCount, 2) << c.what;
    EXPECT_EQ(Level.NextSpawn, 1) << c.what;
    EXPECT_EQ(Level.ObjectCount, 1) << c.what;
    EXPECT_EQ(Level.Objects.size(), 1u) << c.what;
    EXPECT_EQ(Level.LevelTextures.size(), 1u) << c.what;
    // Removing the file keeps a large sparse file from staying behind for the next case.
    std::filesystem::remove(path);
  }
}

// A path with no file behind it gives this exact text and caption, with no header words added.
TEST_F(LevelLoader, MissingFileIsReported) {
  platform::MessageCapture capture;
  EXPECT_FALSE(LoadLevel(Level, dir.File("maps/nothing.bsp")));
  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.Messages()[0].text, "Could not find the BSP file!");
  EXPECT_EQ(capture.Messages()[0].caption, "Error");
}

// The file is written with capitals and a forward slash and asked for with backslashes in lower
// case; it is still found and nothing is shown.
TEST_F(LevelLoader, FindsFileWithEitherSeparatorAndAnyCase) {
  dir.Write("Maps/Arena.BSP", bspfile::Write(SmallLevel()));
  platform::MessageCapture capture;
  EXPECT_TRUE(LoadLevel(Level, dir.Path() + "\\maps\\arena.bsp"));
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(Level.FaceCount, 1);
}

// The first level has two starts, two textures, two faces and a target name, plus a water volume
// and an object added by hand, and its spawn cycle has moved. Loading a bare worldspawn level must
// reset all of it, down to the sky texture index.
TEST_F(LevelLoader, SecondLevelLeavesNothingOfTheFirst) {
  bspfile::Level first = SmallLevel();
  first.entities +=
      "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"8 8 8\"\n\"targetname\" \"a\"\n}\n";
  first.textures.push_back({"textures/base/wall"});
  AddQuad(first, 0, 0, 32, 16, 1);
  first.models[0].faceCount = 2;
  ASSERT_TRUE(Load(bspfile::Write(first)));
  ASSERT_EQ(Level.SpawnPointCount, 2);
  Level.WaterVolumes.push_back(2);
  Level.WaterCount = 1;
  Level.Objects.push_back(std::make_unique<TNewtonObject>());
  Level.ObjectCount = 1;
  TSpawnPoint spawn;
  NextSpawnPoint(Level, spawn);

  bspfile::Level second;
  second.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
  ASSERT_TRUE(Load(bspfile::Write(second)));
  EXPECT_EQ(Level.EntityCount, 1);
  EXPECT_EQ(Level.Entities.size(), 1u);
  EXPECT_EQ(Level.SpawnPointCount, 0);
  EXPECT_TRUE(Level.SpawnPoints.empty());
  EXPECT_EQ(Level.NextSpawn, 0);
  EXPECT_EQ(Level.TextureCount, 0);
  EXPECT_TRUE(Level.LevelTextures.empty());
  EXPECT_EQ(Level.FaceCount, 0);
  EXPECT_EQ(Level.VertexCount, 0);
  EXPECT_EQ(Level.ModelCount, 0);
  EXPECT_EQ(Level.WaterCount, 0);
  EXPECT_TRUE(Level.WaterVolumes.empty());
  EXPECT_EQ(Level.ObjectCount, 0);
  EXPECT_TRUE(Level.Objects.empty());
  // The three lines are the new block's own: "{", the class name line and "}".
  EXPECT_EQ(Level.EntityLines.size(), 3u);
  EXPECT_EQ(SkyTextureIndex, -1);
}

// Names are lowered and each '/' becomes a backslash; ShaderIndex is -1 right after loading.
TEST_F(LevelLoader, TextureNamesAreLoweredWithBackslashes) {
  bspfile::Level level = SmallLevel();
  level.textures[0].name = "Textures/Base/Floor_1";
  level.textures.push_back({std::string(64, 'a')});  // no terminating zero in the field
  ASSERT_TRUE(Load(bspfile::Write(level)));
  ASSERT_EQ(Level.TextureCount, 2);
  EXPECT_EQ(Level.LevelTextures[0].Name, "textures\\base\\floor_1");
  EXPECT_EQ(Level.LevelTextures[0].ShaderIndex, -1);
  EXPECT_EQ(Level.LevelTextures[1].Name, std::string(63, 'a'));  // the writer keeps 63 characters
}

// DrawVertices must hold the largest face's 30 mesh vertices, not the level's four vertices.
TEST_F(LevelLoader, DrawVerticesHoldTheLargestFace) {
  bspfile::Level level = SmallLevel();
  // A face with more mesh vertices than the level has vertices.
  bspfile::Face big = level.faces[0];
  big.firstMeshVert = static_cast<std::int32_t>(level.meshVerts.size());
  big.meshVertCount = 30;
  // i % 4 keeps every index inside the four vertices, so the face itself is valid.
  for (int i = 0; i < 30; ++i) level.meshVerts.push_back(i % 4);
  level.faces.push_back(big);
  ASSERT_TRUE(Load(bspfile::Write(level)));
  EXPECT_EQ(DrawVertices.size(), 30u);
}

// ---- Damaged files: every one fails with one message under "Error" and leaves no level. ----

struct Damage {
  // The label for failure output; apply changes the written bytes, and mentions is searched for in
  // the single message.
  const char* what;
  std::function<void(std::vector<std::uint8_t>&)> apply;
  const char* mentions;  // part of the message
};

class DamagedLevel : public LevelLoader {
 protected:
  // Writes Rich(), applies the damage, and checks that the load fails with one "Error" message
  // holding the expected words. Since SetUp shut the engine down, the empty faces and entities
  // show that nothing partial was kept.
  void ExpectRefused(const Damage& d) {
    std::vector<std::uint8_t> file = bspfile::Write(Rich());
    d.apply(file);
    EXPECT_FALSE(Load(file)) << d.what;
    ASSERT_EQ(messages.size(), 1u) << d.what;
    EXPECT_EQ(messages[0].caption, "Error") << d.what;
    EXPECT_NE(messages[0].text.find(d.mentions), std::string::npos) << d.what << ": " << messages[0].text;
    EXPECT_EQ(Level.FaceCount, 0) << d.what;
    EXPECT_TRUE(Level.Faces.empty()) << d.what;
    EXPECT_TRUE(Level.Entities.empty()) << d.what;
  }

  // Every lump the loader reads has records: two quads, two textures, two models.
  static bspfile::Level Rich() {
    bspfile::Level level = SmallLevel();
    level.textures.push_back({"textures/base/wall"});
    AddQuad(level, 0, 0, 32, 16, 1);
    bspfile::Model door;
    door.firstFace = 1;
    door.faceCount = 1;
    level.models.push_back(door);
    return level;
  }
  // Face records are 104 bytes from the faces lump offset. As the cases below use them, byte 0 is
  // the texture, 12 and 16 the first vertex and count, and 20 and 24 the first mesh vertex and
  // count.
  static std::size_t FaceField(const std::vector<std::uint8_t>& file, int face, int byte) {
    return static_cast<std::size_t>(LumpField(file, bspfile::kFaces, kOffset)) + face * 104 + byte;
  }
  // Model records are 40 bytes; byte 24 holds the first face and 28 the face count.
  static std::size_t ModelField(const std::vector<std::uint8_t>& file, int model, int byte) {
    return static_cast<std::size_t>(LumpField(file, bspfile::kModels, kOffset)) + model * 40 + byte;
  }
};

TEST_F(DamagedLevel, TooShortForItsHeader) {
  // The IBSP header is the 4-byte magic, the 4-byte version and 17 lump entries of 8 bytes, 144
  // bytes in all, so every size up to 143 is short.
  for (std::size_t size : {0, 3, 7, 8, 100, 143}) {
    ExpectRefused({"short", [size](auto& f) { f.resize(size); }, "damaged"});
  }
  // An RBSP lump directory has 18 entries, 152 bytes with the magic and version.
  for (std::size_t size : {144, 151}) {
    // 144 and 151 bytes hold a full IBSP-size header but not the RBSP header, and the message
    // names the lump directory.
    ExpectRefused({"short RBSP",
                   [size](auto& f) {
                     f = bspfile::Write(Rich(), "RBSP", 1);
                     f.resize(size);
                   },
                   "lump directory"});
  }
}

TEST_F(DamagedLevel, EachLumpTruncatedOrMisplaced) {
  const int lumps[] = {bspfile::kEntities, bspfile::kTextures,  bspfile::kModels,
                       bspfile::kVertices, bspfile::kMeshVerts, bspfile::kFaces};
  // Each of the six lumps the loader reads is damaged in five ways; apart from truncation, the
  // message names the lump by number.
  for (int lump : lumps) {
    const std::string name = "lump " + std::to_string(lump);
    // The file ends halfway through the lump (the lumps after it are gone too, but this one
    // is the first the loader meets only for the last lump; any lump error will do).
    ExpectRefused(
        {"truncated",
         [lump](auto& f) { f.resize(LumpField(f, lump, kOffset) + LumpField(f, lump, kLength) / 2); },
         "damaged"});
    ExpectRefused(
        {"offset past the end",
         [lump](auto& f) { SetLumpField(f, lump, kOffset, static_cast<std::int32_t>(f.size()) + 4); },
         name.c_str()});
    ExpectRefused({"negative offset", [lump](auto& f) { SetLumpField(f, lump, kOffset, -8); }, name.c_str()});
    ExpectRefused(
        {"negative length", [lump](auto& f) { SetLumpField(f, lump, kLength, -44); }, name.c_str()});
    // 0x7ffffff0 is near the largest int32, so adding any offset above 15 to it passes the 32-bit
    // limit.
    ExpectRefused(
        {"huge length", [lump](auto& f) { SetLumpField(f, lump, kLength, 0x7ffffff0); }, name.c_str()});
  }
}

TEST_F(DamagedLevel, IndicesOutOfRange) {
  // Rich has two textures, eight vertices, twelve mesh vertices and two faces of four vertices and
  // six mesh vertices each. Texture 2 is one past the end, face 1 starting at vertex 6 reaches
  // vertex 10, and face 1's mesh vertices starting at 8 reach 14.
  const Damage cases[] = {
      {"face texture too large", [](auto& f) { PokeInt(f, FaceField(f, 1, 0), 2); }, "face 1 uses texture 2"},
      {"face texture negative", [](auto& f) { PokeInt(f, FaceField(f, 0, 0), -1); },
       "face 0 uses texture -1"},
      {"first vertex past the end", [](auto& f) { PokeInt(f, FaceField(f, 1, 12), 6); },
       "face 1 uses vertices"},
      {"first vertex negative", [](auto& f) { PokeInt(f, FaceField(f, 0, 12), -1); }, "face 0 uses vertices"},
      {"vertex count negative", [](auto& f) { PokeInt(f, FaceField(f, 0, 16), -4); }, "face 0 uses vertices"},
      {"mesh vertices past the end", [](auto& f) { PokeInt(f, FaceField(f, 1, 20), 8); },
       "face 1 uses mesh vertices"},
      {"mesh vertex count huge", [](auto& f) { PokeInt(f, FaceField(f, 0, 24), 0x7fffffff); },
       "mesh vertices"},
      {"mesh vertex count negative", [](auto& f) { PokeInt(f, FaceField(f, 0, 24), -3); }, "mesh vertices"},
      {"mesh vertex value out of range",
       [](auto& f) { PokeInt(f, LumpField(f, bspfile::kMeshVerts, kOffset) + 4 * 7, 9); },
       "refers to vertex 13"},
      {"mesh vertex value negative",
       [](auto& f) { PokeInt(f, LumpField(f, bspfile::kMeshVerts, kOffset), -1); }, "refers to vertex -1"},
      {"model faces past the end", [](auto& f) { PokeInt(f, ModelField(f, 1, 28), 2); },
       "model 1 uses faces"},
      {"model first face negative", [](auto& f) { PokeInt(f, ModelField(f, 0, 24), -1); },
       "model 0 uses faces"},
      {"model face count negative", [](auto& f) { PokeInt(f, ModelField(f, 1, 28), -1); },
       "model 1 uses faces"},
  };
  // Mesh vertex 7 falls in face 1, whose first vertex is 4, so the value 9 refers to vertex 13,
  // past the eight there are. Model 1 starts at face 1, so a count of 2 reaches past the two
  // faces.
  for (const Damage& d : cases) ExpectRefused(d);
}

// Blocks without a class name value are dropped without any message, and the fixture's start still
// arrives with engine y 64.
TEST_F(LevelLoader, EntityBlockWithoutClassNameValueIsSkipped) {
  // An empty block or a class name without its value is left out; the rest of the level loads.
  for (const char* text :
       {"{\n}\n", "{ }\n", "{\n\"classname\"\n}\n", "{\n\"origin\" \"0 0 0\" \"classname\"\n}\n"}) {
    bspfile::Level level = SmallLevel();
    level.entities = std::string(text) + level.entities;
    ASSERT_TRUE(Load(bspfile::Write(level))) << text;
    EXPECT_TRUE(messages.empty()) << text;
    EXPECT_EQ(Level.FaceCount, 1) << text;
    ASSERT_EQ(Level.SpawnPointCount, 1) << text;
    EXPECT_FLOAT_EQ(Level.SpawnPoints[0].Origin.y, 64) << text;
  }
}

}  // namespace
