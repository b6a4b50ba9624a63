// The cost of the physics layer: one update of the Playground's scene (its level collision, its
// dynamic bodies at their entity origins, the player's box) built through the layer's operations,
// against the same scene built directly on Bullet. Run from build/bin.
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <LinearMath/btConvexHullComputer.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GlobalUnits/glMatrixHelper.h"
#include "level/Q3BSP.h"
#include "physics/bullet/BenchHooks.h"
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
          Level.Vertices[static_cast<size_t>(face.FirstVertex + Level.MeshVerts[face.FirstMeshVert + j])]
              .Position;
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
          body.points.insert(body.points.end(),
                             {p.x - body.centre.x, p.y - body.centre.y, p.z - body.centre.z});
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

// The minimum frame rate both worlds split their updates by (frames per second).
constexpr float kMinimumFrameRate = 60;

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
  NewtonSetMinimumFrameRate(world.get(), kMinimumFrameRate);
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
    NewtonCollision* hull = NewtonCreateConvexHull(world.get(), static_cast<int>(b.points.size() / 3),
                                                   b.points.data(), 12, nullptr);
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

// The same scene on Bullet alone, set up as the layer sets up its worlds (its settings come from
// the layer, so the two stay in step): the same shapes and margins, gravity as a force at the start
// of every sub-step, the layer's contact friction and elasticity applied per point, the same
// sub-steps, and the layer's own contact rules (contact reach, triangle-edge contacts). What is
// left out is the layer's own work: handles, material pairs, callbacks, the world-box check. Both
// reach the same state; BM_SceneAgreement checks it.

struct BulletWorld;
BulletWorld* gTickWorld = nullptr;

// New manifolds get the layer's contact reach for their pair of bodies.
class ReachDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  btPersistentManifold* getNewManifold(const btCollisionObject* body0,
                                       const btCollisionObject* body1) override {
    btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(body0, body1);
    NewtonLimitContactReach(manifold, body0, body1);
    return manifold;
  }
};

struct BulletWorld {
  TNewtonBulletSettings settings = NewtonBulletSettings();
  btDefaultCollisionConfiguration config;
  ReachDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  std::vector<int> indices;
  std::vector<float> vertices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> levelShape;
  btTriangleInfoMap edgeInfo;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;  // the level first
  std::vector<float> masses;                         // as given, per body

  ~BulletWorld() {
    for (auto& b : bodies) dynamics.removeRigidBody(b.get());
  }
};

// Gravity for every awake dynamic body, at the start of each sub-step.
void BulletPreTick(btDynamicsWorld* dynamics, btScalar) {
  auto* w = static_cast<BulletWorld*>(dynamics->getWorldUserInfo());
  for (size_t i = 0; i < w->bodies.size(); ++i) {
    btRigidBody* body = w->bodies[i].get();
    if (!(w->masses[i] > 0) || !body->isActive()) continue;
    body->applyCentralForce(btVector3(0, kGravity * w->masses[i], 0));
    body->applyTorque(btVector3(0, 0, 0));
  }
}

// Narrow phase of one pair, then the contact friction (static or kinetic by the sliding speed) and
// elasticity of the layer's default material on every point.
void BulletNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                        const btDispatcherInfo& info) {
  auto* obj0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* obj1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!dispatcher.needsCollision(obj0, obj1)) return;
  btCollisionObjectWrapper wrap0(nullptr, obj0->getCollisionShape(), obj0, obj0->getWorldTransform(), -1, -1);
  btCollisionObjectWrapper wrap1(nullptr, obj1->getCollisionShape(), obj1, obj1->getWorldTransform(), -1, -1);
  if (!pair.m_algorithm)
    pair.m_algorithm = dispatcher.findAlgorithm(&wrap0, &wrap1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  if (!pair.m_algorithm) return;
  btManifoldResult result(&wrap0, &wrap1);
  pair.m_algorithm->processCollision(&wrap0, &wrap1, info, &result);
  const TNewtonBulletSettings& s = gTickWorld->settings;
  btManifoldArray manifolds;
  pair.m_algorithm->getAllContactManifolds(manifolds);
  for (int m = 0; m < manifolds.size(); ++m) {
    btPersistentManifold* manifold = manifolds[m];
    for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
      btManifoldPoint& point = manifold->getContactPoint(i);
      point.m_combinedFriction =
          NewtonContactSlipping(*manifold, point) ? s.kineticFriction : s.staticFriction;
      point.m_combinedRestitution = s.elasticity;
    }
  }
}

