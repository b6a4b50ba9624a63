// The physics world: materials, the player body, the level collision and the per-frame step.
#include "physics/Kez_Newton.h"

#include <GL/gl.h>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "GlobalUnits/glDrawHelper.h"
#include "GlobalUnits/glMatrixHelper.h"
#include "level/BspFormat.h"
#include "level/LevelLook.h"
#include "level/Q3BSP.h"
#include "materials/Kez_Shader_System.h"
#include "materials/Textures.h"
#include "physics/Kez_Newton_Vehicle.h"
#include "physics/LevelCollision.h"
#include "physics/PickSpring.h"
#include "physics/SimulationClock.h"
#include "platform/FileSystem.h"

namespace {

// The world and the vehicles in it. Members are destroyed in reverse order, so at a process exit
// without ShutdownEngine the vehicles take their bodies out of a world that still exists.
struct TPhysicsWorldScope {
  NewtonWorldPtr world;
  TVehicleList vehicles;
} WorldScope;

}  // namespace

NewtonWorldPtr& PhysicsWorld = WorldScope.world;
TVehicleList& Vehicles = WorldScope.vehicles;
bool PhysicsReady = false;
int PhysicsWorldGeneration = 0;
int DefaultMaterial = 0;
int PlayerMaterial = 0;
int ObjectMaterial = 0;
int VehicleMaterial = 0;
NewtonBody* PlayerBody = nullptr;
NewtonBody* LevelBody = nullptr;
NewtonBody* LevelClipBody = nullptr;
int ClipMaterial = -1;
bool* ContactTarget = nullptr;
std::unique_ptr<TNewtonPrimitiveManager> PrimitiveManager;

namespace {

constexpr int kLevelFaceAttribute = 1;
// Separation speed (units/s) above which a contact no longer counts as touching.
constexpr float kLeavingSpeed = 5;

TMatrix4 Identity() {
  TMatrix4 m;
  MatrixIdentity(m);
  return m;
}

// The touch flag a body carries: only the player body has one.
bool* TouchFlag(NewtonBody* body) {
  return body && body == PlayerBody ? static_cast<bool*>(NewtonBodyGetUserData(body)) : nullptr;
}

void CreatePlayerBody(NewtonWorld* world) {
  NewtonCollision* box = NewtonCreateBox(world, PlayerSize.x, PlayerSize.y, PlayerSize.z, nullptr);
  PlayerBody = NewtonCreateBody(world, box);
  const TMatrix4 identity = Identity();
  NewtonBodySetMatrix(PlayerBody, identity.m);
  NewtonReleaseCollision(world, box);
  NewtonBodySetForceAndTorqueCallback(PlayerBody, PlayerForceAndTorque);
  NewtonBodySetMaterialGroupID(PlayerBody, PlayerMaterial);
  // Zero moments: contacts cannot turn the body, only AlignPlayerBody does. With moments, off-centre
  // pushes (a thrown crate, floor friction while walking) left it spinning about y at up to 19 rad/s,
  // which AlignPlayerBody's turn back each frame never stopped; the spinning corners ground the box
  // through walls and off the floor.
  NewtonBodySetMassMatrix(PlayerBody, PlayerMass, 0, 0, 0);
  NewtonWorldUnfreezeBody(world, PlayerBody);
  NewtonBodySetAutoFreeze(PlayerBody, 0);
  NewtonBodySetUserData(PlayerBody, &PlayerContact);
  const float up[3] = {0, 1, 0};
  NewtonConstraintCreateUpVector(world, up, PlayerBody);
}

}  // namespace

