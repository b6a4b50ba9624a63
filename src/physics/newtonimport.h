// The rigid-body operations the engine calls (world, materials, shapes, bodies, joints, buoyancy,
// walks), implemented over Bullet in src/physics/bullet/, the only folder that sees Bullet.
//
// Conventions: level units (about an inch), seconds, radians for angular speeds. Matrices are 16
// floats in OpenGL element order, translation in elements 12..14. Handles are non-owning: the world
// owns every body, shape and joint and frees them all when it is destroyed.
#pragma once

#include <functional>
#include <memory>

struct NewtonWorld;
struct NewtonBody;
struct NewtonCollision;
struct NewtonJoint;
struct NewtonMaterial;  // one contact pair while its contact callbacks run
struct NewtonContact;   // one contact point of that pair

struct NewtonWorldDeleter {
  void operator()(NewtonWorld* world) const;
};
// Owning handle of a world; resetting it destroys every body, shape and joint of the world.
using NewtonWorldPtr = std::unique_ptr<NewtonWorld, NewtonWorldDeleter>;

// Body callbacks. The force callback runs once per sub-step (or piece of one, see NewtonUpdate) for
// every awake dynamic body that has one; the transform callback runs once per update, after the sub-steps,
// for every awake one.
using NewtonApplyForceAndTorque = void (*)(NewtonBody* body);
using NewtonSetTransform = void (*)(NewtonBody* body, const float* matrix);
// Contact callbacks of a material pair, run inside NewtonUpdate once per sub-step: begin for each
// overlapping pair (0 rejects the pair for this sub-step), process for each contact point (0 drops
// the point), end after the pair's points.
using NewtonContactBegin = int (*)(const NewtonMaterial* material, NewtonBody* body0, NewtonBody* body1);
using NewtonContactProcess = int (*)(const NewtonMaterial* material, const NewtonContact* contact);
using NewtonContactEnd = void (*)(const NewtonMaterial* material);
// Buoyancy plane source: writes the fluid surface (a, b, c, d) in world space, the fluid lying where
// a·x + b·y + c·z + d < 0; answers 0 when there is no fluid.
using NewtonGetBuoyancyPlane = int (*)(void* context, const float* globalSpaceMatrix,
                                       float* globalSpacePlane);
// Walks. A polygon arrives as vertexCount points of three floats in world space.
using NewtonBodyIterator = std::function<void(NewtonBody* body)>;
using NewtonCollisionIterator =
    std::function<void(NewtonBody* body, int vertexCount, const float* faceArray, int faceId)>;

// Largest number of sub-steps one update runs. A longer frame time is simulated as this many
// sub-steps of 1/60 s, so a stalled frame slows the simulation instead of freezing or exploding it.
constexpr int NewtonMaxSubSteps = 10;

// ---- World ----
NewtonWorldPtr NewtonCreate();
// Frees every body, shape and joint together with the world.
void NewtonDestroy(NewtonWorldPtr& world);
// Frame rate below which an update is split into equal sub-steps (frames per second, >= 1).
void NewtonSetMinimumFrameRate(NewtonWorld* world, float frameRate);
// Box (level units) outside which a dynamic body is frozen until it is moved or unfrozen.
void NewtonSetWorldSize(NewtonWorld* world, const float* minPoint, const float* maxPoint);
// Advances the world by timestep seconds in equal sub-steps of at most 1 / minimum frame rate,
// at most NewtonMaxSubSteps of them. While a body moves fast a sub-step runs as shorter pieces, so
// that no body travels more than half its smallest half extent in one (at most 32 pieces; past
// that a swept sphere inside the body stops it at the first face in its way): a body never passes
// through a level face whatever the frame rate. The force callbacks and joints run once per piece.
// Every body and contact callback runs inside this call.
void NewtonUpdate(NewtonWorld* world, float timestep);
// Sub-steps (count and length in seconds) that NewtonUpdate(world, timestep) would run.
int NewtonSubStepCount(const NewtonWorld* world, float timestep, float* subStep = nullptr);
void NewtonWorldForEachBodyDo(NewtonWorld* world, const NewtonBodyIterator& callback);
void NewtonWorldUnfreezeBody(NewtonWorld* world, NewtonBody* body);