// A body as the layer makes one: created static at the origin, then given its mass (which files it
// again as dynamic), kept awake, and moved to its place.
btRigidBody* AddBulletBody(BulletWorld& w, btCollisionShape* shape, float mass, const btVector3& inertia,
                           const btVector3& origin) {
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
  info.m_linearDamping = w.settings.linearDamping;
  info.m_angularDamping = w.settings.angularDamping;
  info.m_linearSleepingThreshold = w.settings.linearSleepingThreshold;
  info.m_angularSleepingThreshold = w.settings.angularSleepingThreshold;
  auto body = std::make_unique<btRigidBody>(info);
  w.dynamics.addRigidBody(body.get());
  if (mass > 0) {
    w.dynamics.removeRigidBody(body.get());
    body->setMassProps(mass, inertia);
    body->updateInertiaTensor();
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    w.dynamics.addRigidBody(body.get());
    body->forceActivationState(DISABLE_DEACTIVATION);
    body->setDeactivationTime(0);
  }
  btTransform t = btTransform::getIdentity();
  t.setOrigin(origin);
  body->setWorldTransform(t);
  body->setInterpolationWorldTransform(t);
  w.dynamics.updateSingleAabb(body.get());
  w.bodies.push_back(std::move(body));
  w.masses.push_back(mass);
  return w.bodies.back().get();
}

std::unique_ptr<BulletWorld> BuildBulletWorld(const Scene& scene) {
  auto w = std::make_unique<BulletWorld>();
  w->dynamics.setGravity(btVector3(0, 0, 0));
  w->dynamics.setInternalTickCallback(BulletPreTick, w.get(), true);
  w->dispatcher.setNearCallback(BulletNearCallback);
  gTickWorld = w.get();
  gContactAddedCallback = NewtonAdjustTreeContact;
  gContactBreakingThreshold = w->settings.contactBreaking;

  const int triangles = static_cast<int>(scene.triangles.size() / 9);
  w->vertices = scene.triangles;
  for (int i = 0; i < 3 * triangles; ++i) w->indices.push_back(i);
  w->mesh = std::make_unique<btTriangleIndexVertexArray>(
      triangles, w->indices.data(), 3 * static_cast<int>(sizeof(int)), 3 * triangles, w->vertices.data(),
      3 * static_cast<int>(sizeof(float)));
  w->levelShape = std::make_unique<btBvhTriangleMeshShape>(w->mesh.get(), true, true);
  btGenerateInternalEdgeInfo(w->levelShape.get(), &w->edgeInfo);
  btRigidBody* level = AddBulletBody(*w, w->levelShape.get(), 0, btVector3(0, 0, 0), btVector3(0, 0, 0));
  level->setCollisionFlags(level->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);

  for (const SceneBody& b : scene.bodies) {
    // The hull of the cloud, then that hull shrunk by the margin, which Bullet rounds back out.
    std::vector<btVector3> cloud;
    for (size_t i = 0; i + 2 < b.points.size(); i += 3)
      cloud.emplace_back(b.points[i], b.points[i + 1], b.points[i + 2]);
    btConvexHullComputer outer;
    outer.compute(&cloud[0].x(), static_cast<int>(sizeof(btVector3)), static_cast<int>(cloud.size()), 0, 0);
    btConvexHullComputer inner;
    const btScalar shrunk =
        inner.compute(&outer.vertices[0].x(), static_cast<int>(sizeof(btVector3)), outer.vertices.size(),
                      w->settings.shapeMargin, w->settings.shapeMarginClamp);
    std::unique_ptr<btConvexHullShape> shape;
    if (shrunk > 0 && inner.vertices.size() > 0) {
      shape = std::make_unique<btConvexHullShape>(&inner.vertices[0].x(), inner.vertices.size(),
                                                  static_cast<int>(sizeof(btVector3)));
      shape->setMargin(shrunk);
    } else {
      shape = std::make_unique<btConvexHullShape>(&outer.vertices[0].x(), outer.vertices.size(),
                                                  static_cast<int>(sizeof(btVector3)));
    }
    AddBulletBody(*w, shape.get(), b.mass, btVector3(b.inertia.x, b.inertia.y, b.inertia.z),
                  btVector3(b.centre.x, b.centre.y, b.centre.z));
    w->shapes.push_back(std::move(shape));
  }
  return w;
}