void CreatePhysicsWorld() {
  if (PhysicsReady) DestroyPhysicsWorld();
  PhysicsWorld = NewtonCreate();
  ++PhysicsWorldGeneration;
  NewtonWorld* world = PhysicsWorld.get();
  ClipMaterial = -1;
  NewtonSetMinimumFrameRate(world, 60);
  PrimitiveManager = std::make_unique<TNewtonPrimitiveManager>();

  DefaultMaterial = NewtonMaterialGetDefaultGroupID(world);
  NewtonMaterialSetDefaultSoftness(world, DefaultMaterial, DefaultMaterial, 0.05f);
  NewtonMaterialSetDefaultCollidable(world, DefaultMaterial, DefaultMaterial, 1);
  NewtonMaterialSetCollisionCallback(world, DefaultMaterial, DefaultMaterial, nullptr, ContactBegin,
                                     ContactProcess, nullptr);

  PlayerMaterial = NewtonMaterialCreateGroupID(world);
  NewtonMaterialSetDefaultElasticity(world, DefaultMaterial, PlayerMaterial, 0.3f);
  NewtonMaterialSetDefaultFriction(world, DefaultMaterial, PlayerMaterial, 1.1f, 0.7f);
  NewtonMaterialSetCollisionCallback(world, DefaultMaterial, PlayerMaterial, nullptr, ContactBegin,
                                     ContactProcess, nullptr);

  ObjectMaterial = NewtonMaterialCreateGroupID(world);
  NewtonMaterialSetDefaultFriction(world, DefaultMaterial, ObjectMaterial, 1.0f, 1.0f);

  CreatePlayerBody(world);

  VehicleMaterial = NewtonMaterialGetDefaultGroupID(world);
  NewtonMaterialSetDefaultElasticity(world, DefaultMaterial, VehicleMaterial, 0.1f);
  NewtonMaterialSetDefaultFriction(world, DefaultMaterial, VehicleMaterial, 2.0f, 2.0f);
  NewtonMaterialSetCollisionCallback(world, DefaultMaterial, VehicleMaterial, nullptr, ContactBegin,
                                     ContactProcess, nullptr);

  if (Camera) {
    Camera->VehicleAngleA = 0;
    Camera->VehicleAngleB = -90;
    Camera->VehicleOffset = MakeVector(0, -20, -100);
  }
  // The strip is decoration: without the file the overlay is simply not drawn, and nobody is told.
  // Every level open makes a new world: the shader manager's cache gives the same texture again.
  const std::string logo = BaseDir + "\\textures\\newtonstrip.jpg";
  if (platform::FileExists(logo)) {
    if (ShaderManager)
      LogoTexture = ShaderManager->LoadImageFile(logo, false, false, TShaderManager::TImageLife::Run);
    else
      LoadTexture(logo, LogoTexture, false, false);
  }
  PhysicsReady = true;
}

namespace {
void DropStartedTree();
}  // namespace

void DestroyPhysicsWorld() {
  DropStartedTree();  // the worker must be done with it before its world goes
  PlayerBody = nullptr;
  LevelBody = LevelClipBody = nullptr;
  ClipMaterial = -1;
  ContactTarget = nullptr;
  ForgetPick();
  ReleaseVehicles();  // the vehicles take their bodies out of the world first
  // The level's objects keep their records until the level is replaced (a new level is read
  // into a fresh world first); their bodies go with the world, so nothing may point at them.
  for (const auto& object : Level.Objects) object->Body = nullptr;
  PhysicsWorld.reset();
  ++PhysicsWorldGeneration;
  PrimitiveManager.reset();
  PhysicsReady = false;
}

