// Thrown bodies share one mesh and one hull per kind and world; each is a level-object record of
// its own, kept here rather than in the level, so the games never see it.
#include "rules/Kez_Sandbox.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "GlobalUnits/AsciiText.h"
#include "GlobalUnits/Kez_Global.h"
#include "level/Q3BSP.h"
#include "level/Q3BSPVisibility.h"
#include "level/UnitKezMesh.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/Kez_Newton_Vehicle.h"
#include "physics/NewtonRayCast.h"
#include "physics/PickSpring.h"
#include "physics/newtonimport.h"
#include "rules/Kez_Rules.h"

namespace {

struct TKindInfo {
  const char* name;
  const char* meshFile;  // below BaseDir; null for the crate, which is built here
  int mass;              // as the Playground's own objects of the kind weigh
};
constexpr std::array<TKindInfo, ThrowKindCount> kKinds{{
    {"football", "Models/football.KezMesh", 2},
    {"bowlingball", "Models/bowlingball.KezMesh", 10},
    {"pin", "Models/pin.KezMesh", 2},
    {"crate", nullptr, 20},
}};

// The crate: a cube of the Playground's crates' size (level units) with their image.
constexpr float kCrateSize = 32;
constexpr const char* kCrateTexture = "textures/kez/crate";

// Thrown bodies settle: a ball or a pin resists rolling with this fraction of its smallest half
// extent (half of it against the level, a rolling resistance like a football's on grass), and every thrown
// body falls asleep below these speeds (units/s, radians/s). Without them balls and pins rolled on for
// minutes and kept every heap they touched awake.
constexpr float kRollingResistance = 0.2f;
constexpr float kSleepingSpeed = 2;
constexpr float kSleepingSpin = 0.5f;

// A thrown body starts this far from the eye beyond its own radius: clear of the player body,
// whose half width is 4 units (level units).
constexpr float kPlayerClearance = 8;

// Away from the eye a body is drawn from coarser meshes (cubes of a fraction of its largest extent
// merged into one vertex each) while its radius on screen is under so many pixels: a ball 30 pixels
// across has 720 triangles of a few pixels each, which cost the software rasteriser far more than
// its pixels. At every level the cells stay within 6 pixels on screen. Finest first; a level that
// saves too little is not kept (a ball's 1/16 cells still leave 672 of its 720 triangles).
struct TCoarseLevel {
  float cellFraction;
  float belowPixels;
};
constexpr TCoarseLevel kCoarseLevels[] = {{1.0f / 16, 48}, {1.0f / 8, 24}, {1.0f / 4, 12}, {1.0f / 2, 6}};
constexpr int kBodiesPerFlush = 64;

// A body to draw this frame: the mesh its size on screen calls for, where it is, and how far
// ahead of the eye (level units).
struct TBodyDraw {
  const TIndexedKezMesh* mesh;
  const float* matrix;
  float depth;
};

struct TKindData {
  std::unique_ptr<TKezMesh> mesh;  // loaded once per process run of the sandbox
  TIndexedKezMesh drawn;           // the mesh as it is drawn
  // The coarser meshes that save at least a quarter of the triangles of the next finer one kept,
  // finest first, with the radius on screen they are drawn below (pixels).
  std::vector<std::pair<float, TIndexedKezMesh>> coarse;
  bool tried = false;                // loading was tried (a bad file is not read again)
  NewtonCollision* shape = nullptr;  // shape in this world; the world frees it
  float radius = 0;                  // half the largest extent, level units
  float drawReach = 0;               // the farthest mesh vertex from the body's origin, level units
  TVector3 halfExtents;
};

struct TSandbox {
  std::array<TKindData, ThrowKindCount> kinds;
  std::vector<std::unique_ptr<TNewtonObject>> bodies;
  int generation = -1;  // the physics world the shapes and bodies belong to
  float grabDistance = 0;
  float nearestGrab = MinGrabDistance;  // the held body's nearest distance, level units
  std::vector<TBodyDraw> shown;         // the drawing's list, kept from frame to frame
};
TSandbox Sandbox;

// Bodies and shapes of a world that is gone went with it: only the records are dropped.
void FollowWorld() {
  if (Sandbox.generation == PhysicsWorldGeneration) return;
  Sandbox.generation = PhysicsWorldGeneration;
  Sandbox.bodies.clear();
  for (TKindData& k : Sandbox.kinds) k.shape = nullptr;
  ForgetPick();
}

// Twelve triangles of a cube of the given edge around the origin, wound as the meshes are (front
// faces clockwise seen from outside), the image once across each face.
std::unique_ptr<TKezMesh> CrateMesh() {
  auto mesh = std::make_unique<TKezMesh>();
  const float h = kCrateSize / 2;
  mesh->BoundsMax = {h, h, h};
  mesh->BoundsMin = {-h, -h, -h};
  TMesh sub;
  const std::size_t nameLength = std::strlen(kCrateTexture);
  sub.TextureName[0] = static_cast<std::uint8_t>(nameLength);
  std::memcpy(&sub.TextureName[1], kCrateTexture, nameLength);
  // Each face: its outward axis and two in-plane axes u, v with u x v = outward.
  const TVector3 axes[6][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& face : axes) {
    const TVector3 &n = face[0], &u = face[1], &v = face[2];
    auto corner = [&](float a, float b) {
      return TVector3{h * (n.x + a * u.x + b * v.x), h * (n.y + a * u.y + b * v.y),
                      h * (n.z + a * u.z + b * v.z)};
    };
    // Clockwise from outside: (-,-), (-,+), (+,+), then (-,-), (+,+), (+,-).
    const float corners[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    for (const auto& c : corners) {
      sub.Vertices.push_back(corner(c[0], c[1]));
      sub.TexCoords.push_back({(c[0] + 1) / 2, (1 - c[1]) / 2});
    }
  }
  sub.VertexCount = static_cast<std::int32_t>(sub.Vertices.size());
  mesh->SubMeshes.push_back(std::move(sub));
  mesh->SubMeshCount = 1;
  return mesh;
}

std::size_t TriangleCount(const TKezMesh& mesh) {
  std::size_t count = 0;
  for (const TMesh& sub : mesh.SubMeshes) count += sub.Vertices.size() / 3;
  return count;
}

// The kind's mesh, read on first use; null when its file cannot be used.
TKezMesh* KindMesh(TThrowKind kind) {
  TKindData& data = Sandbox.kinds[static_cast<int>(kind)];
  if (data.tried) return data.mesh.get();
  data.tried = true;
  const TKindInfo& info = kKinds[static_cast<int>(kind)];
  std::unique_ptr<TKezMesh> mesh;
  if (info.meshFile) {
    mesh = std::make_unique<TKezMesh>();
    std::string error;
    const std::string path = (BaseDir.empty() ? std::string(".") : BaseDir) + "/" + info.meshFile;
    if (!ReadKezMesh(path, *mesh, error)) return nullptr;
  } else {
    mesh = CrateMesh();
  }
  // Meshes of several parts turn about their box centre, as the level's objects do.
  TVector3 centre;
  Midpoint(mesh->BoundsMax, mesh->BoundsMin, centre);
  std::size_t vertices = 0;
  for (TMesh& sub : mesh->SubMeshes) {
    vertices += sub.Vertices.size();
    if (mesh->SubMeshes.size() > 1)
      for (TVector3& p : sub.Vertices) Subtract(p, centre, p);
  }
  if (vertices == 0) return nullptr;
  for (const TMesh& sub : mesh->SubMeshes)
    for (const TVector3& p : sub.Vertices) data.drawReach = std::max(data.drawReach, std::sqrt(Dot(p, p)));
  LoadKezMeshTextures(*mesh);
  const TVector3 extent{std::fabs(mesh->BoundsMax.x - mesh->BoundsMin.x),
                        std::fabs(mesh->BoundsMax.y - mesh->BoundsMin.y),
                        std::fabs(mesh->BoundsMax.z - mesh->BoundsMin.z)};
  data.halfExtents = {extent.x / 2, extent.y / 2, extent.z / 2};
  data.radius = std::max({extent.x, extent.y, extent.z}) / 2;
  std::size_t finer = TriangleCount(*mesh);
  for (const TCoarseLevel& level : kCoarseLevels) {
    const TKezMesh coarse = CoarseKezMesh(*mesh, 2 * data.radius * level.cellFraction);
    const std::size_t triangles = TriangleCount(coarse);
    if (4 * triangles > 3 * finer) continue;
    finer = triangles;
    data.coarse.emplace_back(level.belowPixels, IndexKezMesh(coarse));
  }
  data.drawn = IndexKezMesh(*mesh);
  data.mesh = std::move(mesh);
  return data.mesh.get();
}

// A thrown body's hull keeps the mesh points that lie furthest along this many directions spread
// evenly over the sphere: a pin's mesh has hundreds of corners, and every contact test searches
// them all (1000 thrown pins: 24 directions cost a third less physics time than 64).
constexpr int kHullDirections = 24;

std::vector<TVector3> SupportPoints(const std::vector<TVector3>& cloud) {
  std::vector<TVector3> points;
  constexpr float kGolden = 2.39996323f;  // radians: the golden angle spreads the directions
  for (int i = 0; i < kHullDirections; ++i) {
    const float y = 1 - 2 * (static_cast<float>(i) + 0.5f) / kHullDirections;
    const float ring = std::sqrt(1 - y * y), a = kGolden * static_cast<float>(i);
    const TVector3 d{ring * std::cos(a), y, ring * std::sin(a)};
    const TVector3* best = &cloud[0];
    for (const TVector3& p : cloud)
      if (Dot(p, d) > Dot(*best, d)) best = &p;
    const bool known = std::any_of(points.begin(), points.end(), [best](const TVector3& q) {
      return q.x == best->x && q.y == best->y && q.z == best->z;
    });
    if (!known) points.push_back(*best);
  }
  return points;
}

// A mesh whose points all lie within this fraction of the farthest one's distance from its origin
// is a ball, and collides as a true sphere: far cheaper than a hull of its points (1000 thrown
// bodies, half of them balls: a third less physics time an update).
constexpr float kBallTolerance = 0.05f;

bool IsBall(const std::vector<TVector3>& cloud, float reach) {
  return reach > 0 && std::all_of(cloud.begin(), cloud.end(), [reach](const TVector3& p) {
           return std::sqrt(Dot(p, p)) >= (1 - kBallTolerance) * reach;
         });
}

// The kind's shape in the current world, made on first use.
NewtonCollision* KindShape(TThrowKind kind, const TKezMesh& mesh) {
  TKindData& data = Sandbox.kinds[static_cast<int>(kind)];
  if (data.shape) return data.shape;
  NewtonWorld* world = PhysicsWorld.get();
  if (kind == TThrowKind::Crate) {
    data.shape = NewtonCreateBox(world, kCrateSize, kCrateSize, kCrateSize, nullptr);
  } else {
    std::vector<TVector3> cloud;
    for (const TMesh& sub : mesh.SubMeshes)
      cloud.insert(cloud.end(), sub.Vertices.begin(), sub.Vertices.end());
    if (IsBall(cloud, data.drawReach)) {
      data.shape = NewtonCreateSphere(world, data.drawReach);
      return data.shape;
    }
    const std::vector<TVector3> points = SupportPoints(cloud);
    data.shape = NewtonCreateConvexHull(world, static_cast<int>(points.size()), &points[0].x,
                                        sizeof(TVector3), nullptr);
  }
  return data.shape;
}

void ThrownForceAndTorque(NewtonBody* body) {
  float mass = 0, ixx = 0, iyy = 0, izz = 0;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  float matrix[16];
  NewtonBodyGetMatrix(body, matrix);
  if (!ApplyWaterForce(Level, body, TVector3{matrix[12], matrix[13], matrix[14]})) {
    const float force[3] = {0, Gravity * mass, 0};
    NewtonBodySetForce(body, force);
  }
  ApplyPickForce(body);
}

bool IsThrown(const NewtonBody* body) {
  return std::any_of(Sandbox.bodies.begin(), Sandbox.bodies.end(),
                     [body](const auto& object) { return object->Body == body; });
}

bool IsHeavyLevelObject(const NewtonBody* body) {
  return std::any_of(Level.Objects.begin(), Level.Objects.end(),
                     [body](const auto& object) { return object->Body == body && object->Mass > 0; });
}

bool IsChassis(const NewtonBody* body) { return Vehicle && Vehicle->Body == body; }

TVector3 Along(const TVector3& origin, const TVector3& direction, float distance) {
  return {origin.x + direction.x * distance, origin.y + direction.y * distance,
          origin.z + direction.z * distance};
}

}  // namespace

const char* ThrowKindName(TThrowKind kind) { return kKinds[static_cast<int>(kind)].name; }

bool ParseThrowKind(std::string_view name, TThrowKind* kind) {
  const std::string lower = asciitext::Lower(name);
  for (int i = 0; i < ThrowKindCount; ++i)
    if (lower == kKinds[i].name) {
      *kind = static_cast<TThrowKind>(i);
      return true;
    }
  return false;
}

TThrowResult ThrowBody(TThrowKind kind, const TVector3& eye, const TVector3& direction, float speed) {
  FollowWorld();
  if (!PhysicsReady || !PhysicsWorld) return TThrowResult::NoWorld;
  if (ThrownBodyCount() >= MaxThrownBodies) return TThrowResult::CapReached;
  TKezMesh* mesh = KindMesh(kind);
  if (!mesh) return TThrowResult::NoContent;
  NewtonCollision* shape = KindShape(kind, *mesh);
  if (!shape) return TThrowResult::NoContent;

  TVector3 d = direction;
  if (!(NormalizeInPlace(d) > 0)) d = {0, 0, -1};
  const TKindData& data = Sandbox.kinds[static_cast<int>(kind)];
  // Clear of the player, or just short of whatever face is nearer.
  float distance = kPlayerClearance + data.radius;
  const TVector3 far = Along(eye, d, distance + data.radius);
  TNewtonRayHit hit;
  // Only the level's faces count: a ray through a heap of thrown bodies would cost a test per body.
  if (NewtonWorldRayCast(
          PhysicsWorld.get(), &eye.x, &far.x, [](const NewtonBody* b) { return b == LevelBody; }, &hit)) {
    const float reach = hit.fraction * (distance + data.radius);
    distance = std::min(distance, std::max(reach - data.radius - 1, 0.0f));
  }

  auto object = std::make_unique<TNewtonObject>();
  object->EntityIndex = -1;
  object->EntityClass = std::string("thrown_") + ThrowKindName(kind);
  object->Mass = kKinds[static_cast<int>(kind)].mass;
  object->IsMesh = true;
  object->ModelIndex = static_cast<int>(kind);
  object->SpawnPosition = Along(eye, d, distance);
  MatrixIdentity(object->Matrix);
  SetTranslation(object->Matrix, object->SpawnPosition);

  NewtonBody* body = NewtonCreateBody(PhysicsWorld.get(), shape);
  if (!body) return TThrowResult::NoContent;
  object->Body = body;
  const float mass = static_cast<float>(object->Mass);
  float ixx = 0, iyy = 0, izz = 0;
  if (kind == TThrowKind::Crate) {
    // A solid cube's own moments: with the lighter weighting of the level's objects a tumbling
    // crate bounces off the floor.
    ixx = iyy = izz = mass * kCrateSize * kCrateSize / 6;
  } else {
    BoxInertia(mass, data.halfExtents, ixx, iyy, izz);
  }
  NewtonBodySetMassMatrix(body, mass, ixx, iyy, izz);
  NewtonBodySetMatrix(body, object->Matrix.m);
  NewtonBodySetMaterialGroupID(body, ObjectMaterial);
  // Each thrown body sweeps its own path: hundreds thrown at once must not cut every update of the
  // whole world into pieces.
  NewtonBodySetContinuousCollisionMode(body, 1);
  NewtonBodySetSleepingThresholds(body, kSleepingSpeed, kSleepingSpin);
  if (kind != TThrowKind::Crate) {
    const TVector3& h = data.halfExtents;
    NewtonBodySetRollingResistance(body, kRollingResistance * std::min({h.x, h.y, h.z}));
  }
  NewtonBodySetForceAndTorqueCallback(body, ThrownForceAndTorque);
  NewtonBodySetTransformCallback(body, ObjectTransform);
  NewtonBodySetUserData(body, object.get());
  const float s = std::clamp(speed, MinThrowSpeed, MaxThrowSpeed);
  const float velocity[3] = {d.x * s, d.y * s, d.z * s};
  NewtonBodySetVelocity(body, velocity);
  Sandbox.bodies.push_back(std::move(object));
  return TThrowResult::Thrown;
}

const std::vector<std::unique_ptr<TNewtonObject>>& ThrownBodies() {
  FollowWorld();
  return Sandbox.bodies;
}

int ThrownBodyCount() { return static_cast<int>(ThrownBodies().size()); }

void RemoveThrownBodies() {
  FollowWorld();
  if (IsThrown(PickedBody())) DropPick();
  if (PhysicsWorld) {
    std::vector<NewtonBody*> bodies;
    for (const auto& object : Sandbox.bodies) bodies.push_back(object->Body);
    NewtonDestroyBodies(PhysicsWorld.get(), bodies.data(), static_cast<int>(bodies.size()));
  }
  Sandbox.bodies.clear();
}

void PutLevelObjectsBack(TQuake3BSP& level) {
  for (const auto& object : level.Objects) {
    if (object->Body && object->Body == PickedBody()) DropPick();
    PutObjectBack(*object);
  }
}

bool GrabAlongRay(const TVector3& origin, const TVector3& direction, float maxDistance, bool riding) {
  FollowWorld();
  ReleaseGrab();
  if (!PhysicsReady || !PhysicsWorld || !(maxDistance > 0)) return false;
  TVector3 d = direction;
  if (!(NormalizeInPlace(d) > 0)) return false;
  const TVector3 end = Along(origin, d, maxDistance);
  TNewtonRayHit hit;
  const auto seen = [riding](const NewtonBody* b) { return b != PlayerBody && !(riding && IsChassis(b)); };
  if (!NewtonWorldRayCast(PhysicsWorld.get(), &origin.x, &end.x, seen, &hit)) return false;
  const bool thrown = IsThrown(hit.body);
  if (!thrown && !IsHeavyLevelObject(hit.body) && !IsChassis(hit.body)) return false;
  // Held no nearer than its own size beyond the player's reach: a body turning in the hand must
  // not shove the player, whose eye the hold follows.
  float lo[3], hi[3];
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  NewtonCollisionCalculateAABB(NewtonBodyGetCollision(hit.body), identity, lo, hi);
  const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  Sandbox.nearestGrab = std::clamp(kPlayerClearance + size, MinGrabDistance, MaxGrabDistance);
  Sandbox.grabDistance = std::clamp(hit.fraction * maxDistance, Sandbox.nearestGrab, MaxGrabDistance);
  PickBody(hit.body, TVector3{hit.point[0], hit.point[1], hit.point[2]}, thrown);
  SetPickTarget(Along(origin, d, Sandbox.grabDistance));
  return true;
}

void MoveGrab(const TVector3& origin, const TVector3& direction) {
  if (!Grabbing()) return;
  TVector3 d = direction;
  if (NormalizeInPlace(d) > 0) SetPickTarget(Along(origin, d, Sandbox.grabDistance));
}

void ChangeGrabDistance(float delta) {
  if (Grabbing())
    Sandbox.grabDistance = std::clamp(Sandbox.grabDistance + delta, Sandbox.nearestGrab, MaxGrabDistance);
}

float GrabDistance() { return Grabbing() ? Sandbox.grabDistance : 0; }

bool Grabbing() {
  FollowWorld();
  return PickedBody() != nullptr;
}

void ReleaseGrab() {
  FollowWorld();
  DropPick();
}

int DrawThrownBodies(TQuake3BSP& level) {
  FollowWorld();
  if (Sandbox.bodies.empty()) return 0;
  // Bodies wholly outside the view are left out: with hundreds thrown around, most of the time
  // went into meshes the view never showed.
  float modelview[16], projection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const std::array<TFrustumPlane, 6> view = FrustumPlanes(modelview, projection);
  // So are bodies in clusters the eye's cluster cannot see: walls hide them, and a heap in the next
  // room would cost as much as one in view.
  const bool clusters = MarkClustersSeenFromView(level.Visibility, modelview);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A radius of one unit at a depth of one unit in front of the eye, in pixels.
  const float pixelsPerUnit = projection[5] * static_cast<float>(viewport[3]) / 2;
  std::vector<TBodyDraw>& shown = Sandbox.shown;
  shown.clear();
  for (const auto& object : Sandbox.bodies) {
    const TKindData& data = Sandbox.kinds[object->ModelIndex];
    if (!data.mesh) continue;
    const float r = data.drawReach, *m = object->Matrix.m;
    const TCullBox box{{m[12] - r, m[13] - r, m[14] - r}, {m[12] + r, m[13] + r, m[14] + r}};
    if (!BoxMeetsFrustum(box, view) || (clusters && !BoxInSeenCluster(level.Visibility, box))) continue;
    const float depth =
        -(modelview[2] * m[12] + modelview[6] * m[13] + modelview[10] * m[14] + modelview[14]);
    if (!std::isfinite(depth)) continue;  // a body thrown out of all sense has nowhere to be drawn
    const TIndexedKezMesh* mesh = &data.drawn;
    for (const auto& [belowPixels, coarse] : data.coarse)
      if (depth > 0 && r * pixelsPerUnit < belowPixels * depth) mesh = &coarse;
    shown.push_back({mesh, m, depth});
  }
  // Nearest first: the depth test then spares the pixels of bodies hidden behind nearer ones.
  std::sort(shown.begin(), shown.end(),
            [](const TBodyDraw& a, const TBodyDraw& b) { return a.depth < b.depth; });
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // The software rasteriser starts on what it has been given (the level, then each batch of
    // bodies) while the rest is issued (with the middle mesh, about a tenth off a frame with 300
    // bodies in view).
    if (i % kBodiesPerFlush == 0) glFlush();
    glPushMatrix();
    glMultMatrixf(shown[i].matrix);
    DrawIndexedKezMesh(*shown[i].mesh);
    glPopMatrix();
  }
  level.BoundTexture = -1;  // the meshes bound their own textures behind the level's back
  return static_cast<int>(shown.size());
}

void ResetSandbox() {
  FollowWorld();
  RemoveThrownBodies();
  DropPick();
  Sandbox = TSandbox{};
}
