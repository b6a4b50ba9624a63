// The level's dynamic bodies: footballs, bowling balls, pins and brush objects, spawned from the
// entities, simulated through the physics layer and drawn at their body matrices.
#pragma once

#include <cstdint>
#include <string>

#include "GlobalUnits/glMatrixHelper.h"
#include "GlobalUnits/math3d.h"

struct TQuake3BSP;
struct NewtonBody;
struct NewtonCollision;

// One dynamic body of the level, owned by the level record's Objects list.
struct TNewtonObject {
  std::int32_t ModelIndex = 0;  // level model (brush object) or entry of the level's Meshes (mesh object)
  TVector3 SpawnPosition;       // level units; where the object starts and where it is put back
  std::int32_t Mass = 0;        // the entity's "mass"; 0 makes a static body
  TMatrix4 Matrix;              // world matrix as of the last physics update; drawn with it
  NewtonBody* Body = nullptr;   // owned by the physics world
  std::int32_t EntityIndex = 0;
  std::string
      EntityClass;      // lower case: "newton_football", "newton_bowlingball", "newton_pin", "newton_object"
  bool IsMesh = false;  // true for the three mesh classes
};

// Walks the entities once the level's geometry is in memory: registers the rule volumes, spawns
// the vehicle and the dynamic objects into the current physics world, then resolves targets.
// Entity class names are stored back in lower case.
void SpawnEntities(TQuake3BSP& level);

// Gives Objects[objectIndex] its body: the hull of mesh or model `index`, the mass with the
// inertia of its bounding box, its spawn matrix, group and callbacks. False (no body) when no
// hull can be built from the geometry.
bool CreateObjectBody(TQuake3BSP& level, int index, bool isMesh, int objectIndex);

// Convex hull of the polygon faces of level model `model`; null when it has none.
NewtonCollision* HullFromModel(TQuake3BSP& level, int model);
// Convex hull of the vertices of Meshes[mesh]; a mesh of several sub-meshes is first moved so
// that its bounding-box centre is the origin. Null when the mesh has no vertices.
NewtonCollision* HullFromMesh(TQuake3BSP& level, int mesh);
// Moves model `model` (vertices of its faces and its box) so that its box centre is the origin;
// answers the former centre (level units).
TVector3 CentreModel(TQuake3BSP& level, int model);

// Principal moments of a body with half extents h (level units), weighted as the playground has
// always weighted its objects, mass·units².
void BoxInertia(float mass, const TVector3& h, float& ixx, float& iyy, float& izz);

// Physics callbacks of every object body.
void ObjectForceAndTorque(NewtonBody* body);
void ObjectTransform(NewtonBody* body, const float* matrix);

// Identity rotation at the spawn position; velocity, angular velocity and torque zero.
void PutObjectBack(TNewtonObject& object);

// Each object at its matrix, in list order: GL context current, modelview = camera view.
void DrawObjects(TQuake3BSP& level);