namespace {

// A tree collision of the world model's polygon faces, and its curved surfaces when they are on,
// with its triangles added and not yet built.
NewtonCollision* GatherFaceTriangles(const TQuake3BSP& level) {
  NewtonCollision* tree = NewtonCreateTreeCollision(PhysicsWorld.get(), nullptr);
  NewtonTreeCollisionBeginBuild(tree);
  if (level.FaceCount > 0 && !level.Models.empty()) {
    const TBSPModel& worldModel = level.Models[0];
    const auto faceCount = static_cast<long long>(level.Faces.size());
    const auto meshVertCount = static_cast<long long>(level.MeshVerts.size());
    const auto vertexCount = static_cast<long long>(level.Vertices.size());
    std::vector<float> points;  // one face's positions, reused for every face
    points.reserve(3 * level.MeshVerts.size());
    for (long long f = worldModel.FirstFace;
         f < static_cast<long long>(worldModel.FirstFace) + worldModel.FaceCount; ++f) {
      if (f < 0 || f >= faceCount) continue;
      const TBSPFace& face = level.Faces[static_cast<size_t>(f)];
      // Only polygon faces collide.
      if (face.FaceType != bspfile::kPolygonFace || face.MeshVertCount <= 0) continue;
      const long long first = face.FirstMeshVert, n = face.MeshVertCount;
      if (first < 0 || first + n > meshVertCount) continue;
      // The level winds its front faces the other way round: each triangle goes in reversed.
      points.clear();
      bool inside = true;
      for (long long j = n - 1; j >= 0 && inside; --j) {
        const long long v =
            static_cast<long long>(face.FirstVertex) + level.MeshVerts[static_cast<size_t>(first + j)];
        inside = v >= 0 && v < vertexCount;
        if (!inside) break;
        const TVector3& p = level.Vertices[static_cast<size_t>(v)].Position;
        points.insert(points.end(), {p.x, p.y, p.z});
      }
      if (!inside) continue;
      for (size_t t = 0; t + 9 <= points.size(); t += 9) {
        NewtonTreeCollisionAddFace(tree, 3, points.data() + t, 12, kLevelFaceAttribute);
      }
    }
  }
  if (LevelLook.CurvedSurfaces)
    AddPatchTriangles(level, kLevelFaceAttribute, [tree](const TBSPFace&) { return tree; });
  return tree;
}

// The face collision BeginLevelCollision started, and its worker (which alone touches the tree
// until it is done); null tree when none is under way.
NewtonCollision* StartedTree = nullptr;
std::future<void> StartedTreeBuilt;

// Waits for the started tree; returns it (now built), or null when none was started. The worker's
// exception (out of memory) comes out here, as it would have from a build on this thread.
NewtonCollision* TakeStartedTree() {
  NewtonCollision* tree = std::exchange(StartedTree, nullptr);
  if (StartedTreeBuilt.valid()) StartedTreeBuilt.get();
  return tree;
}

// Waits for a started tree nobody will use, which goes with its world (or now, while it is alive).
void DropStartedTree() {
  if (StartedTreeBuilt.valid()) StartedTreeBuilt.wait();
  StartedTreeBuilt = {};
  NewtonCollision* tree = std::exchange(StartedTree, nullptr);
  if (tree && PhysicsWorld) NewtonReleaseCollision(PhysicsWorld.get(), tree);
}

// The world model's faces in LevelBody: the tree started on a worker, or one built here.
void BuildFaceCollision(const TQuake3BSP& level) {
  NewtonCollision* tree = TakeStartedTree();
  if (!tree) {
    tree = GatherFaceTriangles(level);
    NewtonTreeCollisionEndBuild(tree, 1);
  }
  LevelBody = AddStaticBody(tree, DefaultMaterial);
  NewtonReleaseCollision(PhysicsWorld.get(), tree);
}

bool CollidesWithBrushes(const TQuake3BSP& level) {
  // A level compiled without brushes (the program's own) keeps its faces as its collision.
  const bool hasBrushes = !level.Models.empty() && level.Models[0].BrushCount > 0 && !level.Brushes.empty();
  return LevelLook.BrushCollision && hasBrushes;
}

}  // namespace

TLevelCollisionStart::~TLevelCollisionStart() { DropStartedTree(); }

TLevelCollisionStart BeginLevelCollision(const TQuake3BSP& level) {
  DropStartedTree();
  if (!PhysicsWorld || CollidesWithBrushes(level)) return {};
  NewtonCollision* tree = GatherFaceTriangles(level);
  StartedTreeBuilt = std::async(std::launch::async, [tree] { NewtonTreeCollisionEndBuild(tree, 1); });
  StartedTree = tree;
  return {};
}

void BuildLevelCollision(const TQuake3BSP& level) {
  if (!PhysicsWorld) return;
  NewtonWorld* world = PhysicsWorld.get();
  if (CollidesWithBrushes(level)) {
    DropStartedTree();
    BuildBrushCollision(level, kLevelFaceAttribute);
  } else {
    BuildFaceCollision(level);
  }
  // Bodies beyond the level's box freeze.
  float lo[3], hi[3];
  NewtonCollisionCalculateAABB(NewtonBodyGetCollision(LevelBody), nullptr, lo, hi);
  NewtonSetWorldSize(world, lo, hi);
}

