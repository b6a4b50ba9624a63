// Fixture levels for the game rules: volumes, balls, pins and crates placed in the engine's axes
// (y up) and written as level files, and the engine started on them with a fixed frame time.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "BspWriter.h"
#include "GlobalUnits/Kez_Global.h"
#include "TestSupport.h"
#include "app/Kez_Engine.h"
#include "app/Kez_Startup.h"
#include "level/LevelFixtures.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "platform/Keyboard.h"
#include "platform/OffscreenGL.h"
#include "platform/PerfCounter.h"
#include "rules/Kez_Rules.h"

namespace rulesfixtures {

struct Box {
  TVector3 lo, hi;  // engine axes, level units
};

// Builds a level from boxes and entities given in the engine's axes.
class LevelBuilder {
 public:
  LevelBuilder() {
    level_.textures.push_back({"textures/base/floor"});
    entities_ << "{\n\"classname\" \"worldspawn\"\n}\n";
    level_.models.push_back({});  // the world, filled by Floor
  }

  // The world: a square floor of half side `half` with its top at height y, and a ceiling 2000
  // above it, so the world's box holds everything in between.
  LevelBuilder& Floor(float y, float half = 2000) {
    bspfile::Model& world = level_.models[0];
    world.firstFace = static_cast<std::int32_t>(level_.faces.size());
    levelfixtures::AddQuad(level_, -half, -half, 2 * half, y, 0);
    levelfixtures::AddQuad(level_, -half, -half, 2 * half, y + 2000, 0);
    world.faceCount = 2;
    world.mins = {-half, -half, y - 1};
    world.maxs = {half, half, y + 2001};
    return *this;
  }

  // A volume entity ("func_water", "func_goal", ...) over the box; extra holds more key lines.
  LevelBuilder& Volume(const std::string& className, const Box& box, const std::string& extra = "") {
    const int model = AddModel(box, false);
    entities_ << "{\n\"classname\" \"" << className << "\"\n\"model\" \"*" << model << "\"\n"
              << extra << "}\n";
    return *this;
  }

  // A point entity at an engine-axes origin.
  LevelBuilder& Point(const std::string& className, const TVector3& origin, const std::string& extra = "") {
    entities_ << "{\n\"classname\" \"" << className << "\"\n\"origin\" \"" << FileOrigin(origin) << "\"\n"
              << extra << "}\n";
    return *this;
  }

  // A free brush object: a solid box with six faces.
  LevelBuilder& Crate(const Box& box, int mass) {
    const int model = AddModel(box, true);
    entities_ << "{\n\"classname\" \"newton_object\"\n\"model\" \"*" << model << "\"\n\"mass\" \"" << mass
              << "\"\n}\n";
    return *this;
  }

  std::vector<std::uint8_t> Bytes() {
    level_.entities = entities_.str();
    return bspfile::Write(level_);
  }

 private:
  static std::string FileOrigin(const TVector3& p) {
    std::ostringstream s;
    s << p.x << ' ' << -p.z << ' ' << p.y;  // the file has z up: (x, -z, y) of the engine's (x, y, z)
    return s.str();
  }

  // Model of the box in file axes; with faces, its six sides as polygon faces.
  int AddModel(const Box& b, bool withFaces) {
    bspfile::Model m;
    m.mins = {b.lo.x, -b.hi.z, b.lo.y};
    m.maxs = {b.hi.x, -b.lo.z, b.hi.y};
    if (withFaces) {
      m.firstFace = static_cast<std::int32_t>(level_.faces.size());
      const auto& lo = m.mins;
      const auto& hi = m.maxs;
      for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
          bspfile::Face face;
          face.type = 1;
          face.firstVertex = static_cast<std::int32_t>(level_.vertices.size());
          face.vertexCount = 4;
          face.firstMeshVert = static_cast<std::int32_t>(level_.meshVerts.size());
          face.meshVertCount = 6;
          const int u = (axis + 1) % 3, v = (axis + 2) % 3;
          const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          for (const auto& c : corners) {
            bspfile::Vertex vertex;
            vertex.position[axis] = side ? hi[axis] : lo[axis];
            vertex.position[u] = c[0] ? hi[u] : lo[u];
            vertex.position[v] = c[1] ? hi[v] : lo[v];
            level_.vertices.push_back(vertex);
          }
          for (std::int32_t mv : {0, 1, 2, 0, 2, 3}) level_.meshVerts.push_back(mv);
          level_.faces.push_back(face);
          ++m.faceCount;
        }
      }
    }
    level_.models.push_back(m);
    return static_cast<int>(level_.models.size()) - 1;
  }

  bspfile::Level level_;
  std::ostringstream entities_;
};

// The engine on an off-screen view with the generated content folder, frames of 1/60 s.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownEngine();
    std::string error;
    gl_ = platform::OffscreenGLContext::Create(160, 120, &error);
    ASSERT_TRUE(gl_) << error;
    platform::SetPerformanceCounterSource([this] { return counter_; });
    ASSERT_TRUE(InitView(160, 120));
    BaseDir = testsupport::BinDir();  // the meshes of balls and pins
    ASSERT_TRUE(CreateEngine(TStartupOptions{""}));
  }
  void TearDown() override {
    ShutdownEngine();
    gl_.reset();
  }

  // Writes and opens the level as File/Open does.
  void Open(LevelBuilder& builder) {
    const std::string file = dir_.Write("maps/fixture.bsp", builder.Bytes());
    ASSERT_TRUE(OpenLevel(file));
  }

  // One frame of 1/60 s.
  void Frame() {
    counter_ += platform::QueryPerformanceFrequency() / 60;
    UpdateScene();
  }

  // The first object of a class, in list order.
  TNewtonObject& Object(const std::string& entityClass, int nth = 0) {
    for (auto& object : Level.Objects)
      if (object->EntityClass == entityClass && nth-- == 0) return *object;
    ADD_FAILURE() << "no " << entityClass;
    return *Level.Objects.front();
  }

  static TVector3 Position(const TNewtonObject& object) {
    float m[16];
    NewtonBodyGetMatrix(object.Body, m);
    return {m[12], m[13], m[14]};
  }
  static TVector3 Velocity(const TNewtonObject& object) {
    float v[3];
    NewtonBodyGetVelocity(object.Body, v);
    return {v[0], v[1], v[2]};
  }
  // Moves the body to p with rotation from Euler angles (degrees) and the given velocity.
  static void Place(TNewtonObject& object, const TVector3& p, const TVector3& velocity = {},
                    const TVector3& anglesDegrees = {}) {
    TMatrix4 m;
    MatrixIdentity(m);
    RotationFromEuler(m, anglesDegrees);
    SetTranslation(m, p);
    NewtonBodySetMatrix(object.Body, m.m);
    const float v[3] = {velocity.x, velocity.y, velocity.z};
    NewtonBodySetVelocity(object.Body, v);
  }

  levelfixtures::TempDir dir_;
  std::int64_t counter_ = 1'000'000'000;
  std::unique_ptr<platform::OffscreenGLContext> gl_;
};

}  // namespace rulesfixtures