// ---- Materials ----
int NewtonMaterialGetDefaultGroupID(const NewtonWorld* world);
int NewtonMaterialCreateGroupID(NewtonWorld* world);
// Pair values for the groups id0 and id1 (either order). Until set, a pair has softness 0.1,
// elasticity 0.4, static friction 0.9, kinetic friction 0.5, collidable, no callbacks.
void NewtonMaterialSetDefaultSoftness(NewtonWorld* world, int id0, int id1, float softness);
void NewtonMaterialSetDefaultElasticity(NewtonWorld* world, int id0, int id1, float elasticity);
void NewtonMaterialSetDefaultCollidable(NewtonWorld* world, int id0, int id1, int state);
// Static friction holds below a slip speed of 0.5 units/s; kinetic friction applies above it.
void NewtonMaterialSetDefaultFriction(NewtonWorld* world, int id0, int id1, float staticFriction,
                                      float kineticFriction);
void NewtonMaterialSetCollisionCallback(NewtonWorld* world, int id0, int id1, void* userData,
                                        NewtonContactBegin begin, NewtonContactProcess process,
                                        NewtonContactEnd end);
// Valid inside the contact callbacks.
void* NewtonMaterialGetMaterialPairUserData(const NewtonMaterial* material);
void NewtonMaterialGetContactPositionAndNormal(const NewtonMaterial* material, float* position,
                                               float* normal);
// Approach speed of the two bodies along the contact normal, units/s: positive while closing,
// negative while they separate.
float NewtonMaterialGetContactNormalSpeed(const NewtonMaterial* material, const NewtonContact* contact);
// Overrides the pair values for the current contact point (process callback only).
void NewtonMaterialSetContactElasticity(const NewtonMaterial* material, float elasticity);
void NewtonMaterialSetContactFrictionCoef(const NewtonMaterial* material, float staticFriction,
                                          float kineticFriction);

// ---- Shapes ----
// Shapes are reference counted: creation gives the caller one reference, each body using the shape
// holds another. A released shape lives on as long as a body uses it.
// Box of full extents dx, dy, dz centred on the body origin; offsetMatrix may be null.
NewtonCollision* NewtonCreateBox(NewtonWorld* world, float dx, float dy, float dz, const float* offsetMatrix);
// Convex hull of count points read every strideInBytes bytes (x, y, z floats first), moved by
// offsetMatrix when it is not null.
NewtonCollision* NewtonCreateConvexHull(NewtonWorld* world, int count, const float* vertexCloud,
                                        int strideInBytes, const float* offsetMatrix);
// Sphere of the radius centred on the body origin: contacts as with a true sphere, far cheaper than
// a hull of its points. Its polygons (buoyancy, drawing) are a polyhedron of the sphere's volume.
NewtonCollision* NewtonCreateSphere(NewtonWorld* world, float radius);
// Static triangle collision, filled between BeginBuild and EndBuild.
NewtonCollision* NewtonCreateTreeCollision(NewtonWorld* world, void* userCallback);
void NewtonTreeCollisionBeginBuild(NewtonCollision* tree);
// A polygon of vertexCount points (fanned into triangles; fewer than 3 are ignored). The front side
// is the one from which the points run counter-clockwise.
void NewtonTreeCollisionAddFace(NewtonCollision* tree, int vertexCount, const float* vertexPtr,
                                int strideInBytes, int faceAttribute);
void NewtonTreeCollisionEndBuild(NewtonCollision* tree, int optimize);
// Bounding box of the shape under matrix, level units.
void NewtonCollisionCalculateAABB(const NewtonCollision* collision, const float* matrix, float* p0,
                                  float* p1);
// Volume enclosed by a box, hull or sphere, cubic units; 0 for a tree.
float NewtonConvexCollisionCalculateVolume(const NewtonCollision* collision);
void NewtonReleaseCollision(NewtonWorld* world, NewtonCollision* collision);