void StepPhysics() {
  AdvancePhysics();
  DrawPhysicsShapes();
}

void AdvancePhysics() {
  if (!PhysicsReady) return;
  if (HiResTimer)
    NewtonUpdate(PhysicsWorld.get(), SimulationTimeStep(static_cast<float>(HiResTimer->FrameTime)));
}

void DrawPhysicsShapes() {
  if (!PhysicsReady) return;
  if (PrimitiveManager) PrimitiveManager->DrawAll();
  glColor3f(0.5f, 0.5f, 0.5f);
  glLoadIdentity();
  if (Camera) Camera->Apply();
  if (ShowNewtonCollision) DrawCollisionOutlines();
  DrawPlayerBox();
  glEnable(GL_CULL_FACE);
}

void AlignPlayerBody() {
  if (!PlayerBody || !Camera) return;
  TMatrix4 m;
  NewtonBodyGetMatrix(PlayerBody, m.m);
  RotationFromEuler(m, MakeVector(0, Camera->Yaw, 0));
  NewtonBodySetMatrix(PlayerBody, m.m);
}

void PlacePlayerBody(const TVector3& position) {
  if (!PlayerBody) return;
  const float zero[3] = {0, 0, 0};
  NewtonBodySetVelocity(PlayerBody, zero);
  NewtonBodySetOmega(PlayerBody, zero);
  NewtonBodySetTorque(PlayerBody, zero);
  TMatrix4 m = Identity();
  SetTranslation(m, position);
  NewtonBodySetMatrix(PlayerBody, m.m);
}

TVector3 GetPlayerPosition() {
  if (!PlayerBody) return {};
  TMatrix4 m;
  NewtonBodyGetMatrix(PlayerBody, m.m);
  return MakeVector(m[12], m[13], m[14]);
}

void SetPlayerVelocity(const TVector3& velocity) {
  if (!PlayerBody) return;
  const float v[3] = {velocity.x, velocity.y, velocity.z};
  NewtonBodySetVelocity(PlayerBody, v);
}

void SetPlayerWalkVelocity(const TVector3& velocity) {
  if (!PlayerBody) return;
  float v[3];
  NewtonBodyGetVelocity(PlayerBody, v);
  v[0] = velocity.x;
  v[2] = velocity.z;
  NewtonBodySetVelocity(PlayerBody, v);
}

void PlayerJump() {
  if (!PlayerBody) return;
  float v[3];
  NewtonBodyGetVelocity(PlayerBody, v);
  v[1] += JumpSpeed;
  NewtonBodySetVelocity(PlayerBody, v);
}

void DrawPlayerBox() {
  if (!PlayerBody) return;
  TMatrix4 m;
  NewtonBodyGetMatrix(PlayerBody, m.m);
  glPushMatrix();
  glMultMatrixf(m.m);
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor3f(1, 1, 1);
  const float half = PlayerSize.x / 2;
  DrawColoredBox(MakeVector(half, half, half));
  glPopMatrix();
}

void PlayerForceAndTorque(NewtonBody* body) {
  float mass, ixx, iyy, izz;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  const float force[3] = {0, Gravity * mass, 0};
  const float torque[3] = {0, 0, 0};
  NewtonBodySetForce(body, force);
  NewtonBodySetTorque(body, torque);
}

int ContactBegin(const NewtonMaterial*, NewtonBody* body0, NewtonBody* body1) {
  ContactTarget = TouchFlag(body0);
  if (!ContactTarget) ContactTarget = TouchFlag(body1);
  return 1;
}

int ContactProcess(const NewtonMaterial* material, const NewtonContact* contact) {
  // A contact the body is already leaving (the sub-step right after a jump) is no landing.
  if (ContactTarget && NewtonMaterialGetContactNormalSpeed(material, contact) > -kLeavingSpeed)
    *ContactTarget = true;
  return 1;
}
