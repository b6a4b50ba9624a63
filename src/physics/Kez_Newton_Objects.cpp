// The level's dynamic bodies: the entity walk that spawns them, their hulls, mass and callbacks,
// and putting them back.
#include "physics/Kez_Newton_Objects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "GlobalUnits/AsciiText.h"
#include "GlobalUnits/Kez_Global.h"
#include "level/BspFormat.h"
#include "level/EntityClasses.h"
#include "level/Q3BSP.h"
#include "level/UnitKezMesh.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Vehicle.h"
#include "physics/PhysicsImports.h"
#include "physics/PickSpring.h"
#include "physics/newtonimport.h"
#include "platform/ContentSearch.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

// "*n" with 0 <= n < ModelCount gives n; anything else gives -1.
int BrushModelIndex(const TQuake3BSP& level, std::string_view model) {
  if (model.empty() || model.front() != '*') return -1;
  const int n = ParseInt(model.substr(1));
  return n >= 0 && n < static_cast<int>(level.Models.size()) ? n : -1;
}

// The face indices of a model, clipped to the level's faces.
std::pair<int, int> FaceRange(const TQuake3BSP& level, const TBSPModel& model) {
  const int faceCount = static_cast<int>(level.Faces.size());
  const int first = std::clamp(model.FirstFace, 0, faceCount);
  const int last = std::clamp(model.FirstFace + std::max(model.FaceCount, 0), first, faceCount);
  return {first, last};
}

// Mesh file of a mesh class, below BaseDir; null for other classes.
const char* MeshFileOfClass(std::string_view entityClass) {
  if (entityClass == entityclass::kFootball) return "Models/football.KezMesh";
  if (entityClass == entityclass::kBowlingBall) return "Models/bowlingball.KezMesh";
  if (entityClass == entityclass::kPin) return "Models/pin.KezMesh";
  return nullptr;
}

bool IsVolumeClass(std::string_view entityClass) {
  using namespace entityclass;
  return entityClass == kWater || entityClass == kGoal || entityClass == kBowlingNoGo ||
         entityClass == kOutOfBounds || entityClass == kOutOfBoundsCorner;
}

// Rule volume: the entity takes its model's box, its model text becomes the bare number, and its
// index joins the list of its kind.
void RegisterVolume(TQuake3BSP& level, int entityIndex) {
  TBSPEntity& entity = level.Entities[entityIndex];
  const int n = BrushModelIndex(level, entity.Model);
  if (n < 0) return;
  entity.BoxMax = level.Models[n].Maxs;
  entity.BoxMin = level.Models[n].Mins;
  entity.Model = std::to_string(n);
  if (entity.ClassName == entityclass::kWater) {
    level.WaterVolumes.push_back(entityIndex);
  } else if (entity.ClassName == entityclass::kGoal) {
    level.GoalVolumes.push_back(entityIndex);
    if (PhysicsImports.FootballFound) PhysicsImports.FootballFound();
  } else {
    level.TriggerVolumes.push_back(entityIndex);
  }
}

TNewtonObject& AppendObject(TQuake3BSP& level, int entityIndex) {
  const TBSPEntity& entity = level.Entities[entityIndex];
  auto object = std::make_unique<TNewtonObject>();
  object->EntityIndex = entityIndex;
  object->Mass = entity.Mass;
  object->EntityClass = entity.ClassName;
  MatrixIdentity(object->Matrix);
  level.Objects.push_back(std::move(object));
  return *level.Objects.back();
}

void DropLastObject(TQuake3BSP& level) { level.Objects.pop_back(); }

