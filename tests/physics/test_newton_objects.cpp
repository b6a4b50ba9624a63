// Dynamic bodies: spawning from fixture levels, hulls and mass, falling and resting, putting back,
// and drawing at the body matrix.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "BspWriter.h"
#include "GlobalUnits/Kez_Global.h"
#include "TestSupport.h"
#include "app/Kez_Startup.h"
#include "level/KezMeshFixture.h"
#include "level/Q3BSP.h"
#include "level/UnitKezMesh.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/PhysicsWorldFixture.h"
#include "physics/newtonimport.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace fs = std::filesystem;

namespace {

// ---- Fixture levels, written in the file's axes (z up) ----

// A box brush model: six quads with four vertices and two triangles each.
bspfile::Model AddBoxModel(bspfile::Level& level, std::array<float, 3> mins, std::array<float, 3> maxs) {
  bspfile::Model model;
  model.mins = mins;
  model.maxs = maxs;
  // The model's faces are the ones appended from here on, so its first face must be read before
  // the loop grows the face list.
  model.firstFace = static_cast<int>(level.faces.size());
  // Each axis has its two bounds side by side, so a corner code of 0 or 1 in the table below picks
  // the min or the max.
  const float x[2] = {mins[0], maxs[0]}, y[2] = {mins[1], maxs[1]}, z[2] = {mins[2], maxs[2]};
  // Six quads as corner codes (x, y, z): bottom (z 0), top (z 1), then the y 0, y 1, x 0 and x 1
  // sides.
  const int quads[6][4][3] = {
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
  for (const auto& quad : quads) {
    bspfile::Face face;
    // The face starts at the current vertex count, so its four corners are the ones pushed in the
    // loop just below.
    face.firstVertex = static_cast<int>(level.vertices.size());
    face.vertexCount = 4;
    face.firstMeshVert = static_cast<int>(level.meshVerts.size());
    face.meshVertCount = 6;
    for (const auto& c : quad) {
      bspfile::Vertex v;
      v.position = {x[c[0]], y[c[1]], z[c[2]]};
      level.vertices.push_back(v);
    }
    // The same six offsets serve every face, so they count from the face's own first vertex:
    // triangles (0, 1, 2) and (0, 2, 3) split the quad along its 0-2 diagonal.
    for (int k : {0, 1, 2, 0, 2, 3}) level.meshVerts.push_back(k);
    level.faces.push_back(face);
  }
  // Six faces, one per quad, starting at firstFace.
  model.faceCount = 6;
  level.models.push_back(model);
  return model;
}

// World model 0: a floor 2000 wide at height 0, then the brush models the entities name.
bspfile::Level FixtureLevel(const std::string& entities, int brushModels = 2) {
  bspfile::Level level;
  level.textures.push_back({"textures/floor", 0, 0});
  bspfile::Model world;
  world.mins = {-1000, -1000, -16};
  world.maxs = {1000, 1000, 0};
  // The floor must be face 0 and model 0 must be the world, so both are pushed before any brush
  // model.
  world.firstFace = 0;
  world.faceCount = 1;
  bspfile::Face floor;
  floor.vertexCount = 4;
  floor.meshVertCount = 6;
  // Corners go round the square in order, so the two triangles (0, 1, 2) and (0, 2, 3) cover it,
  // facing file +z.
  for (auto xy : {std::array<float, 2>{-1000, 1000}, {1000, 1000}, {1000, -1000}, {-1000, -1000}}) {
    bspfile::Vertex v;
    v.position = {xy[0], xy[1], 0};
    v.normal = {0, 0, 1};
    level.vertices.push_back(v);
  }
  level.meshVerts = {0, 1, 2, 0, 2, 3};
  level.faces.push_back(floor);
  level.models.push_back(world);
  // *1: a 32-unit crate standing 50 above the floor; *2: a water volume; further ones are crates too.
  for (int i = 1; i <= brushModels; ++i) {
    if (i == 2)
      AddBoxModel(level, {-500, -500, 0}, {-300, -300, 40});
    else
      AddBoxModel(level, {200.f + 100 * i, 0, 50}, {232.f + 100 * i, 32, 82});
  }
  // Worldspawn comes first, so the caller's entities start at entity index 1.
  level.entities = "{\n\"classname\" \"worldspawn\"\n}\n" + entities;
  return level;
}

// Entity braces a block of keys; Key writes one quoted key and value pair per line.
std::string Entity(const std::string& keys) { return "{\n" + keys + "}\n"; }
std::string Key(const std::string& key, const std::string& value) {
  return "\"" + key + "\" \"" + value + "\"\n";
}

// Sizes of the class meshes (half extents, level units): distinct so that tests can tell them apart.
constexpr float kFootballHalf = 10, kBowlingBallHalf = 8, kPinHalf = 4;

// ---- The test environment: a content folder, a GL context and a physics world ----

class ObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Engine state left by an earlier test is shut down before this one sets its own base folder.
    ShutdownEngine();
    // The folder name holds the process id and the test name, so concurrent runs and different
    // tests never share files.
    root_ = fs::temp_directory_path() / ("kezobjects_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run under the same name are removed before the maps folder is
    // made.
    fs::remove_all(root_);
    fs::create_directories(root_ / "maps");
    BaseDir = root_.string();
    std::string error;
    // 64 by 64 pixels is what the drawing test reads back and indexes.
    gl_ = platform::OffscreenGLContext::Create(64, 64, &error);
    ASSERT_TRUE(gl_) << error;
    // All three class meshes are written before any level loads. The sizes 10, 8 and 4 (the pin
    // twice as tall) let the tests tell the loaded meshes apart.
    WriteMesh("football.KezMesh", FootballMesh());
    WriteMesh("bowlingball.KezMesh", BoxMesh(kBowlingBallHalf));
    WriteMesh("pin.KezMesh", BoxMesh(kPinHalf, 2 * kPinHalf));
    // Each test gets a fresh physics world.
    CreatePhysicsWorld();
  }
  void TearDown() override {
    // The level is cleared before the engine shuts down, so its bodies leave the world while the
    // world still exists.
    ClearLevel(level_);
    ShutdownEngine();
    fs::remove_all(root_);
  }

  // The football: two sub-meshes whose box centre is (0, kFootballHalf, 0), so loading recentres it.
  static kezmeshfixture::Mesh FootballMesh() {
    kezmeshfixture::Mesh m;
    // Each half is a box 5 tall. Shifted by 5 and 15, they span y 0..10 and 10..20, so the whole
    // mesh runs from 0 to 20, with its centre at 10.
    auto lower = kezmeshfixture::Box(kFootballHalf, kFootballHalf / 2, kFootballHalf);
    auto upper = lower;
    for (auto& p : lower.positions) p[1] += kFootballHalf / 2;
    for (auto& p : upper.positions) p[1] += 3 * kFootballHalf / 2;
    m.subMeshes = {lower, upper};
    m.boundsMax = {kFootballHalf, 2 * kFootballHalf, kFootballHalf};
    m.boundsMin = {-kFootballHalf, 0, -kFootballHalf};
    return m;
  }
  static kezmeshfixture::Mesh BoxMesh(float half, float halfHeight = 0) {
    // A halfHeight of 0 means a cube. The pin passes 4 and 8: a box 8 wide and 16 tall.
    if (halfHeight == 0) halfHeight = half;
    kezmeshfixture::Mesh m;
    m.subMeshes = {kezmeshfixture::Box(half, halfHeight, half)};
    m.boundsMax = {half, halfHeight, half};
    m.boundsMin = {-half, -halfHeight, -half};
    return m;
  }
  void WriteMesh(const std::string& name, const kezmeshfixture::Mesh& mesh) {
    WriteMeshBytes(name, kezmeshfixture::Write(mesh));
  }
  void WriteMeshBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Mesh files go under Models in the content folder, which BaseDir points at.
    kezmeshfixture::Save(root_ / "Models" / name, bytes);
  }

