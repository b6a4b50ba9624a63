// The records behind the rigid-body handles, and the settings and helpers the files of this folder
// share. Only the files of src/physics/bullet/ include it.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "physics/newtonimport.h"

namespace newtonbullet {

// Collision margin of boxes and hulls (units): their edges are rounded by it and their size kept.
// Contacts shallower than the margin are found by GJK on the inner shapes, which gives clean
// normals on flat triangles and at their shared edges; Bullet's default (0.04) suits metres, not
// level units. At most this fraction of the shape's smallest half extent.
constexpr float kShapeMargin = 1;
constexpr float kShapeMarginClamp = 0.4f;
// Contact points are kept and found up to this fraction of a shape's size apart (Bullet: 0.02).
// Speculative points let a box slide along triangle seams, T-junctions included, without catching.
constexpr float kContactBreakingFactor = 0.4f;
// Sub-step counts are rounded down within this fraction, so 1/20 s at 60 Hz is exactly 3 steps.
constexpr float kSubStepTolerance = 1e-3f;
// Every body's damping (fraction of speed lost per second) and sleeping thresholds.
constexpr float kBodyLinearDamping = 0.1f;
constexpr float kBodyAngularDamping = 0.1f;
constexpr float kLinearSleepingThreshold = 0.8f;    // units/s
constexpr float kAngularSleepingThreshold = 0.25f;  // radians/s

// The values of one pair of material groups.
struct TMaterialPair {
  float softness = 0.1f;  // kept for callers; Bullet has no per-pair softness
  float elasticity = 0.4f;
  float staticFriction = 0.9f;
  float kineticFriction = 0.5f;
  bool collidable = true;
  void* userData = nullptr;
  NewtonContactBegin begin = nullptr;
  NewtonContactProcess process = nullptr;
  NewtonContactEnd end = nullptr;
};

inline btVector3 ToVector(const float* v) { return btVector3(v[0], v[1], v[2]); }
inline void FromVector(const btVector3& v, float* out) {
  out[0] = v.x();
  out[1] = v.y();
  out[2] = v.z();
}
inline btTransform ToTransform(const float* matrix) {
  btTransform t;
  t.setFromOpenGLMatrix(matrix);
  return t;
}

// Gives each new contact manifold the breaking threshold its pair of bodies needs.
class TDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  btPersistentManifold* getNewManifold(const btCollisionObject* body0,
                                       const btCollisionObject* body1) override;
};

// Bullet's world, but the contacts it puts ahead of fast bodies (with no bounce, so a fast body
// stops dead at a face) are left to bodies stepped in pieces: a swept body keeps only the sweep,
// which halts it at the face with its speed, so the contact found next sub-step bounces it.
class TDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void createPredictiveContacts(btScalar timeStep) override;
  // Moves the bodies to their predicted places; a swept body only as far as its sweep allows.
  void integrateTransforms(btScalar timeStep) override;

 private:
  // Moves one swept body, halting it where its sweep first meets a face it moves into.
  void IntegrateSwept(btRigidBody& body, btScalar timeStep);
  // Keeps a swept body's centre in front of every static face it collides with (see World.cpp).
  void KeepCentreInFront(btRigidBody& body, const btVector3& start, btVector3& end);

  btAlignedObjectArray<btRigidBody*> unswept_;
  btAlignedObjectArray<btCollisionObject*> staticTrees_;  // of the current step
};

}  // namespace newtonbullet

struct NewtonCollision {
  enum class TKind { Box, Hull, Sphere, Tree };

  NewtonWorld* world = nullptr;
  TKind kind = TKind::Hull;
  int refCount = 1;
  // Box, hull and sphere: vertices in shape space and the outward faces as counter-clockwise index
  // loops (a sphere's are a polyhedron of its volume, for buoyancy and drawing).
  std::vector<btVector3> points;
  std::vector<std::vector<int>> faces;
  float volume = 0;  // cubic units
  // Hull: the point cloud it was made from, so an equal cloud shares this hull (shapes never change).
  std::vector<btVector3> cloud;
  // Tree: three vertices (nine floats) and one attribute per triangle, in the order added.
  std::vector<float> triangleVertices;
  std::vector<int> triangleIndices;
  std::vector<int> triangleAttributes;
  bool building = false;
  std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
  std::unique_ptr<btTriangleInfoMap> triangleInfo;
  std::unique_ptr<btCollisionShape> shape;  // declared last: it refers to the two above
};