// ---- Bodies ----
// A new body has mass 0 (static), the identity matrix, the default group and auto-freeze on.
NewtonBody* NewtonCreateBody(NewtonWorld* world, NewtonCollision* collision);
// Removes the body (deferred to the end of the update when called from inside one).
void NewtonDestroyBody(NewtonWorld* world, NewtonBody* body);
// Removes the bodies together, as NewtonDestroyBody does one: the contacts between them go in one
// pass, not body by body (a heap of bodies touching each other goes at once).
void NewtonDestroyBodies(NewtonWorld* world, NewtonBody* const* bodies, int count);
NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body);
// Teleports the body: no sweep between the old and the new place; wakes it.
void NewtonBodySetMatrix(NewtonBody* body, const float* matrix);
void NewtonBodyGetMatrix(const NewtonBody* body, float* matrix);
// Mass 0 (or less) makes the body static: it gets no callbacks and never moves by itself.
// Inertia: the principal moments about the body axes, mass·units².
void NewtonBodySetMassMatrix(NewtonBody* body, float mass, float Ixx, float Iyy, float Izz);
void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* Ixx, float* Iyy, float* Izz);
void NewtonBodySetVelocity(NewtonBody* body, const float* velocity);  // units/s
void NewtonBodyGetVelocity(const NewtonBody* body, float* velocity);
void NewtonBodySetOmega(NewtonBody* body, const float* omega);  // radians/s, world axes
void NewtonBodyGetOmega(const NewtonBody* body, float* omega);
// Force and torque accumulate within one force callback and act for that sub-step; they start
// from zero at every callback.
void NewtonBodySetForce(NewtonBody* body, const float* force);  // mass·units/s²
void NewtonBodyAddForce(NewtonBody* body, const float* force);
void NewtonBodySetTorque(NewtonBody* body, const float* torque);
void NewtonBodyAddTorque(NewtonBody* body, const float* torque);
void NewtonBodyGetForce(const NewtonBody* body, float* force);
void NewtonBodyGetTorque(const NewtonBody* body, float* torque);
// Adds the buoyancy of the submerged part of the body's box or hull: -gravity·fluidDensity·volume
// at the centre of the submerged volume, plus drag -v·mass·linearViscosity and
// -I·omega·angularViscosity per second, both scaled by the submerged fraction.
void NewtonBodyAddBuoyancyForce(NewtonBody* body, float fluidDensity, float fluidLinearViscosity,
                                float fluidAngularViscosity, const float* gravityVector,
                                NewtonGetBuoyancyPlane buoyancyPlane, void* context);
// Fraction of velocity lost per second (0..1); 0.1 for a new body.
void NewtonBodySetLinearDamping(NewtonBody* body, float linearDamp);
void NewtonBodySetAngularDamping(NewtonBody* body, const float* angularDamp);
void NewtonBodySetMaterialGroupID(NewtonBody* body, int id);
int NewtonBodyGetMaterialGroupID(const NewtonBody* body);
void NewtonBodySetUserData(NewtonBody* body, void* userData);
void* NewtonBodyGetUserData(const NewtonBody* body);
// Continuous collision of a fast body. Off (a new body): while the body would travel more than half
// its smallest half extent in a sub-step, the whole world takes that sub-step in pieces (up to 32),
// so a body pushed into a face still meets it in front. On: the body alone is swept, a sphere along
// its path stopping it at the first face in its way and a contact ahead of it acting before it gets
// there; it never cuts the world's sub-steps, which suits many fast bodies at once.
void NewtonBodySetContinuousCollisionMode(NewtonBody* body, unsigned state);
// Auto-freeze on lets a body at rest fall asleep; off keeps it awake.
void NewtonBodySetAutoFreeze(NewtonBody* body, int state);
int NewtonBodyGetSleepingState(const NewtonBody* body);  // 1 while frozen or asleep
// A body falls asleep once it has moved slower than both speeds for 2 s (units/s, radians/s; a new
// body: 0.8 and 0.25).
void NewtonBodySetSleepingThresholds(NewtonBody* body, float linearSpeed, float angularSpeed);
// Resistance to rolling and to spinning about the contact normal, as a length (units): a contact
// resists turning with up to this length times its normal force. Against the level, half of it.
// 0 for a new body: a ball rolls on until its damping stops it.
void NewtonBodySetRollingResistance(NewtonBody* body, float length);
void NewtonBodySetForceAndTorqueCallback(NewtonBody* body, NewtonApplyForceAndTorque callback);
void NewtonBodySetTransformCallback(NewtonBody* body, NewtonSetTransform callback);
NewtonCollision* NewtonBodyGetCollision(const NewtonBody* body);
// Every polygon of the body's shape in world space: a box gives 6 quads, a hull its faces, a sphere
// the faces of its polyhedron, a tree its triangles (faceId = the face attribute; 0 for the others).
void NewtonBodyForEachPolygonDo(const NewtonBody* body, const NewtonCollisionIterator& callback);

// ---- Joints ----
// Keeps the body's pin axis fixed in world space: the body may only turn about it. The pin must
// lie along a world axis.
NewtonJoint* NewtonConstraintCreateUpVector(NewtonWorld* world, const float* pin, NewtonBody* body);
void NewtonDestroyJoint(NewtonWorld* world, NewtonJoint* joint);

