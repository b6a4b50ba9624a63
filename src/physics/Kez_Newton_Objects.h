// The level's dynamic bodies: footballs, bowling balls, pins and brush objects, spawned from the
// entities, simulated through the physics layer and drawn at their body matrices.
#pragma once

#include "GlobalUnits/math3d.h"
#include "level/Q3BSP.h"

struct NewtonBody;
struct NewtonCollision;

// Walks the entities once the level's geometry is in memory: registers the rule volumes, spawns
// the vehicle and the dynamic objects into the current physics world, then resolves targets.
// Entity class names are stored back in lower case.
void SpawnEntities(TQuake3BSP& level);

// Destroys the bodies of level's objects that are in the live world and nulls every object's Body;
// for Level the vehicles go too (the car is its entity). A body left from an earlier world is only
// forgotten. Called as the record is cleared, so no body keeps user data pointing at a freed object.
void ReleaseObjectBodies(TQuake3BSP& level);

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