struct NewtonBody {
  NewtonWorld* world = nullptr;
  NewtonCollision* collision = nullptr;
  std::unique_ptr<btRigidBody> rigid;
  float mass = 0;
  btVector3 inertia{0, 0, 0};
  int group = 0;
  void* userData = nullptr;
  NewtonApplyForceAndTorque forceCallback = nullptr;
  NewtonSetTransform transformCallback = nullptr;
  btVector3 force{0, 0, 0};  // accumulated by the force callback of the current sub-step
  btVector3 torque{0, 0, 0};
  float reach = BT_LARGE_FLOAT;  // travel allowed in one piece of a sub-step (units)
  btVector3 stepStart{0, 0, 0};  // a swept body's centre before the solver moved it this step
  bool swept = false;            // continuous collision by its own sweep, never by pieces
  bool autoFreeze = true;
  bool destroyed = false;  // waiting for the end of the update
  ~NewtonBody();
};

// A joint owns whatever it adds to the Bullet world and takes it out again when destroyed.
struct NewtonJoint {
  NewtonWorld* world = nullptr;
  NewtonBody* body = nullptr;
  virtual ~NewtonJoint() = default;
  // Runs once per sub-step after the force callbacks (seconds).
  virtual void SubStep(float /*timestep*/) {}
};

struct NewtonMaterial {
  const newtonbullet::TMaterialPair* pair = nullptr;
  NewtonBody* body0 = nullptr;
  NewtonBody* body1 = nullptr;
  const btPersistentManifold* manifold = nullptr;
  btManifoldPoint* point = nullptr;
  bool slipping = false;
};

struct NewtonWorld {
  btDefaultCollisionConfiguration config;
  newtonbullet::TDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  newtonbullet::TDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  float minimumFrameRate = 60;
  btVector3 worldMin{-100, -100, -100}, worldMax{100, 100, 100};
  int groupCount = 1;
  std::vector<newtonbullet::TMaterialPair> pairs =
      std::vector<newtonbullet::TMaterialPair>(1);  // groupCount², symmetric
  bool updating = false;
  std::vector<std::unique_ptr<NewtonCollision>> collisions;
  std::vector<std::unique_ptr<NewtonBody>> bodies;
  std::vector<std::unique_ptr<NewtonJoint>> joints;  // declared last: destroyed first

  // Index of the pair (id0, id1) in a table of count × count pairs; the ids are in range.
  static size_t PairIndex(int id0, int id1, int count) {
    return static_cast<size_t>(id0) * static_cast<size_t>(count) + static_cast<size_t>(id1);
  }
  // Values of the pair; a group id the world never gave out counts as the default group.
  const newtonbullet::TMaterialPair& Pair(int id0, int id1) const {
    if (id0 < 0 || id0 >= groupCount) id0 = 0;
    if (id1 < 0 || id1 >= groupCount) id1 = 0;
    return pairs[PairIndex(id0, id1, groupCount)];
  }
  // Writes a pair value in both orders.
  template <typename F>
  void EditPair(int id0, int id1, F edit) {
    if (id0 < 0 || id1 < 0 || id0 >= groupCount || id1 >= groupCount) return;
    edit(pairs[PairIndex(id0, id1, groupCount)]);
    edit(pairs[PairIndex(id1, id0, groupCount)]);
  }
};

namespace newtonbullet {

inline bool IsDynamic(const NewtonBody* body) { return body->mass > 0 && !body->destroyed; }

inline void WakeBody(NewtonBody* body) {
  if (!IsDynamic(body)) return;
  body->rigid->forceActivationState(body->autoFreeze ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  body->rigid->setDeactivationTime(0);
}

// Shapes.cpp: drops one reference; the last one frees the shape.
void ReleaseCollision(NewtonCollision* collision);
// Bodies.cpp: removes the bodies marked destroyed and the joints on them at once.
void DestroyMarkedBodies(NewtonWorld* world);
// Drops the broadphase pairs (and their contacts) of the bodies marked destroyed, or of all
// bodies, in one pass: Bullet looks for a removed body's pairs among all pairs of the world, which
// for a heap of bodies all touching each other costs seconds when done body by body.
void DropPairs(NewtonWorld* world, bool all);
// Contacts.cpp: the world's near callback. Per overlapping pair and sub-step: the pair's
// collidable flag and begin callback decide, the narrow phase runs, then every contact point gets
// the pair's friction and elasticity and the process callback.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

}  // namespace newtonbullet