  // Writes and loads a fixture level (which spawns its entities), then adds the level collision.
  void Load(const bspfile::Level& fixture) {
    // Every load writes to the same file name, so a test that loads twice replaces the level on
    // disk.
    const std::string path = (root_ / "maps" / "fixture.bsp").string();
    ASSERT_TRUE(bspfile::SaveFile(path, bspfile::Write(fixture)));
    ASSERT_TRUE(LoadLevel(level_, path));
    // The level collision is built only after LoadLevel, which already spawned the object bodies.
    BuildLevelCollision(level_);
  }

  void Simulate(float seconds) {
    // Fixed steps of 1/60 s, with the count rounded: 1.5 s gives 90 steps and 0.5 s gives 30.
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i)
      NewtonUpdate(PhysicsWorld.get(), 1.0f / 60);
  }

  const TNewtonObject* FindObject(const std::string& entityClass, int nth = 0) const {
    for (const auto& o : level_.Objects)
      if (o->EntityClass == entityClass && nth-- == 0) return o.get();
    return nullptr;
  }

  fs::path root_;
  std::unique_ptr<platform::OffscreenGLContext> gl_;
  TQuake3BSP level_;
};

// The translation sits in elements 12 to 14, as in the float[16] matrices the Newton calls return.
TVector3 Position(const TMatrix4& m) { return {m[12], m[13], m[14]}; }