// Football, bowling ball or pin: its own copy of the class's mesh, hulled into a body. A mesh that
// cannot be used drops the object and its mesh; each bad file is reported once per level.
void SpawnMeshObject(TQuake3BSP& level, int entityIndex, const char* meshFile,
                     std::set<std::string>& reportedFiles) {
  TNewtonObject& object = AppendObject(level, entityIndex);
  object.IsMesh = true;
  object.SpawnPosition = level.Entities[entityIndex].Origin;
  level.Meshes.push_back(std::make_unique<TKezMesh>());
  object.ModelIndex = static_cast<int>(level.Meshes.size()) - 1;

  // The program's own mesh first, else one from the content search path.
  const std::string root = BaseDir.empty() ? std::string(".") : BaseDir;
  const std::string path = platform::FindContent(root, meshFile).value_or(root + "/" + meshFile);
  TKezMesh& mesh = *level.Meshes.back();
  std::string error;
  bool usable = ReadKezMesh(path, mesh, error);
  if (usable && mesh.SubMeshes.empty()) {
    usable = false;
    error = "it has no sub-meshes";
  }
  if (usable &&
      !CreateObjectBody(level, object.ModelIndex, true, static_cast<int>(level.Objects.size()) - 1)) {
    usable = false;
    error = "it has no vertices";
  }
  if (usable) LoadKezMeshTextures(mesh);
  if (!usable) {
    // A damaged file is reported once per level; a missing one (content not installed) only drops.
    if (platform::FileExists(path) && reportedFiles.insert(path).second)
      platform::ShowMessage("Mesh file " + path + " not loaded: " + error + ".", "Error");
    level.Meshes.pop_back();
    DropLastObject(level);
  }
}

// Free brush object: its model is moved to its own origin and becomes a body where it was.
void SpawnBrushObject(TQuake3BSP& level, int entityIndex) {
  const int n = BrushModelIndex(level, level.Entities[entityIndex].Model);
  if (n <= 0) return;  // the world model never becomes an object
  TNewtonObject& object = AppendObject(level, entityIndex);
  object.ModelIndex = n;
  object.SpawnPosition = CentreModel(level, n);
  if (!CreateObjectBody(level, n, false, static_cast<int>(level.Objects.size()) - 1)) DropLastObject(level);
}

void SpawnMatrix(const TNewtonObject& object, const TVector3& anglesDegrees, TMatrix4& m) {
  MatrixIdentity(m);
  RotationFromEuler(m, anglesDegrees);
  SetTranslation(m, object.SpawnPosition);
}

}  // namespace

void BoxInertia(float mass, const TVector3& h, float& ixx, float& iyy, float& izz) {
  ixx = mass * (h.x * h.y + h.x * h.z) / 12;
  iyy = mass * (h.y * h.x + h.y * h.z) / 12;
  izz = mass * (h.z * h.x + h.z * h.y) / 12;
}

void SpawnEntities(TQuake3BSP& level) {
  std::set<std::string> reportedFiles;
  for (int i = 0; i < static_cast<int>(level.Entities.size()); ++i) {
    TBSPEntity& entity = level.Entities[i];
    entity.ClassName = asciitext::Lower(entity.ClassName);
    const std::string& entityClass = entity.ClassName;
    if (IsVolumeClass(entityClass)) {
      RegisterVolume(level, i);
    } else if (entityClass == entityclass::kVehicle) {
      level.VehicleSpawn = entity.Origin;
      level.HasVehicle = true;
      // The car is spawned at the global level's VehicleSpawn; other records only note it.
      if (PhysicsWorld && &level == &Level) SpawnVehicle();
    } else if (const char* meshFile = MeshFileOfClass(entityClass)) {
      if (!PhysicsWorld) continue;
      if (entityClass == entityclass::kPin && PhysicsImports.BowlingFound) PhysicsImports.BowlingFound();
      SpawnMeshObject(level, i, meshFile, reportedFiles);
    } else if (entityClass == entityclass::kBrushObject) {
      if (!PhysicsWorld) continue;
      SpawnBrushObject(level, i);
    }
  }
  level.WaterCount = static_cast<int>(level.WaterVolumes.size());
  level.GoalCount = static_cast<int>(level.GoalVolumes.size());
  level.TriggerCount = static_cast<int>(level.TriggerVolumes.size());
  level.ObjectCount = static_cast<int>(level.Objects.size());
  level.MeshCount = static_cast<int>(level.Meshes.size());
  ResolveTargets(level);
}

