// The cost of the physics layer: one update of the Playground's scene (its level collision, its
// dynamic bodies at their entity origins, the player's box) built through the layer's operations,
// against the same scene built directly on Bullet. Run from build/bin.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GlobalUnits/glMatrixHelper.h"
#include "level/Q3BSP.h"
#include "physics/newtonimport.h"

namespace {

constexpr float kGravity = -19.8f;  // level units / s², down

// One dynamic body of the scene: a convex point cloud around its centre.
struct SceneBody {
  std::vector<float> points;  // x, y, z around the centre, level units
  TVector3 centre;
  float mass = 0;
  TVector3 inertia;  // diagonal, about the centre
};

struct Scene {
  std::vector<float> triangles;  // level triangles, 9 floats each, front faces counter-clockwise
  std::vector<SceneBody> bodies;
  TVector3 worldMin, worldMax;
};

// 60 points on an ellipsoid of half extents r.
std::vector<float> Ellipsoid(const TVector3& r) {
  std::vector<float> cloud;
  const float golden = 2.39996323f;
  for (int i = 0; i < 60; ++i) {
    const float y = 1 - 2 * (i + 0.5f) / 60, s = std::sqrt(1 - y * y), a = golden * static_cast<float>(i);
    cloud.insert(cloud.end(), {r.x * s * std::cos(a), r.y * y, r.z * s * std::sin(a)});
  }
  return cloud;
}

// Box-like inertia from the cloud's extents.
TVector3 InertiaOf(const std::vector<float>& cloud, float mass) {
  TVector3 h{0, 0, 0};
  for (size_t i = 0; i + 2 < cloud.size(); i += 3) {
    h.x = std::max(h.x, std::fabs(cloud[i]));
    h.y = std::max(h.y, std::fabs(cloud[i + 1]));
    h.z = std::max(h.z, std::fabs(cloud[i + 2]));
  }
  return {mass * (h.y * h.y + h.z * h.z) / 3, mass * (h.x * h.x + h.z * h.z) / 3,
          mass * (h.x * h.x + h.y * h.y) / 3};
}

// The Playground's static triangles and its dynamic bodies: brush objects as hulls of their brush
// model's vertices, balls and pins (mesh bodies) as 60-point ellipsoids of their size.
bool BuildScene(Scene& scene) {
  if (!bench::EnsureGL()) return false;
  platform::MessageCapture quiet;
  BaseDir = bench::BinDir();
  if (!LoadLevel(Level, bench::BinDir() + "/maps/Playground.bsp")) return false;
  const TBSPModel& world = Level.Models[0];
  scene.worldMin = world.Mins;
  scene.worldMax = world.Maxs;
  for (int f = world.FirstFace; f < world.FirstFace + world.FaceCount; ++f) {
    const TBSPFace& face = Level.Faces[static_cast<size_t>(f)];
    if (face.FaceType != 1) continue;
    // The level winds its front faces clockwise: each triangle goes in reversed.
    for (int j = face.MeshVertCount - 1; j >= 0; --j) {
      const TVector3& p =
          Level.Vertices[static_cast<size_t>(face.FirstVertex + Level.MeshVerts[face.FirstMeshVert + j])].Position;
      scene.triangles.insert(scene.triangles.end(), {p.x, p.y, p.z});
    }
  }
  for (const TBSPEntity& e : Level.Entities) {
    if (!e.ClassName.starts_with("newton_") || e.ClassName == "newton_vehicle") continue;
    SceneBody body;
    body.mass = e.Mass > 0 ? static_cast<float>(e.Mass) : 1;
    body.centre = e.Origin;
    if (e.Model.starts_with("*")) {
      const int m = std::atoi(e.Model.c_str() + 1);
      if (m <= 0 || m >= Level.ModelCount) continue;
      const TBSPModel& model = Level.Models[static_cast<size_t>(m)];
      body.centre = {(model.Mins.x + model.Maxs.x) / 2, (model.Mins.y + model.Maxs.y) / 2,
                     (model.Mins.z + model.Maxs.z) / 2};
      for (int f = model.FirstFace; f < model.FirstFace + model.FaceCount; ++f) {
        const TBSPFace& face = Level.Faces[static_cast<size_t>(f)];
        for (int v = face.FirstVertex; v < face.FirstVertex + face.VertexCount; ++v) {
          const TVector3& p = Level.Vertices[static_cast<size_t>(v)].Position;
          body.points.insert(body.points.end(), {p.x - body.centre.x, p.y - body.centre.y, p.z - body.centre.z});
        }
      }
    } else if (e.ClassName == "newton_pin") {
      body.points = Ellipsoid({4, 15, 4});
    } else {
      body.points = Ellipsoid({8, 8, 8});
    }
    if (body.points.size() < 12) continue;
    body.inertia = InertiaOf(body.points, body.mass);
    scene.bodies.push_back(std::move(body));
  }
  // The player's box (stand size 16 x 45 x 16) at the first player start.
  SceneBody player;
  player.mass = 10;
  for (float x : {-8.f, 8.f})
    for (float y : {-22.5f, 22.5f})
      for (float z : {-8.f, 8.f}) player.points.insert(player.points.end(), {x, y, z});
  player.centre = Level.SpawnPoints.empty() ? TVector3{0, 0, 0} : Level.SpawnPoints[0].Origin;
  player.inertia = InertiaOf(player.points, player.mass);
  scene.bodies.push_back(std::move(player));
  return true;
}

const Scene& PlaygroundScene() {
  static Scene scene;
  static const bool built = BuildScene(scene);
  (void)built;
  return scene;
}

int SubSteps(float dt) { return std::max(1, static_cast<int>(std::ceil(dt * 60 - 1e-4f))); }

// ---- Through the layer ----

void LayerGravity(NewtonBody* body) {
  float mass, ixx, iyy, izz;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  const float force[3] = {0, kGravity * mass, 0};
  NewtonBodySetForce(body, force);
}

NewtonWorldPtr BuildLayerWorld(const Scene& scene) {
  NewtonWorldPtr world = NewtonCreate();
  const float lo[3] = {scene.worldMin.x, scene.worldMin.y, scene.worldMin.z};
  const float hi[3] = {scene.worldMax.x, scene.worldMax.y, scene.worldMax.z};
  NewtonSetWorldSize(world.get(), lo, hi);
  NewtonSetMinimumFrameRate(world.get(), 60);
  NewtonCollision* tree = NewtonCreateTreeCollision(world.get(), nullptr);
  NewtonTreeCollisionBeginBuild(tree);
  for (size_t t = 0; t + 9 <= scene.triangles.size(); t += 9)
    NewtonTreeCollisionAddFace(tree, 3, scene.triangles.data() + t, 12, 1);
  NewtonTreeCollisionEndBuild(tree, 1);
  NewtonBody* level = NewtonCreateBody(world.get(), tree);
  NewtonReleaseCollision(world.get(), tree);
  TMatrix4 identity;
  MatrixIdentity(identity);
  NewtonBodySetMatrix(level, identity.m);
  for (const SceneBody& b : scene.bodies) {
    NewtonCollision* hull =
        NewtonCreateConvexHull(world.get(), static_cast<int>(b.points.size() / 3), b.points.data(), 12, nullptr);
    NewtonBody* body = NewtonCreateBody(world.get(), hull);
    NewtonReleaseCollision(world.get(), hull);
    NewtonBodySetMassMatrix(body, b.mass, b.inertia.x, b.inertia.y, b.inertia.z);
    NewtonBodySetForceAndTorqueCallback(body, LayerGravity);
    NewtonBodySetAutoFreeze(body, 0);
    TMatrix4 m;
    MatrixIdentity(m);
    SetTranslation(m, b.centre);
    NewtonBodySetMatrix(body, m.m);
  }
  return world;
}

// ---- Directly on Bullet ----

bool AdjustInternalEdge(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int,
                        const btCollisionObjectWrapper* wrap1, int partId1, int index1) {
  if (wrap1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(point, wrap1, wrap0, partId1, index1);
  return true;
}

struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> levelShape;
  btTriangleInfoMap edgeInfo;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  ~BulletWorld() {
    for (auto& b : bodies) dynamics.removeRigidBody(b.get());
  }
};

std::unique_ptr<BulletWorld> BuildBulletWorld(const Scene& scene) {
  auto w = std::make_unique<BulletWorld>();
  w->config.setConvexConvexMultipointIterations(3, 3);
  w->dynamics.setGravity(btVector3(0, kGravity, 0));
  gContactAddedCallback = AdjustInternalEdge;
  gContactBreakingThreshold = 0.4f;  // level units are small: keep contacts as the layer does
  const int triangles = static_cast<int>(scene.triangles.size() / 9);
  for (int i = 0; i < 3 * triangles; ++i) w->indices.push_back(i);
  w->mesh = std::make_unique<btTriangleIndexVertexArray>(
      triangles, w->indices.data(), 3 * static_cast<int>(sizeof(int)), 3 * triangles,
      const_cast<float*>(scene.triangles.data()), 3 * static_cast<int>(sizeof(float)));
  w->levelShape = std::make_unique<btBvhTriangleMeshShape>(w->mesh.get(), true, true);
  btGenerateInternalEdgeInfo(w->levelShape.get(), &w->edgeInfo);
  auto level = std::make_unique<btRigidBody>(0, nullptr, w->levelShape.get());
  level->setCollisionFlags(level->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  level->setFriction(1);
  level->setRestitution(1);
  w->dynamics.addRigidBody(level.get());
  w->bodies.push_back(std::move(level));
  for (const SceneBody& b : scene.bodies) {
    // A margin of 1 unit (at most 0.4 of the smallest half extent), the hull shrunk by it.
    btConvexHullComputer hull;
    const btScalar margin = hull.compute(b.points.data(), 12, static_cast<int>(b.points.size() / 3), 1, 0.4f);
    auto shape = std::make_unique<btConvexHullShape>(&hull.vertices[0].x(), hull.vertices.size(),
                                                     static_cast<int>(sizeof(btVector3)));
    shape->setMargin(margin);
    btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, shape.get(),
                                                  btVector3(b.inertia.x, b.inertia.y, b.inertia.z));
    info.m_linearDamping = info.m_angularDamping = 0.1f;
    info.m_friction = 0.9f;
    info.m_restitution = 0.4f;
    info.m_startWorldTransform.setOrigin(btVector3(b.centre.x, b.centre.y, b.centre.z));
    auto body = std::make_unique<btRigidBody>(info);
    body->forceActivationState(DISABLE_DEACTIVATION);
    w->dynamics.addRigidBody(body.get());
    w->shapes.push_back(std::move(shape));
    w->bodies.push_back(std::move(body));
  }
  return w;
}

void BulletUpdate(BulletWorld& w, float dt) {
  const int n = SubSteps(dt);
  for (int i = 0; i < n; ++i) w.dynamics.stepSimulation(dt / static_cast<float>(n), 0);
}

// Arguments: frame rate of the update (60: one sub-step, 20: three).
void BM_PlaygroundUpdateLayer(benchmark::State& state) {
  const Scene& scene = PlaygroundScene();
  if (scene.triangles.empty()) {
    state.SkipWithError("maps/Playground.bsp did not load");
    return;
  }
  NewtonWorldPtr world = BuildLayerWorld(scene);
  for (int i = 0; i < 60; ++i) NewtonUpdate(world.get(), 1 / 60.0f);  // let things land
  const float dt = 1.0f / static_cast<float>(state.range(0));
  for (auto _ : state) NewtonUpdate(world.get(), dt);
  int active = 0;
  NewtonWorldForEachBodyDo(world.get(), [&](NewtonBody* body) {
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    if (mass > 0 && !NewtonBodyGetSleepingState(body)) ++active;
  });
  state.counters["awake"] = active;
  state.counters["bodies"] = static_cast<double>(scene.bodies.size());
  state.counters["triangles"] = static_cast<double>(scene.triangles.size() / 9);
}
BENCHMARK(BM_PlaygroundUpdateLayer)->Arg(60)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_PlaygroundUpdateBullet(benchmark::State& state) {
  const Scene& scene = PlaygroundScene();
  if (scene.triangles.empty()) {
    state.SkipWithError("maps/Playground.bsp did not load");
    return;
  }
  std::unique_ptr<BulletWorld> world = BuildBulletWorld(scene);
  for (int i = 0; i < 60; ++i) BulletUpdate(*world, 1 / 60.0f);
  const float dt = 1.0f / static_cast<float>(state.range(0));
  for (auto _ : state) BulletUpdate(*world, dt);
  int active = 0;
  for (const auto& body : world->bodies) active += body->getInvMass() > 0 && body->isActive();
  state.counters["awake"] = active;
  state.counters["bodies"] = static_cast<double>(scene.bodies.size());
  state.counters["triangles"] = static_cast<double>(scene.triangles.size() / 9);
}
BENCHMARK(BM_PlaygroundUpdateBullet)->Arg(60)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