void ExpectNear(const TVector3& v, const TVector3& expected, float tolerance) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

// Only the linear velocity is used; spin does not count.
float Speed(const TNewtonObject& o) {
  float v[3];
  NewtonBodyGetVelocity(o.Body, v);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Four object classes and one volume. The upper-case "NEWTON_PIN" checks that the class still
// matches once lower-cased, and func_water takes model *2, the water box.
const std::string kAllClasses =
    Entity(Key("classname", "newton_football") + Key("origin", "0 200 40") + Key("mass", "5")) +
    Entity(Key("classname", "newton_bowlingball") + Key("origin", "100 -40 50") + Key("mass", "20")) +
    Entity(Key("classname", "NEWTON_PIN") + Key("origin", "-100 40 30") + Key("mass", "3")) +
    Entity(Key("classname", "newton_object") + Key("model", "*1") + Key("mass", "10")) +
    Entity(Key("classname", "func_water") + Key("model", "*2"));

}  // namespace

TEST_F(ObjectsTest, EachClassSpawnsWithItsShapeSpawnPositionAndMass) {
  Load(FixtureLevel(kAllClasses));
  // The water volume spawns no object, and each of the three mesh classes loads one mesh.
  ASSERT_EQ(level_.Objects.size(), 4u);
  ASSERT_EQ(level_.ObjectCount, 4);
  ASSERT_EQ(level_.Meshes.size(), 3u);
  ASSERT_EQ(level_.MeshCount, 3);

  struct Case {
    const char* entityClass;
    int entityIndex;
    bool isMesh;
    // For example, the football's file origin 0 200 40 becomes (0, 40, -200). The crate's file box
    // centre (316, 16, 66) becomes (316, 66, -16).
    TVector3 spawn;  // system axes: file (x, y, z) is (x, z, -y)
    int mass;
    TVector3 half;  // half extents of the body's box
  };
  const Case cases[] = {
      {"newton_football", 1, true, {0, 40, -200}, 5, {kFootballHalf, kFootballHalf, kFootballHalf}},
      {"newton_bowlingball",
       2,
       true,
       {100, 50, 40},
       20,
       {kBowlingBallHalf, kBowlingBallHalf, kBowlingBallHalf}},
      {"newton_pin", 3, true, {-100, 30, -40}, 3, {kPinHalf, 2 * kPinHalf, kPinHalf}},
      {"newton_object", 4, false, {316, 66, -16}, 10, {16, 16, 16}},
  };
  // Collects the mesh entries used, to check at the end that the three mesh objects point at three
  // different entries.
  std::set<int> meshIndices;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entityClass);
    const TNewtonObject* o = FindObject(c.entityClass);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->EntityIndex, c.entityIndex);
    EXPECT_EQ(level_.Entities[c.entityIndex].ClassName, c.entityClass);  // stored lower case
    EXPECT_EQ(o->IsMesh, c.isMesh);
    EXPECT_EQ(o->Mass, c.mass);
    ExpectNear(o->SpawnPosition, c.spawn, 1e-4f);
    ExpectNear(Position(o->Matrix), c.spawn, 1e-4f);
    ASSERT_NE(o->Body, nullptr);
    EXPECT_EQ(NewtonBodyGetUserData(o->Body), o);
    EXPECT_EQ(NewtonBodyGetMaterialGroupID(o->Body), ObjectMaterial);

    // The mesh entry is the class's own file, told apart by its size.
    TVector3 extent;
    if (c.isMesh) {
      ASSERT_GE(o->ModelIndex, 0);
      ASSERT_LT(o->ModelIndex, static_cast<int>(level_.Meshes.size()));
      meshIndices.insert(o->ModelIndex);
      // The extent of the loaded bounds is twice the class's half size. The football's 0..20 in y
      // gives 20, the same as before recentring.
      Subtract(level_.Meshes[o->ModelIndex]->BoundsMax, level_.Meshes[o->ModelIndex]->BoundsMin, extent);
      ExpectNear(extent, {2 * c.half.x, 2 * c.half.y, 2 * c.half.z}, 1e-5f);
    } else {
      // The brush object refers to model 1, the *1 of its entity.
      EXPECT_EQ(o->ModelIndex, 1);
    }

    // Inertia of the bounding box: I = m (hx·hy + hx·hz) / 12 and its two rotations.
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(o->Body, &mass, &ixx, &iyy, &izz);
    const TVector3& h = c.half;
    EXPECT_FLOAT_EQ(mass, static_cast<float>(c.mass));
    // For the crate (mass 10, half extents 16), each value is 10 (256 + 256) / 12 = 426.67.
    EXPECT_NEAR(ixx, c.mass * (h.x * h.y + h.x * h.z) / 12, 1e-3f);
    EXPECT_NEAR(iyy, c.mass * (h.y * h.x + h.y * h.z) / 12, 1e-3f);
    EXPECT_NEAR(izz, c.mass * (h.z * h.x + h.z * h.y) / 12, 1e-3f);

    // The body sits where the object says, and its hull is the mesh or model's box.
    float m[16], p0[3], p1[3];
    NewtonBodyGetMatrix(o->Body, m);
    ExpectNear({m[12], m[13], m[14]}, c.spawn, 1e-4f);
    // The hull's box at the body matrix must have the expected half extents and be centred on the
    // spawn. Hence the hull is built around the body origin.
    NewtonCollisionCalculateAABB(NewtonBodyGetCollision(o->Body), m, p0, p1);
    ExpectNear({(p1[0] - p0[0]) / 2, (p1[1] - p0[1]) / 2, (p1[2] - p0[2]) / 2}, h, 0.5f);
    ExpectNear({(p1[0] + p0[0]) / 2, (p1[1] + p0[1]) / 2, (p1[2] + p0[2]) / 2}, c.spawn, 0.5f);
  }
  // Three distinct entries: no two classes share a mesh.
  EXPECT_EQ(meshIndices.size(), 3u);
}