// ---- Vehicle joint ----
// A chassis body carried by ray-cast tires (suspension, drive, brakes, steering). Tire ids run from 1
// in the order the tires were added; a walk ends at id 0. A tire spins about its pin: a positive
// omega or torque rolls it towards pin × up. Speeds are level units/s, angles radians, torques
// mass·units²/s².

// Runs once per sub-step, before the tires act, with every tire's requests cleared: the callback
// sets this step's torque, brake, side slip and steering.
using NewtonVehicleTireUpdate = void (*)(NewtonJoint* vehicle);

// upDir: the chassis-space direction from the tire contacts to their pivots (against gravity).
NewtonJoint* NewtonConstraintCreateVehicle(NewtonWorld* world, const float* upDir, NewtonBody* body);
void NewtonVehicleSetTireCallback(NewtonJoint* vehicle, NewtonVehicleTireUpdate update);
// localMatrix: the tire's chassis-space frame at the top of its travel; pin: its chassis-space spin
// axis. The suspension lets it drop suspensionLength below that; spring and shock scale the
// stiffness and damping that NewtonVehicleBalanceTires derives. Returns the new tire id, 0 on failure.
int NewtonVehicleAddTire(NewtonJoint* vehicle, const float* localMatrix, const float* pin, float mass,
                         float width, float radius, float suspensionShock, float suspensionSpring,
                         float suspensionLength, void* userData, int collisionID);
// Shares the chassis weight under gravityMag (units/s²) among the tires so the chassis rests level
// with every tire at half its travel.
void NewtonVehicleBalanceTires(NewtonJoint* vehicle, float gravityMag);
// Tires back to rest: no suspension motion, no spin, no pending requests.
void NewtonVehicleReset(NewtonJoint* vehicle);
int NewtonVehicleGetFirstTireID(const NewtonJoint* vehicle);
int NewtonVehicleGetNextTireID(const NewtonJoint* vehicle, int tireId);
void* NewtonVehicleGetTireUserData(const NewtonJoint* vehicle, int tireId);
// World matrix of the tire: at its current suspension drop, steered, turned by its spin; z = pin.
void NewtonVehicleGetTireMatrix(const NewtonJoint* vehicle, int tireId, float* matrix);
// Spin speed about the pin (radians/s): the chassis motion at the tire over the radius.
float NewtonVehicleGetTireOmega(const NewtonJoint* vehicle, int tireId);
// Chassis velocity at the tire along its rolling direction (pin × up, steered), units/s.
float NewtonVehicleGetTireLongitudinalSpeed(const NewtonJoint* vehicle, int tireId);
float NewtonVehicleGetTireSteerAngle(const NewtonJoint* vehicle, int tireId);
// Turns the tire about the up direction; positive turns pin × up towards the pin.
void NewtonVehicleSetTireSteerAngle(NewtonJoint* vehicle, int tireId, float angle);
// Drive torque about the pin for this step: torque / radius pushes the chassis at the contact.
void NewtonVehicleSetTireTorque(NewtonJoint* vehicle, int tireId, float torque);
// Sideways speed (units/s) the tire may slide before it counts as losing grip.
void NewtonVehicleSetTireMaxSideSleepSpeed(NewtonJoint* vehicle, int tireId, float speed);
// How much of the sideways force a sliding tire gives up by sliding: its grip is the pair friction
// over (1 + |coefficient|) while it slides faster than its maximum side slip speed.
void NewtonVehicleSetTireSideSleepCoeficient(NewtonJoint* vehicle, int tireId, float coefficient);
// Acceleration along the rolling direction (units/s²) that stops the tire's contact in this step.
float NewtonVehicleTireCalculateMaxBrakeAcceleration(const NewtonJoint* vehicle, int tireId);
// Brakes the tire for this step with |acceleration| on its share of the chassis mass, at most
// torqueLimit / radius of force when torqueLimit > 0 (no limit otherwise); the tire's grip still
// bounds it. A braked tire gets no drive torque in that step. A tire in the air ignores it.
void NewtonVehicleTireSetBrakeAcceleration(NewtonJoint* vehicle, int tireId, float acceleration,
                                           float torqueLimit);
// 1 while the tire's ray finds no ground within its travel, else 0.
int NewtonVehicleTireIsAirBorne(const NewtonJoint* vehicle, int tireId);