// The layer's sub-steps: equal steps of at most 1/60 s, rounded down within its tolerance.
void BulletUpdate(BulletWorld& w, float dt) {
  const float steps = std::ceil(dt * kMinimumFrameRate - w.settings.subStepTolerance);
  const int n = std::clamp(static_cast<int>(steps), 1, NewtonMaxSubSteps);
  const float subStep = steps > NewtonMaxSubSteps ? 1 / kMinimumFrameRate : dt / static_cast<float>(n);
  gTickWorld = &w;
  for (int i = 0; i < n; ++i) w.dynamics.stepSimulation(subStep, 0);
}

// Largest distance (units) between a body of the layer's world and the same body on Bullet, after
// `updates` updates of 1/60 s from the start; -1 when the worlds do not hold the same bodies.
float SceneGap(const Scene& scene, int updates) {
  NewtonWorldPtr layer = BuildLayerWorld(scene);
  std::unique_ptr<BulletWorld> bullet = BuildBulletWorld(scene);
  for (int i = 0; i < updates; ++i) {
    NewtonUpdate(layer.get(), 1 / 60.0f);
    BulletUpdate(*bullet, 1 / 60.0f);
  }
  std::vector<btVector3> positions;
  NewtonWorldForEachBodyDo(layer.get(), [&](NewtonBody* body) {
    float m[16];
    NewtonBodyGetMatrix(body, m);
    positions.emplace_back(m[12], m[13], m[14]);
  });
  if (positions.size() != bullet->bodies.size()) return -1;
  float gap = 0;
  for (size_t i = 0; i < positions.size(); ++i)
    gap = std::max(gap, static_cast<float>(
                            (positions[i] - bullet->bodies[i]->getWorldTransform().getOrigin()).length()));
  return gap;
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

// Processor time of the calling thread (seconds): the physics runs on it alone.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Both worlds side by side: each iteration updates the layer's world and then the Bullet-only one
// by the same step, each timed on its own, so both run the same simulation under the same load of
// the machine. Overhead = layer time / Bullet time - 1.
void BM_LayerOverhead(benchmark::State& state) {
  const Scene& scene = PlaygroundScene();
  if (scene.triangles.empty()) {
    state.SkipWithError("maps/Playground.bsp did not load");
    return;
  }
  NewtonWorldPtr layer = BuildLayerWorld(scene);
  std::unique_ptr<BulletWorld> bullet = BuildBulletWorld(scene);
  for (int i = 0; i < 60; ++i) {  // let things land
    NewtonUpdate(layer.get(), 1 / 60.0f);
    BulletUpdate(*bullet, 1 / 60.0f);
  }
  const float dt = 1.0f / static_cast<float>(state.range(0));
  double layerSeconds = 0, bulletSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    NewtonUpdate(layer.get(), dt);
    const double t1 = ThreadSeconds();
    BulletUpdate(*bullet, dt);
    layerSeconds += t1 - t0;
    bulletSeconds += ThreadSeconds() - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["layer_us"] = 1e6 * layerSeconds / n;
  state.counters["bullet_us"] = 1e6 * bulletSeconds / n;
  state.counters["overhead_pct"] = bulletSeconds > 0 ? 100 * (layerSeconds / bulletSeconds - 1) : 0;
}
BENCHMARK(BM_LayerOverhead)->Arg(60)->Arg(20)->Unit(benchmark::kMicrosecond);

// The two worlds after 1, 60 and 240 updates: the largest distance between the same body in both
// (units). 0 means the comparison above times the same simulation.
void BM_SceneAgreement(benchmark::State& state) {
  const Scene& scene = PlaygroundScene();
  if (scene.triangles.empty()) {
    state.SkipWithError("maps/Playground.bsp did not load");
    return;
  }
  float gap = 0;
  for (auto _ : state) gap = SceneGap(scene, static_cast<int>(state.range(0)));
  state.counters["gap_units"] = gap;
  if (gap < 0 || gap > 1e-3f) state.SkipWithError("the layer's world and the Bullet-only world differ");
}
BENCHMARK(BM_SceneAgreement)->Arg(1)->Arg(60)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