TEST_F(ObjectsTest, BrushObjectIsRecentredAndSpawnsAtItsFormerBoxCentre) {
  Load(FixtureLevel(Entity(Key("classname", "newton_object") + Key("model", "*1") + Key("mass", "10"))));
  ASSERT_EQ(level_.Objects.size(), 1u);
  const TNewtonObject& o = *level_.Objects[0];
  // File box (300..332, 0..32, 50..82) becomes (300..332, 50..82, -32..0) in system axes.
  ExpectNear(o.SpawnPosition, {316, 66, -16}, 1e-4f);
  // After recentring, model 1's bounds are ±16 around its own origin, and the object carries the
  // old centre as its spawn.
  const TBSPModel& model = level_.Models[1];
  ExpectNear(model.Mins, {-16, -16, -16}, 1e-4f);
  ExpectNear(model.Maxs, {16, 16, 16}, 1e-4f);
  // Every vertex of the model's faces ends at ±16 on each axis: the cube's corners moved by minus
  // its old centre.
  for (int f = model.FirstFace; f < model.FirstFace + model.FaceCount; ++f) {
    const TBSPFace& face = level_.Faces[f];
    for (int v = face.FirstVertex; v < face.FirstVertex + face.VertexCount; ++v) {
      const TVector3& p = level_.Vertices[v].Position;
      EXPECT_NEAR(std::fabs(p.x), 16, 1e-4f);
      EXPECT_NEAR(std::fabs(p.y), 16, 1e-4f);
      EXPECT_NEAR(std::fabs(p.z), 16, 1e-4f);
    }
  }
  // The world model is untouched.
  EXPECT_FLOAT_EQ(level_.Vertices[0].Position.x, -1000);
  // World vertex 0 is file (-1000, 1000, 0), which becomes system (-1000, 0, -1000) with no shift.
  EXPECT_FLOAT_EQ(level_.Vertices[0].Position.y, 0);
}

TEST_F(ObjectsTest, MeshesOfSeveralSubMeshesAreRecentredAndSingleOnesKeptAsStored) {
  Load(FixtureLevel(kAllClasses));
  const TKezMesh& football = *level_.Meshes[FindObject("newton_football")->ModelIndex];
  float minY = 1e9f, maxY = -1e9f;
  for (const TMesh& sub : football.SubMeshes)
    for (const TVector3& v : sub.Vertices) minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  EXPECT_FLOAT_EQ(minY, -kFootballHalf);  // stored from 0 to 20, now around its centre
  EXPECT_FLOAT_EQ(maxY, kFootballHalf);

  const TKezMesh& pin = *level_.Meshes[FindObject("newton_pin")->ModelIndex];
  // These are the same positions that BoxMesh(kPinHalf, 2 * kPinHalf) wrote to pin.KezMesh, so
  // equal y values mean the single sub-mesh was not moved.
  const auto stored = kezmeshfixture::Box(kPinHalf, 2 * kPinHalf, kPinHalf).positions;
  ASSERT_EQ(pin.SubMeshes.size(), 1u);
  ASSERT_EQ(pin.SubMeshes[0].Vertices.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i)
    EXPECT_FLOAT_EQ(pin.SubMeshes[0].Vertices[i].y, stored[i][1]);
}

