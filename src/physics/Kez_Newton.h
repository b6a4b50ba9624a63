// The physics world: its creation, the material groups and their pairs, the player body that
// carries the camera, the static collision of the level and the per-frame step.
#pragma once

#include <memory>

#include "GlobalUnits/math3d.h"
#include "physics/glPrimitives.h"
#include "physics/newtonimport.h"

struct TQuake3BSP;

// Acceleration of gravity along y, level units / s² (negative: down).
constexpr float Gravity = -19.8f;
// Vertical speed a jump adds, level units / s.
constexpr float JumpSpeed = 20;
// Player body mass. Its moments of inertia are zero: no contact turns it (see CreatePlayerBody).
constexpr float PlayerMass = 10;

extern NewtonWorldPtr& PhysicsWorld;  // the current world; null before the first CreatePhysicsWorld
extern bool PhysicsReady;             // a world exists
// Changes whenever a world is created or destroyed: handles kept from another value are gone.
extern int PhysicsWorldGeneration;
extern int DefaultMaterial;        // group of the level and the vehicle
extern int PlayerMaterial;         // group of the player body
extern int ObjectMaterial;         // group of the level's dynamic objects
extern int VehicleMaterial;        // equal to DefaultMaterial
extern NewtonBody* PlayerBody;     // the box that carries the camera
extern NewtonBody* LevelBody;      // the static level collision; null until BuildLevelCollision
extern NewtonBody* LevelClipBody;  // the player clips under brush collision; null when none
extern int ClipMaterial;           // group of LevelClipBody; -1 until a world needs it
extern bool* ContactTarget;        // touch flag named by the last contact begin, or null
extern std::unique_ptr<TNewtonPrimitiveManager> PrimitiveManager;  // drawn primitives of this world

// A fresh world (the old one and all its bodies go first) with its materials and the player body
// at the origin; sets the riding view of the camera and loads the logo strip. Needs a GL context.
void CreatePhysicsWorld();
// Frees the world with every body, shape and joint, and the primitives; the objects of Level
// that stay keep no pointer to their freed bodies.
void DestroyPhysicsWorld();
// The static collision of the world model's polygon faces (and its curved surfaces when the look
// switch is on) or, with brush collision, of its brushes (a level without brushes keeps its
// faces); and the world size from its box.
void BuildLevelCollision(const TQuake3BSP& level);

// Starts the level's face collision on a worker thread: its triangles are gathered here, and the
// bounding-volume tree with the edge data that lets bodies slide over triangle seams (a quarter of
// a large level's open) is built while the level's images load. The next BuildLevelCollision in
// this world finishes it. Nothing starts under brush collision (with brushes) or without a world.
// Dropping the result before then waits for the worker and drops the unfinished collision.
class TLevelCollisionStart {
 public:
  TLevelCollisionStart() = default;
  TLevelCollisionStart(const TLevelCollisionStart&) = delete;
  TLevelCollisionStart& operator=(const TLevelCollisionStart&) = delete;
  ~TLevelCollisionStart();
};
[[nodiscard]] TLevelCollisionStart BeginLevelCollision(const TQuake3BSP& level);
// One physics update by the frame time (as the simulation clock scales or holds it), then the primitives, the
// optional collision outlines and the player box. Modelview: the camera is applied again before the outlines.
void StepPhysics();
// StepPhysics in its two halves: the update alone (no GL), and the drawing that follows it.
void AdvancePhysics();
void DrawPhysicsShapes();
// Turns the player body to the camera's yaw, keeping its position.
void AlignPlayerBody();
// Puts the player body at position (level units) at rest, upright.
void PlacePlayerBody(const TVector3& position);
// Centre of the player body, level units.
TVector3 GetPlayerPosition();
// Sets the player body's velocity, level units / s.
void SetPlayerVelocity(const TVector3& velocity);
// Sets the player body's horizontal velocity (x and z of the argument, level units / s) and keeps
// the vertical speed the physics gave it, so a walker still falls, jumps and climbs ramps.
void SetPlayerWalkVelocity(const TVector3& velocity);
// Adds JumpSpeed to the player body's vertical speed.
void PlayerJump();
// A cube PlayerSize.x wide at the player body (current GL matrix = the camera view).
void DrawPlayerBox();

// Callbacks the world installs.
void PlayerForceAndTorque(NewtonBody* body);
int ContactBegin(const NewtonMaterial* material, NewtonBody* body0, NewtonBody* body1);
int ContactProcess(const NewtonMaterial* material, const NewtonContact* contact);