TVector3 CentreModel(TQuake3BSP& level, int model) {
  TBSPModel& m = level.Models[model];
  TVector3 centre;
  Midpoint(m.Maxs, m.Mins, centre);
  const auto [firstFace, lastFace] = FaceRange(level, m);
  const int vertexCount = static_cast<int>(level.Vertices.size());
  for (int f = firstFace; f < lastFace; ++f) {
    const TBSPFace& face = level.Faces[f];
    const int first = std::clamp(face.FirstVertex, 0, vertexCount);
    const int last = std::clamp(face.FirstVertex + std::max(face.VertexCount, 0), first, vertexCount);
    for (int v = first; v < last; ++v)
      Subtract(level.Vertices[v].Position, centre, level.Vertices[v].Position);
  }
  Subtract(m.Maxs, centre, m.Maxs);
  Subtract(m.Mins, centre, m.Mins);
  return centre;
}

NewtonCollision* HullFromModel(TQuake3BSP& level, int model) {
  const auto [firstFace, lastFace] = FaceRange(level, level.Models[model]);
  std::vector<TVector3> points;
  const int meshVertCount = static_cast<int>(level.MeshVerts.size());
  const int vertexCount = static_cast<int>(level.Vertices.size());
  for (int f = firstFace; f < lastFace; ++f) {
    const TBSPFace& face = level.Faces[f];
    if (face.FaceType != bspfile::kPolygonFace || face.MeshVertCount <= 0) continue;
    for (int j = 0; j < face.MeshVertCount; ++j) {
      const int k = face.FirstMeshVert + j;
      if (k < 0 || k >= meshVertCount) break;
      const int v = face.FirstVertex + level.MeshVerts[k];
      if (v >= 0 && v < vertexCount) points.push_back(level.Vertices[v].Position);
    }
  }
  if (points.empty()) return nullptr;
  return NewtonCreateConvexHull(PhysicsWorld.get(), static_cast<int>(points.size()), &points[0].x,
                                sizeof(TVector3), nullptr);
}

NewtonCollision* HullFromMesh(TQuake3BSP& level, int mesh) {
  TKezMesh& m = *level.Meshes[mesh];
  if (m.SubMeshes.size() == 1) {
    const TMesh& only = m.SubMeshes[0];
    if (only.Vertices.empty()) return nullptr;
    return NewtonCreateConvexHull(PhysicsWorld.get(), static_cast<int>(only.Vertices.size()),
                                  &only.Vertices[0].x, sizeof(TVector3), nullptr);
  }
  // Several sub-meshes: the mesh itself moves to its box centre, so it is drawn where it collides.
  TVector3 centre;
  Midpoint(m.BoundsMax, m.BoundsMin, centre);
  std::vector<TVector3> points;
  for (TMesh& sub : m.SubMeshes) {
    for (TVector3& v : sub.Vertices) {
      Subtract(v, centre, v);
      points.push_back(v);
    }
  }
  if (points.empty()) return nullptr;
  return NewtonCreateConvexHull(PhysicsWorld.get(), static_cast<int>(points.size()), &points[0].x,
                                sizeof(TVector3), nullptr);
}

void ReleaseObjectBodies(TQuake3BSP& level) {
  if (&level == &Level) ReleaseVehicles();
  if (PhysicsWorld && !level.Objects.empty()) {
    // A record may outlive the world its bodies were made in: only bodies still in this world, and
    // made for these objects (a new body may reuse a freed one's address), are destroyed.
    std::unordered_set<const NewtonBody*> live;
    NewtonWorldForEachBodyDo(PhysicsWorld.get(), [&](NewtonBody* body) { live.insert(body); });
    std::vector<NewtonBody*> bodies;
    for (const auto& object : level.Objects) {
      NewtonBody* body = object->Body;
      if (!body || !live.count(body) || NewtonBodyGetUserData(body) != object.get()) continue;
      if (body == PickedBody()) ForgetPick();
      bodies.push_back(body);
    }
    NewtonDestroyBodies(PhysicsWorld.get(), bodies.data(), static_cast<int>(bodies.size()));
  }
  for (const auto& object : level.Objects) object->Body = nullptr;
}