TEST_F(ObjectsTest, TenPinsLoadTenSeparateMeshes) {
  std::string entities;
  for (int i = 0; i < 10; ++i)
    entities += Entity(Key("classname", "newton_pin") + Key("origin", std::to_string(20 * i) + " 0 30") +
                       Key("mass", "3"));
  Load(FixtureLevel(entities));
  ASSERT_EQ(level_.Objects.size(), 10u);
  ASSERT_EQ(level_.Meshes.size(), 10u);
  std::set<const TKezMesh*> meshes;
  std::set<const void*> vertexArrays;
  for (int i = 0; i < 10; ++i) {
    const TNewtonObject& o = *level_.Objects[i];
    // The mesh entries follow spawn order, one per pin.
    EXPECT_EQ(o.ModelIndex, i);
    // Origins were 20 i apart in file x, which maps to system x unchanged.
    EXPECT_FLOAT_EQ(o.SpawnPosition.x, 20.0f * i);
    meshes.insert(level_.Meshes[o.ModelIndex].get());
    vertexArrays.insert(level_.Meshes[o.ModelIndex]->SubMeshes[0].Vertices.data());
  }
  EXPECT_EQ(meshes.size(), 10u);
  // Distinct vertex arrays mean each pin holds its own loaded copy, not a shared one.
  EXPECT_EQ(vertexArrays.size(), 10u);
}

// A mesh file that cannot be used removes its object and its mesh, reports the file once, and
// leaves the other objects with the right mesh entries.
TEST_F(ObjectsTest, UnusableMeshDropsItsObjectsAndIsReportedOnce) {
  struct Case {
    const char* name;
    std::function<void()> breakPinFile;
    const char* reason;
  };
  // Each case breaks pin.KezMesh in one way, paired with the text its report must hold.
  const Case cases[] = {
      {"missing", [this] { fs::remove(root_ / "Models" / "pin.KezMesh"); }, "cannot be read"},
      {"version 2",
       [this] {
         auto m = BoxMesh(kPinHalf);
         m.version = 2;
         WriteMesh("pin.KezMesh", m);
       },
       "version 2"},
      {"truncated",
       [this] {
         auto bytes = kezmeshfixture::Write(BoxMesh(kPinHalf));
         // Dropping the last 100 bytes leaves the header asking for more data than the file has.
         bytes.resize(bytes.size() - 100);
         WriteMeshBytes("pin.KezMesh", bytes);
       },
       "more than the file holds"},
      {"no sub-meshes", [this] { WriteMesh("pin.KezMesh", kezmeshfixture::Mesh{}); }, "no sub-meshes"},
      {"no vertices",
       [this] {
         auto m = BoxMesh(kPinHalf);
         m.subMeshes[0].positions.clear();
         WriteMesh("pin.KezMesh", m);
       },
       "no vertices"},
  };
  // Three pins share the broken file and carry no mass key; one football uses a good file.
  std::string entities;
  for (int i = 0; i < 3; ++i)
    entities += Entity(Key("classname", "newton_pin") + Key("origin", std::to_string(20 * i) + " 0 30"));
  entities += Entity(Key("classname", "newton_football") + Key("origin", "0 200 100") + Key("mass", "5"));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty record and a new world, so bodies and meshes from the
    // previous case cannot count.
    ClearLevel(level_);
    CreatePhysicsWorld();
    // The good pin file is written again first, so each case breaks only what its lambda changes.
    WriteMesh("pin.KezMesh", BoxMesh(kPinHalf));
    c.breakPinFile();
    // The capture collects the messages raised during the load below.
    platform::MessageCapture messages;
    Load(FixtureLevel(entities));
    // All three pins go, leaving only the football and its mesh.
    ASSERT_EQ(level_.Objects.size(), 1u);
    ASSERT_EQ(level_.Meshes.size(), 1u);
    EXPECT_EQ(level_.ObjectCount, 1);
    EXPECT_EQ(level_.MeshCount, 1);
    const TNewtonObject& football = *level_.Objects[0];
    EXPECT_EQ(football.EntityClass, "newton_football");
    // With the pin mesh dropped, the football's entry moves to index 0, and the object must point
    // there.
    EXPECT_EQ(football.ModelIndex, 0);
    // BoundsMax.x of 10 marks the football mesh; the pin's would be 4.
    EXPECT_FLOAT_EQ(level_.Meshes[0]->BoundsMax.x, kFootballHalf);
    if (std::string(c.name) == "missing") {
      // A missing file is dropped without any message.
      EXPECT_TRUE(messages.Messages().empty());
      continue;
    }
    // One message, although three pins use the broken file.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_NE(messages.Messages()[0].text.find("pin.KezMesh"), std::string::npos);
    EXPECT_NE(messages.Messages()[0].text.find(c.reason), std::string::npos) << messages.Messages()[0].text;
  }
}

TEST_F(ObjectsTest, VolumesTakeTheirModelBoxAndBadModelTextsSpawnNothing) {
  Load(FixtureLevel(Entity(Key("classname", "func_water") + Key("model", "*2")) +
                    Entity(Key("classname", "Func_Goal") + Key("model", "*2") + Key("team", "1")) +
                    Entity(Key("classname", "football_outofbounds") + Key("model", "*2")) +
                    Entity(Key("classname", "func_water") + Key("model", "*7")) +     // no such model
                    Entity(Key("classname", "func_goal") + Key("model", "2")) +       // no star
                    Entity(Key("classname", "newton_object") + Key("model", "*9")) +  // no such model
                    Entity(Key("classname", "newton_object") + Key("model", "*0")) +  // the world
                    Entity(Key("classname", "newton_object") + Key("model", "1"))));  // no star
  // Entity indices follow the list: water 1, goal 2, out of bounds 3. The entries with a bad model
  // text (4 and 5) join no list.
  EXPECT_EQ(level_.WaterVolumes, std::vector<int>{1});
  EXPECT_EQ(level_.GoalVolumes, std::vector<int>{2});
  EXPECT_EQ(level_.TriggerVolumes, std::vector<int>{3});
  EXPECT_EQ(level_.WaterCount, 1);
  const TBSPEntity& water = level_.Entities[1];
  // The accepted volume's Model reads "2", while entity 4, whose model does not exist, keeps "*7".
  EXPECT_EQ(water.Model, "2");
  // File box x -500..-300, y -500..-300, z 0..40 becomes x -500..-300, y 0..40, z 300..500.
  ExpectNear(water.BoxMin, {-500, 0, 300}, 1e-4f);
  ExpectNear(water.BoxMax, {-300, 40, 500}, 1e-4f);
  // "Func_Goal" is stored in lower case and still counts as a goal.
  EXPECT_EQ(level_.Entities[2].ClassName, "func_goal");
  EXPECT_EQ(level_.Entities[4].Model, "*7");
  // None of the newton_object entries spawn: *9 does not exist, *0 is the world, and "1" has no
  // star.
  EXPECT_TRUE(level_.Objects.empty());
  EXPECT_FLOAT_EQ(level_.Vertices[0].Position.x, -1000);  // the world was not recentred
}