bool CreateObjectBody(TQuake3BSP& level, int index, bool isMesh, int objectIndex) {
  TNewtonObject& object = *level.Objects[objectIndex];
  NewtonCollision* shape = isMesh ? HullFromMesh(level, index) : HullFromModel(level, index);
  if (!shape) return false;
  object.Body = NewtonCreateBody(PhysicsWorld.get(), shape);
  NewtonReleaseCollision(PhysicsWorld.get(), shape);

  TVector3 extent, h;
  if (isMesh) {
    Subtract(level.Meshes[index]->BoundsMax, level.Meshes[index]->BoundsMin, extent);
  } else {
    Subtract(level.Models[index].Maxs, level.Models[index].Mins, extent);
  }
  // Half extents; a box given with its corners swapped still weighs the same.
  h = {std::fabs(extent.x) / 2, std::fabs(extent.y) / 2, std::fabs(extent.z) / 2};
  // Mass 0 (no "mass" key) or less makes a static body: it stays where it spawned and the others
  // collide with it. A tiny mass instead would be weightless and fly off at the first touch.
  const float mass = object.Mass > 0 ? static_cast<float>(object.Mass) : 0.0f;
  float ixx = 0, iyy = 0, izz = 0;
  BoxInertia(mass, h, ixx, iyy, izz);
  NewtonBodySetMassMatrix(object.Body, mass, ixx, iyy, izz);

  SpawnMatrix(object, level.Entities[object.EntityIndex].Angles, object.Matrix);
  NewtonBodySetMatrix(object.Body, object.Matrix.m);
  NewtonBodySetMaterialGroupID(object.Body, ObjectMaterial);
  NewtonBodySetForceAndTorqueCallback(object.Body, ObjectForceAndTorque);
  NewtonBodySetTransformCallback(object.Body, ObjectTransform);
  NewtonBodySetAutoFreeze(object.Body, 0);
  NewtonBodySetUserData(object.Body, &object);
  return true;
}

void ObjectForceAndTorque(NewtonBody* body) {
  auto* object = static_cast<TNewtonObject*>(NewtonBodyGetUserData(body));
  float mass = 0, ixx = 0, iyy = 0, izz = 0;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  float matrix[16];
  NewtonBodyGetMatrix(body, matrix);
  const TVector3 position{matrix[12], matrix[13], matrix[14]};
  const bool isFootball = object && object->EntityClass == entityclass::kFootball;
  if (isFootball && PhysicsImports.GoalRule) PhysicsImports.GoalRule(Level, *object, position);
  // Water or gravity is chosen from where the body was before a goal put it back.
  if (!PhysicsImports.WaterForce || !PhysicsImports.WaterForce(Level, body, position)) {
    const float force[3] = {0, Gravity * mass, 0};
    NewtonBodySetForce(body, force);
  }
  NewtonBodySetAutoFreeze(body, 0);
  ApplyPickForce(body);
}

void ObjectTransform(NewtonBody* body, const float* matrix) {
  auto* object = static_cast<TNewtonObject*>(NewtonBodyGetUserData(body));
  if (object) std::copy(matrix, matrix + 16, object->Matrix.m);
}

void PutObjectBack(TNewtonObject& object) {
  MatrixIdentity(object.Matrix);
  SetTranslation(object.Matrix, object.SpawnPosition);
  if (!object.Body) return;
  const float zero[3] = {0, 0, 0};
  NewtonBodySetMatrix(object.Body, object.Matrix.m);
  NewtonBodySetVelocity(object.Body, zero);
  NewtonBodySetOmega(object.Body, zero);
  NewtonBodySetTorque(object.Body, zero);
}