TEST_F(ObjectsTest, ObjectsFallAndComeToRestOnTheFloor) {
  Load(FixtureLevel(kAllClasses));
  // Ten seconds, which is 600 steps of 1/60 s.
  Simulate(10);
  struct Case {
    const char* entityClass;
    // The pin rests at 4 lying on its side or 8 standing up, so both bounds are allowed.
    float lowest, highest;  // height of the body origin when resting on the floor at y = 0, on any side
  };
  const Case cases[] = {{"newton_football", kFootballHalf, kFootballHalf},
                        {"newton_bowlingball", kBowlingBallHalf, kBowlingBallHalf},
                        {"newton_pin", kPinHalf, 2 * kPinHalf},
                        {"newton_object", 16, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entityClass);
    const TNewtonObject& o = *FindObject(c.entityClass);
    float m[16];
    NewtonBodyGetMatrix(o.Body, m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(o.Matrix[i], m[i]) << i;  // kept by the transform callback
    EXPECT_GT(o.Matrix[13], c.lowest - 1.0f);
    EXPECT_LT(o.Matrix[13], c.highest + 1.0f);
    // Up to 40 units of sideways drift are allowed in x and z.
    EXPECT_NEAR(o.Matrix[12], o.SpawnPosition.x, 40.0f);  // fell down, perhaps tumbling off an edge
    EXPECT_NEAR(o.Matrix[14], o.SpawnPosition.z, 40.0f);
    EXPECT_LT(Speed(o), 1.0f);
  }
}

// An entity without "mass" gets a static body: it never moves, and a ball dropped on it rests on it.
TEST_F(ObjectsTest, ObjectWithoutMassIsStaticAndCarriesOthers) {
  // The ball's file origin 316 16 100 becomes (316, 100, -16), right over the crate's centre.
  Load(FixtureLevel(
      Entity(Key("classname", "newton_object") + Key("model", "*1")) +
      Entity(Key("classname", "newton_bowlingball") + Key("origin", "316 16 100") + Key("mass", "20"))));
  ASSERT_EQ(level_.Objects.size(), 2u);
  const TNewtonObject& crate = *level_.Objects[0];
  const TNewtonObject& ball = *level_.Objects[1];
  EXPECT_EQ(crate.Mass, 0);
  float mass, ixx, iyy, izz;
  NewtonBodyGetMassMatrix(crate.Body, &mass, &ixx, &iyy, &izz);
  EXPECT_EQ(mass, 0);
  EXPECT_EQ(ixx, 0);
  Simulate(4);
  float m[16];
  NewtonBodyGetMatrix(crate.Body, m);
  ExpectNear({m[12], m[13], m[14]}, crate.SpawnPosition, 1e-4f);
  ExpectNear(Position(crate.Matrix), crate.SpawnPosition, 1e-4f);
  // Crate top at 66 + 16 = 82; the ball rests on it.
  EXPECT_NEAR(ball.Matrix[13], 82 + kBowlingBallHalf, 1.0f);
  EXPECT_LT(Speed(ball), 1.0f);
}

// Clearing a level record takes its objects' bodies out of the live world, whose callbacks would
// otherwise reach the freed objects; bodies of a world the record outlived are only forgotten, and
// another record's bodies (perhaps at the same addresses) stay.
TEST_F(ObjectsTest, ClearingARecordTakesOnlyItsOwnBodiesOutOfTheLiveWorld) {
  // One file, loaded into two records below.
  const std::string path = (root_ / "maps" / "fixture.bsp").string();
  ASSERT_TRUE(bspfile::SaveFile(path, bspfile::Write(FixtureLevel(kAllClasses))));
  // First with both records' bodies in one world. Then with the old record's bodies left in a
  // world that is replaced before the second load.
  for (const bool newWorld : {false, true}) {
    SCOPED_TRACE(newWorld ? "the world was replaced after the load" : "the bodies are in the live world");
    CreatePhysicsWorld();
    // Bodies already in a fresh world before any level loads.
    const int player = BodyCount();
    TQuake3BSP old, kept;
    ASSERT_TRUE(LoadLevel(old, path));
    ASSERT_EQ(old.Objects.size(), 4u);
    if (newWorld) CreatePhysicsWorld();
    ASSERT_TRUE(LoadLevel(kept, path));
    ASSERT_EQ(kept.Objects.size(), 4u);

    ClearLevel(old);
    EXPECT_EQ(BodyCount(), player + 4) << "the kept record's four bodies are all that is left";
    for (const auto& object : kept.Objects) {
      ASSERT_NE(object->Body, nullptr);
      // The kept record's bodies still point at its own objects after the other record was
      // cleared.
      EXPECT_EQ(NewtonBodyGetUserData(object->Body), object.get());
    }
    Simulate(0.5f);  // every object callback in the world runs on a live record
    ClearLevel(kept);
    // Clearing the second record returns the world to its starting count.
    EXPECT_EQ(BodyCount(), player);
  }
}

TEST_F(ObjectsTest, FootballPutBackIsAtItsSpawnAtRest) {
  Load(FixtureLevel(kAllClasses));
  // About 1.5 s (90 steps) to land before the kick.
  Simulate(1.5f);
  TNewtonObject& football = *level_.Objects[0];
  const float kick[3] = {50, 20, -30}, spin[3] = {1, 2, 3};
  NewtonBodySetVelocity(football.Body, kick);
  NewtonBodySetOmega(football.Body, spin);
  Simulate(0.5f);
  // The football must have moved more than 5 units in x, so the reset can be seen.
  ASSERT_GT(std::fabs(football.Matrix[12] - football.SpawnPosition.x), 5);

  PutObjectBack(football);
  TMatrix4 identityAtSpawn;
  MatrixIdentity(identityAtSpawn);
  SetTranslation(identityAtSpawn, football.SpawnPosition);
  float m[16], v[3], w[3];
  NewtonBodyGetMatrix(football.Body, m);
  NewtonBodyGetVelocity(football.Body, v);
  NewtonBodyGetOmega(football.Body, w);
  // The object's matrix must equal identity at the spawn exactly; the body's matrix must match
  // within 1e-5.
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(football.Matrix[i], identityAtSpawn[i]) << i;
    EXPECT_NEAR(m[i], identityAtSpawn[i], 1e-5f) << i;
  }
  // Linear and angular velocity are both exactly zero after the put-back.
  ExpectNear({v[0], v[1], v[2]}, {0, 0, 0}, 0);
  ExpectNear({w[0], w[1], w[2]}, {0, 0, 0}, 0);
  // It starts falling again from there.
  Simulate(0.5f);
  EXPECT_LT(football.Matrix[13], football.SpawnPosition.y - 1);
}

// Each object is drawn with its own matrix on top of the view; a mesh object with its own mesh.
TEST_F(ObjectsTest, DrawsEachObjectAtItsMatrix) {
  // One bowling ball: a box 16 units across.
  Load(FixtureLevel(
      Entity(Key("classname", "newton_bowlingball") + Key("origin", "0 0 100") + Key("mass", "20"))));
  ASSERT_EQ(level_.Objects.size(), 1u);
  TNewtonObject& ball = *level_.Objects[0];

  // The lambda sets only the object matrix. The orthographic view maps 64 units onto 64 pixels,
  // one unit per pixel. At x -16 the ball covers units -24..-8, which are pixel columns 8..24.
  auto draw = [&](float x) {
    MatrixIdentity(ball.Matrix);
    SetTranslation(ball.Matrix, {x, 0, 0});
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-32, 32, -32, 32, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 1, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    DrawObjects(level_);
    return gl_->ReadPixels();
  };
  // Reads the red byte of pixel x in row 32, with 4 bytes per pixel.
  auto lit = [](const std::vector<std::uint8_t>& pixels, int x) { return pixels[(32 * 64 + x) * 4] == 255; };
  const auto left = draw(-16);
  EXPECT_TRUE(lit(left, 16));
  EXPECT_FALSE(lit(left, 48));
  const auto right = draw(16);
  EXPECT_FALSE(lit(right, 16));
  EXPECT_TRUE(lit(right, 48));
  // A depth of 1 means DrawObjects left the modelview stack as it found it.
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

// The shipped playground level: every ball, pin and crate spawns and none falls through the floor.
TEST(PlaygroundObjects, AllBodiesSpawnAndStayAboveTheFloor) {
  const fs::path bin = testsupport::BinDir();
  // Needs the level built into the binary folder; otherwise the test is skipped.
  if (!fs::exists(bin / "maps" / "Playground.bsp")) GTEST_SKIP() << "maps/Playground.bsp is not built";
  ShutdownEngine();
  // The base folder is the binary folder, so the level's own Models are loaded.
  BaseDir = bin.string();
  std::string error;
  auto gl = platform::OffscreenGLContext::Create(64, 64, &error);
  ASSERT_TRUE(gl) << error;
  platform::MessageCapture messages;
  CreatePhysicsWorld();
  TQuake3BSP level;
  ASSERT_TRUE(LoadLevel(level, (bin / "maps" / "Playground.bsp").string()));
  BuildLevelCollision(level);
  // The load and the collision build must raise no message.
  EXPECT_TRUE(messages.Messages().empty()) << messages.Messages()[0].text;

  // One object is expected per entity of the four object classes.
  int expected = 0;
  for (const TBSPEntity& e : level.Entities)
    if (e.ClassName == "newton_football" || e.ClassName == "newton_bowlingball" ||
        e.ClassName == "newton_pin" || e.ClassName == "newton_object")
      ++expected;
  ASSERT_GT(expected, 0);
  ASSERT_EQ(static_cast<int>(level.Objects.size()), expected);
  for (const auto& o : level.Objects) EXPECT_NE(o->Body, nullptr);

  // Ten simulated seconds at 1/60 s.
  for (int i = 0; i < 600; ++i) NewtonUpdate(PhysicsWorld.get(), 1.0f / 60);
  // The floor is taken as the lowest y of the world model's bounds. Each body must stay above it
  // with a finite position.
  const float floor = level.Models[0].Mins.y;
  for (const auto& o : level.Objects) {
    SCOPED_TRACE(o->EntityClass + " of entity " + std::to_string(o->EntityIndex));
    float m[16];
    NewtonBodyGetMatrix(o->Body, m);
    EXPECT_GT(m[13], floor);
    EXPECT_TRUE(std::isfinite(m[12]) && std::isfinite(m[13]) && std::isfinite(m[14]));
  }
  ClearLevel(level);
  ShutdownEngine();
}
