// The rigid-body operations over Bullet: world and sub-stepping, material pairs with a custom near
// callback, shapes with their own face lists, bodies, the up-vector joint, buoyancy and walks.
#include "physics/newtonimport.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Below this relative sliding speed (units/s) a contact uses the static friction coefficient.
constexpr float kStaticSlipSpeed = 0.5f;
// A body is frozen when its bounding box lies wholly outside the world box grown by this (units):
// far enough that nothing a level lets happen gets near it.
constexpr float kWorldMargin = 1000;
// Collision margin of boxes and hulls (units): their edges are rounded by it and their size kept.
// Contacts shallower than the margin are found by GJK on the inner shapes, which gives clean
// normals on flat triangles and at their shared edges; Bullet's default (0.04) suits metres, not
// level units. At most this fraction of the shape's smallest half extent.
constexpr float kShapeMargin = 1;
constexpr float kShapeMarginClamp = 0.4f;
// Contact points are kept and found up to this fraction of a shape's size apart (Bullet: 0.02).
// Speculative points let a box slide along triangle seams, T-junctions included, without catching.
constexpr float kContactBreakingFactor = 0.4f;
// Points closer than the breaking threshold also merge into one. A body free to tip stands on the
// points under its base, so its pairs keep them apart at this fraction of its smallest half extent
// at most: a pin's threshold at the factor above (3.5 units) is wider than its foot, which then
// rests on one point and rocks until it falls. Bodies held upright keep the long reach.
constexpr float kTippingBreakingFactor = 0.2f;
// A contact normal within 45 degrees of a triangle's face normal belongs to the face's side.
constexpr float kFaceSideCosine = 0.7071f;
// The process callback sees only points closer than this (units): real touches.
constexpr float kTouchDistance = 0.5f;
// Sub-step counts are rounded down within this fraction, so 1/20 s at 60 Hz is exactly 3 steps.
constexpr float kSubStepTolerance = 1e-3f;
// A sub-step is cut into pieces so that no body travels more than this fraction of its smallest
// half extent in one: a box pressed into a level face is then still in front of it when its
// contact acts. Measured on the Playground, the player (half width 4) ran through walls at 2.8
// units a step (60 fps running) and never at 2; the cut costs nothing while bodies move slowly.
constexpr float kStepReachFactor = 0.5f;
// At most this many pieces per sub-step, so one very fast body cannot stall the frame; beyond
// that Bullet's swept-sphere test stops a body at the first face in its way.
constexpr int kMaxPiecesPerSubStep = 32;
// That sphere's radius and the travel per piece that calls for it, as fractions of the body's
// smallest half extent: it only runs once the pieces are used up.
constexpr float kSweptSphereFactor = 0.75f;
constexpr float kSweepThresholdFactor = 1;
// Every body's damping (fraction of speed lost per second) and sleeping thresholds.
constexpr float kBodyLinearDamping = 0.1f;
constexpr float kBodyAngularDamping = 0.1f;
constexpr float kLinearSleepingThreshold = 0.8f;    // units/s
constexpr float kAngularSleepingThreshold = 0.25f;  // radians/s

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

btVector3 ToVector(const float* v) { return btVector3(v[0], v[1], v[2]); }
void FromVector(const btVector3& v, float* out) {
  out[0] = v.x();
  out[1] = v.y();
  out[2] = v.z();
}
btTransform ToTransform(const float* matrix) {
  btTransform t;
  t.setFromOpenGLMatrix(matrix);
  return t;
}

}  // namespace

// ---- Internal records ----

struct NewtonCollision {
  enum class TKind { Box, Hull, Tree };

  NewtonWorld* world = nullptr;
  TKind kind = TKind::Hull;
  int refCount = 1;
  // Box and hull: vertices in shape space and the outward faces as counter-clockwise index loops.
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
  const TMaterialPair* pair = nullptr;
  NewtonBody* body0 = nullptr;
  NewtonBody* body1 = nullptr;
  const btPersistentManifold* manifold = nullptr;
  btManifoldPoint* point = nullptr;
  bool slipping = false;
};

// Gives each new contact manifold the breaking threshold its pair of bodies needs.
class TDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  btPersistentManifold* getNewManifold(const btCollisionObject* body0,
                                       const btCollisionObject* body1) override;
};

struct NewtonWorld {
  btDefaultCollisionConfiguration config;
  TDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  float minimumFrameRate = 60;
  btVector3 worldMin{-100, -100, -100}, worldMax{100, 100, 100};
  int groupCount = 1;
  std::vector<TMaterialPair> pairs = std::vector<TMaterialPair>(1);  // groupCount², symmetric
  bool updating = false;
  std::vector<std::unique_ptr<NewtonCollision>> collisions;
  std::vector<std::unique_ptr<NewtonBody>> bodies;
  std::vector<std::unique_ptr<NewtonJoint>> joints;  // declared last: destroyed first

  // Values of the pair; a group id the world never gave out counts as the default group.
  const TMaterialPair& Pair(int id0, int id1) const {
    if (id0 < 0 || id0 >= groupCount) id0 = 0;
    if (id1 < 0 || id1 >= groupCount) id1 = 0;
    return pairs[static_cast<size_t>(id0 * groupCount + id1)];
  }
  // Writes a pair value in both orders.
  template <typename F>
  void EditPair(int id0, int id1, F edit) {
    if (id0 < 0 || id1 < 0 || id0 >= groupCount || id1 >= groupCount) return;
    edit(pairs[static_cast<size_t>(id0 * groupCount + id1)]);
    edit(pairs[static_cast<size_t>(id1 * groupCount + id0)]);
  }
};

namespace {

// Breaking threshold a body allows its pairs (units): limited for a dynamic body that can tip.
btScalar TippingReach(const btCollisionObject* object) {
  const btRigidBody* rigid = btRigidBody::upcast(object);
  if (!rigid || rigid->isStaticOrKinematicObject() || !(rigid->getAngularFactor() == btVector3(1, 1, 1)))
    return BT_LARGE_FLOAT;
  btVector3 lo, hi;
  object->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
  const btVector3 half = (hi - lo) / 2;
  return kTippingBreakingFactor * half[half.minAxis()];
}

}  // namespace

void NewtonLimitContactReach(btPersistentManifold* manifold, const btCollisionObject* body0,
                             const btCollisionObject* body1) {
  const btScalar reach = std::min(TippingReach(body0), TippingReach(body1));
  if (reach < manifold->getContactBreakingThreshold()) manifold->setContactBreakingThreshold(reach);
}

btPersistentManifold* TDispatcher::getNewManifold(const btCollisionObject* body0,
                                                  const btCollisionObject* body1) {
  btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(body0, body1);
  NewtonLimitContactReach(manifold, body0, body1);
  return manifold;
}

namespace {

struct TUpVectorJoint final : NewtonJoint {
  ~TUpVectorJoint() override {
    if (body && body->rigid) body->rigid->setAngularFactor(btVector3(1, 1, 1));
  }
};

bool IsDynamic(const NewtonBody* body) { return body->mass > 0 && !body->destroyed; }

void WakeBody(NewtonBody* body) {
  if (!IsDynamic(body)) return;
  body->rigid->forceActivationState(body->autoFreeze ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  body->rigid->setDeactivationTime(0);
}

void ReleaseCollision(NewtonCollision* collision) {
  if (!collision || collision->refCount <= 0) return;
  if (--collision->refCount > 0) return;
  auto& list = collision->world->collisions;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == collision; }),
             list.end());
}

// Newell normal of a polygon; its direction follows the winding.
btVector3 PolygonNormal(const std::vector<btVector3>& points, const std::vector<int>& face) {
  btVector3 n(0, 0, 0);
  for (size_t i = 0; i < face.size(); ++i) {
    const btVector3& a = points[static_cast<size_t>(face[i])];
    const btVector3& b = points[static_cast<size_t>(face[(i + 1) % face.size()])];
    n += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                   (a.x() - b.x()) * (a.y() + b.y()));
  }
  return n;
}

// Makes every face wind counter-clockwise seen from outside, then sums the enclosed volume.
void FinishConvex(NewtonCollision* c) {
  if (c->points.empty()) return;
  btVector3 centre(0, 0, 0);
  for (const btVector3& p : c->points) centre += p;
  centre /= static_cast<btScalar>(c->points.size());
  double volume = 0;
  for (auto& face : c->faces) {
    btVector3 faceCentre(0, 0, 0);
    for (int i : face) faceCentre += c->points[static_cast<size_t>(i)];
    faceCentre /= static_cast<btScalar>(face.size());
    if (PolygonNormal(c->points, face).dot(faceCentre - centre) < 0) std::reverse(face.begin(), face.end());
    const btVector3& a = c->points[static_cast<size_t>(face[0])];
    for (size_t i = 1; i + 1 < face.size(); ++i) {
      const btVector3& b = c->points[static_cast<size_t>(face[i])];
      const btVector3& d = c->points[static_cast<size_t>(face[i + 1])];
      volume += (a - centre).dot((b - centre).cross(d - centre)) / 6.0;
    }
  }
  c->volume = static_cast<float>(volume);
}

NewtonCollision* AddCollision(NewtonWorld* world, NewtonCollision::TKind kind) {
  auto c = std::make_unique<NewtonCollision>();
  c->world = world;
  c->kind = kind;
  world->collisions.push_back(std::move(c));
  return world->collisions.back().get();
}

// Convex hull of points already in shape space.
NewtonCollision* HullFromPoints(NewtonWorld* world, const std::vector<btVector3>& cloud,
                                NewtonCollision::TKind kind) {
  NewtonCollision* c = AddCollision(world, kind);
  btConvexHullComputer hull;
  if (!cloud.empty()) {
    hull.compute(&cloud[0].x(), static_cast<int>(sizeof(btVector3)), static_cast<int>(cloud.size()), 0, 0);
  }
  for (int i = 0; i < hull.vertices.size(); ++i) c->points.push_back(hull.vertices[i]);
  for (int f = 0; f < hull.faces.size(); ++f) {
    std::vector<int> face;
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = start;
    do {
      face.push_back(e->getTargetVertex());
      e = e->getNextEdgeOfFace();
    } while (e != start && face.size() <= static_cast<size_t>(hull.vertices.size()));
    if (face.size() >= 3) c->faces.push_back(std::move(face));
  }
  if (c->points.empty()) {
    c->shape = std::make_unique<btEmptyShape>();
  } else {
    // Bullet rounds the hull by its margin: shrink the points by that much first, so the rounded
    // shape keeps the hull's size.
    btConvexHullComputer inner;
    const btScalar shrunk =
        inner.compute(&c->points[0].x(), static_cast<int>(sizeof(btVector3)),
                      static_cast<int>(c->points.size()), kShapeMargin, kShapeMarginClamp);
    if (shrunk > 0 && inner.vertices.size() > 0) {
      c->shape = std::make_unique<btConvexHullShape>(&inner.vertices[0].x(), inner.vertices.size(),
                                                     static_cast<int>(sizeof(btVector3)));
      c->shape->setMargin(shrunk);
    } else {
      c->shape = std::make_unique<btConvexHullShape>(&c->points[0].x(), static_cast<int>(c->points.size()),
                                                     static_cast<int>(sizeof(btVector3)));
    }
  }
  FinishConvex(c);
  return c;
}

// Clips a convex polygon to the side where n·p + d < 0.
void ClipBelowPlane(const std::vector<btVector3>& in, const btVector3& n, btScalar d,
                    std::vector<btVector3>& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const btVector3& a = in[i];
    const btVector3& b = in[(i + 1) % in.size()];
    const btScalar da = n.dot(a) + d, db = n.dot(b) + d;
    if (da < 0) out.push_back(a);
    if ((da < 0) != (db < 0)) out.push_back(a + (b - a) * (da / (da - db)));
  }
}

// Runs the force callbacks, then the joints, at the start of every sub-step.
void PreTick(btDynamicsWorld* dynamics, btScalar timestep) {
  auto* world = static_cast<NewtonWorld*>(dynamics->getWorldUserInfo());
  for (size_t i = 0; i < world->bodies.size(); ++i) {
    NewtonBody* body = world->bodies[i].get();
    if (!IsDynamic(body) || !body->forceCallback || !body->rigid->isActive()) continue;
    body->force.setZero();
    body->torque.setZero();
    body->forceCallback(body);
    if (body->destroyed) continue;
    body->rigid->applyCentralForce(body->force);
    body->rigid->applyTorque(body->torque);
  }
  for (size_t i = 0; i < world->joints.size(); ++i) world->joints[i]->SubStep(timestep);
}

void ClearManifolds(btBroadphasePair& pair) {
  if (!pair.m_algorithm) return;
  btManifoldArray manifolds;
  pair.m_algorithm->getAllContactManifolds(manifolds);
  for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
}

// Per overlapping pair and sub-step: the pair's collidable flag and begin callback decide, the
// narrow phase runs, then every contact point gets the pair's friction and elasticity and the
// process callback.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* obj0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* obj1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!dispatcher.needsCollision(obj0, obj1)) return;
  auto* body0 = static_cast<NewtonBody*>(obj0->getUserPointer());
  auto* body1 = static_cast<NewtonBody*>(obj1->getUserPointer());
  if (!body0 || !body1 || body0->destroyed || body1->destroyed) {
    ClearManifolds(pair);
    return;
  }
  const TMaterialPair& material = body0->world->Pair(body0->group, body1->group);
  NewtonMaterial context;
  context.pair = &material;
  context.body0 = body0;
  context.body1 = body1;
  if (!material.collidable || (material.begin && !material.begin(&context, body0, body1))) {
    ClearManifolds(pair);
    return;
  }

  btCollisionObjectWrapper wrap0(nullptr, obj0->getCollisionShape(), obj0, obj0->getWorldTransform(), -1, -1);
  btCollisionObjectWrapper wrap1(nullptr, obj1->getCollisionShape(), obj1, obj1->getWorldTransform(), -1, -1);
  if (!pair.m_algorithm)
    pair.m_algorithm = dispatcher.findAlgorithm(&wrap0, &wrap1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  if (!pair.m_algorithm) return;
  btManifoldResult result(&wrap0, &wrap1);
  pair.m_algorithm->processCollision(&wrap0, &wrap1, info, &result);

  btManifoldArray manifolds;
  pair.m_algorithm->getAllContactManifolds(manifolds);
  for (int m = 0; m < manifolds.size(); ++m) {
    btPersistentManifold* manifold = manifolds[m];
    for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
      btManifoldPoint& point = manifold->getContactPoint(i);
      context.slipping = NewtonContactSlipping(*manifold, point);
      context.manifold = manifold;
      context.point = &point;
      point.m_combinedFriction = context.slipping ? material.kineticFriction : material.staticFriction;
      point.m_combinedRestitution = material.elasticity;
      if (material.process && point.getDistance() <= kTouchDistance &&
          !material.process(&context, reinterpret_cast<const NewtonContact*>(&point))) {
        manifold->removeContactPoint(i);
      }
    }
  }
  context.point = nullptr;
  if (material.end) material.end(&context);
}

}  // namespace

bool NewtonContactSlipping(const btPersistentManifold& manifold, const btManifoldPoint& point) {
  const auto* a = btRigidBody::upcast(manifold.getBody0());
  const auto* b = btRigidBody::upcast(manifold.getBody1());
  btVector3 relative(0, 0, 0);
  if (a) relative += a->getVelocityInLocalPoint(point.getPositionWorldOnA() - a->getCenterOfMassPosition());
  if (b) relative -= b->getVelocityInLocalPoint(point.getPositionWorldOnB() - b->getCenterOfMassPosition());
  const btVector3& n = point.m_normalWorldOnB;
  const btVector3 slip = relative - n * n.dot(relative);
  return slip.length2() > kStaticSlipSpeed * kStaticSlipSpeed;
}

// Bends contact normals at the shared edges of a tree's triangles, so bodies slide over them.
// A point a body finds on the far side of a flat shared edge is a witness of that edge and can lie
// well off the body's underside; once its normal is the face's, it becomes the body's deepest point
// against the face's plane. Left in place, the push on it would kick a rolling ball into the air
// or tip a pin standing near the edge.
bool NewtonAdjustTreeContact(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int,
                             const btCollisionObjectWrapper* wrap1, int partId1, int index1) {
  if (wrap1->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return true;
  const btVector3 before = point.m_normalWorldOnB;
  btAdjustInternalEdgeContacts(point, wrap1, wrap0, partId1, index1);
  btVector3& n = point.m_normalWorldOnB;
  if (!wrap0->getCollisionShape()->isConvex()) return true;

  const auto* triangle = static_cast<const btTriangleShape*>(wrap1->getCollisionShape());
  const btTransform& triangleToWorld = wrap1->getWorldTransform();
  btVector3 face;
  triangle->calcNormal(face);
  face = triangleToWorld.getBasis() * face;
  const btTransform& bodyToWorld = wrap0->getWorldTransform();
  const auto* convex = static_cast<const btConvexShape*>(wrap0->getCollisionShape());
  const btVector3 corner = triangleToWorld * triangle->m_vertices1[0];
  auto deepestAlong = [&](const btVector3& normal) {
    return bodyToWorld * convex->localGetSupportingVertex((-normal) * bodyToWorld.getBasis());
  };
  if (face.dot(n) < 0 && face.dot(bodyToWorld.getOrigin() - corner) > 0) {
    // Faces are one-sided, their front outside: a body whose centre lies in front and that reaches
    // at most a margin behind the plane only touches it. A normal to the back comes from a body
    // straddling a flat shared edge at a shallow angle; it stalled a rolling ball and threw it
    // sideways. It becomes the face's contact instead.
    if (face.dot(deepestAlong(face) - corner) < -kShapeMargin) return true;
    n = face;
  } else {
    if (n == before) return true;
    if (std::fabs(face.dot(n)) < 1 - 1e-4f) return true;  // a normal clamped at a real edge stays there
    // Only a witness that already faced the face: one turned further is the body against a wall
    // rising from the face's edge, and stays the speculative point it was.
    if (face.dot(n) * face.dot(before) < kFaceSideCosine) return true;
  }

  const btVector3 deepest = deepestAlong(n);
  const btScalar distance = n.dot(deepest - corner);
  point.m_distance1 = distance;
  point.m_positionWorldOnA = deepest;
  point.m_positionWorldOnB = deepest - n * distance;
  point.m_localPointA = bodyToWorld.invXform(point.m_positionWorldOnA);
  point.m_localPointB = triangleToWorld.invXform(point.m_positionWorldOnB);
  return true;
}

namespace {

void DestroyBodyNow(NewtonWorld* world, NewtonBody* body) {
  auto& joints = world->joints;
  joints.erase(std::remove_if(joints.begin(), joints.end(), [&](const auto& j) { return j->body == body; }),
               joints.end());
  auto& bodies = world->bodies;
  bodies.erase(std::remove_if(bodies.begin(), bodies.end(), [&](const auto& b) { return b.get() == body; }),
               bodies.end());
}

}  // namespace

NewtonBody::~NewtonBody() {
  if (rigid) world->dynamics.removeRigidBody(rigid.get());
  rigid.reset();
  ReleaseCollision(collision);
}

// ---- World ----

void NewtonWorldDeleter::operator()(NewtonWorld* world) const { delete world; }

NewtonWorldPtr NewtonCreate() {
  NewtonWorldPtr world(new NewtonWorld);
  world->dynamics.setGravity(btVector3(0, 0, 0));  // the force callbacks apply gravity
  world->dynamics.setInternalTickCallback(PreTick, world.get(), true);
  world->dispatcher.setNearCallback(NearCallback);
  gContactAddedCallback = NewtonAdjustTreeContact;
  gContactBreakingThreshold = kContactBreakingFactor;
  return world;
}

void NewtonDestroy(NewtonWorldPtr& world) { world.reset(); }

TNewtonBulletSettings NewtonBulletSettings() {
  const TMaterialPair pair;
  return {kShapeMargin,        kShapeMarginClamp,        kContactBreakingFactor,
          kSubStepTolerance,   kBodyLinearDamping,       kBodyAngularDamping,
          kLinearSleepingThreshold, kAngularSleepingThreshold,
          pair.elasticity,     pair.staticFriction,      pair.kineticFriction};
}

void NewtonSetMinimumFrameRate(NewtonWorld* world, float frameRate) {
  if (frameRate >= 1) world->minimumFrameRate = frameRate;
}

void NewtonSetWorldSize(NewtonWorld* world, const float* minPoint, const float* maxPoint) {
  world->worldMin = ToVector(minPoint);
  world->worldMax = ToVector(maxPoint);
}

int NewtonSubStepCount(const NewtonWorld* world, float timestep, float* subStep) {
  if (!(timestep > 0) || !std::isfinite(timestep)) {
    if (subStep) *subStep = 0;
    return 0;
  }
  const float steps = std::ceil(timestep * world->minimumFrameRate - kSubStepTolerance);
  if (steps > NewtonMaxSubSteps) {
    if (subStep) *subStep = 1 / world->minimumFrameRate;
    return NewtonMaxSubSteps;
  }
  const int count = std::max(1, static_cast<int>(steps));
  if (subStep) *subStep = timestep / static_cast<float>(count);
  return count;
}

namespace {

// Pieces the time left of a sub-step needs so that no awake body travels further than its reach in
// one, at the velocities of now (at least 1).
int PiecesNeeded(const NewtonWorld* world, float timeLeft) {
  float most = 1;
  for (const auto& body : world->bodies) {
    if (!IsDynamic(body.get()) || !body->rigid->isActive()) continue;
    most = std::max(most, body->rigid->getLinearVelocity().length() * timeLeft / body->reach);
  }
  return most < static_cast<float>(kMaxPiecesPerSubStep) ? static_cast<int>(std::ceil(most))
                                                          : kMaxPiecesPerSubStep;
}

// One sub-step in pieces; the pieces are counted again after each, as a kick may speed a body up.
void StepInPieces(NewtonWorld* world, float subStep) {
  float timeLeft = subStep;
  for (int done = 0; timeLeft > 0; ++done) {
    const int pieces = std::min(PiecesNeeded(world, timeLeft), kMaxPiecesPerSubStep - done);
    const float piece = pieces > 1 ? timeLeft / static_cast<float>(pieces) : timeLeft;
    world->dynamics.stepSimulation(piece, 0);
    timeLeft = pieces > 1 ? timeLeft - piece : 0;
  }
}

}  // namespace

void NewtonUpdate(NewtonWorld* world, float timestep) {
  if (world->updating) return;
  float subStep = 0;
  const int count = NewtonSubStepCount(world, timestep, &subStep);
  if (count == 0) return;
  world->updating = true;
  for (int i = 0; i < count; ++i) StepInPieces(world, subStep);

  const btVector3 margin(kWorldMargin, kWorldMargin, kWorldMargin);
  const btVector3 boxMin = world->worldMin - margin, boxMax = world->worldMax + margin;
  for (size_t i = 0; i < world->bodies.size(); ++i) {
    NewtonBody* body = world->bodies[i].get();
    if (!IsDynamic(body) || !body->rigid->isActive()) continue;
    btVector3 aabbMin, aabbMax;
    body->rigid->getAabb(aabbMin, aabbMax);
    if (!TestAabbAgainstAabb2(aabbMin, aabbMax, boxMin, boxMax)) {
      // Left the world: frozen where it is until it is moved or unfrozen.
      body->rigid->setLinearVelocity(btVector3(0, 0, 0));
      body->rigid->setAngularVelocity(btVector3(0, 0, 0));
      body->rigid->forceActivationState(DISABLE_SIMULATION);
      continue;
    }
    if (body->transformCallback) {
      float matrix[16];
      body->rigid->getWorldTransform().getOpenGLMatrix(matrix);
      body->transformCallback(body, matrix);
    }
  }
  world->updating = false;
  std::vector<NewtonBody*> doomed;
  for (const auto& body : world->bodies) {
    if (body->destroyed) doomed.push_back(body.get());
  }
  for (NewtonBody* body : doomed) DestroyBodyNow(world, body);
}

void NewtonWorldForEachBodyDo(NewtonWorld* world, const NewtonBodyIterator& callback) {
  for (size_t i = 0; i < world->bodies.size(); ++i) {
    if (!world->bodies[i]->destroyed) callback(world->bodies[i].get());
  }
}

void NewtonWorldUnfreezeBody(NewtonWorld*, NewtonBody* body) {
  if (body) WakeBody(body);
}

// ---- Materials ----

int NewtonMaterialGetDefaultGroupID(const NewtonWorld*) { return 0; }

int NewtonMaterialCreateGroupID(NewtonWorld* world) {
  const int old = world->groupCount, count = old + 1;
  std::vector<TMaterialPair> pairs(static_cast<size_t>(count * count));
  for (int i = 0; i < old; ++i) {
    for (int j = 0; j < old; ++j)
      pairs[static_cast<size_t>(i * count + j)] = world->pairs[static_cast<size_t>(i * old + j)];
  }
  world->pairs = std::move(pairs);
  world->groupCount = count;
  return old;
}

void NewtonMaterialSetDefaultSoftness(NewtonWorld* world, int id0, int id1, float softness) {
  world->EditPair(id0, id1, [&](TMaterialPair& p) { p.softness = softness; });
}

void NewtonMaterialSetDefaultElasticity(NewtonWorld* world, int id0, int id1, float elasticity) {
  world->EditPair(id0, id1, [&](TMaterialPair& p) { p.elasticity = elasticity; });
}

void NewtonMaterialSetDefaultCollidable(NewtonWorld* world, int id0, int id1, int state) {
  world->EditPair(id0, id1, [&](TMaterialPair& p) { p.collidable = state != 0; });
}

void NewtonMaterialSetDefaultFriction(NewtonWorld* world, int id0, int id1, float staticFriction,
                                      float kineticFriction) {
  world->EditPair(id0, id1, [&](TMaterialPair& p) {
    p.staticFriction = staticFriction;
    p.kineticFriction = kineticFriction;
  });
}

void NewtonMaterialSetCollisionCallback(NewtonWorld* world, int id0, int id1, void* userData,
                                        NewtonContactBegin begin, NewtonContactProcess process,
                                        NewtonContactEnd end) {
  world->EditPair(id0, id1, [&](TMaterialPair& p) {
    p.userData = userData;
    p.begin = begin;
    p.process = process;
    p.end = end;
  });
}

void* NewtonMaterialGetMaterialPairUserData(const NewtonMaterial* material) {
  return material->pair->userData;
}

void NewtonMaterialGetContactPositionAndNormal(const NewtonMaterial* material, float* position,
                                               float* normal) {
  if (!material->point) return;
  FromVector(material->point->getPositionWorldOnB(), position);
  FromVector(material->point->m_normalWorldOnB, normal);
}

float NewtonMaterialGetContactNormalSpeed(const NewtonMaterial* material, const NewtonContact* contact) {
  const auto* point = reinterpret_cast<const btManifoldPoint*>(contact);
  if (!point || !material->manifold) return 0;
  // The normal points from the manifold's body B towards its body A.
  const auto* a = btRigidBody::upcast(material->manifold->getBody0());
  const auto* b = btRigidBody::upcast(material->manifold->getBody1());
  btVector3 relative(0, 0, 0);
  if (a) relative += a->getVelocityInLocalPoint(point->getPositionWorldOnA() - a->getCenterOfMassPosition());
  if (b) relative -= b->getVelocityInLocalPoint(point->getPositionWorldOnB() - b->getCenterOfMassPosition());
  return -relative.dot(point->m_normalWorldOnB);
}

void NewtonMaterialSetContactElasticity(const NewtonMaterial* material, float elasticity) {
  if (material->point) material->point->m_combinedRestitution = elasticity;
}

void NewtonMaterialSetContactFrictionCoef(const NewtonMaterial* material, float staticFriction,
                                          float kineticFriction) {
  if (material->point)
    material->point->m_combinedFriction = material->slipping ? kineticFriction : staticFriction;
}

// ---- Shapes ----

NewtonCollision* NewtonCreateBox(NewtonWorld* world, float dx, float dy, float dz,
                                 const float* offsetMatrix) {
  const btVector3 half(std::fabs(dx) / 2, std::fabs(dy) / 2, std::fabs(dz) / 2);
  const btTransform offset = offsetMatrix ? ToTransform(offsetMatrix) : btTransform::getIdentity();
  std::vector<btVector3> corners;
  for (int i = 0; i < 8; ++i) {
    corners.push_back(offset * btVector3(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(),
                                         i & 4 ? half.z() : -half.z()));
  }
  if (offsetMatrix && !(offset == btTransform::getIdentity())) {
    return HullFromPoints(world, corners, NewtonCollision::TKind::Box);
  }
  NewtonCollision* c = AddCollision(world, NewtonCollision::TKind::Box);
  c->points = std::move(corners);
  // Corner index bits: 1 = +x, 2 = +y, 4 = +z.
  c->faces = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  c->shape = std::make_unique<btBoxShape>(half);
  c->shape->setMargin(std::min<btScalar>(kShapeMargin, kShapeMarginClamp * half[half.minAxis()]));
  FinishConvex(c);
  return c;
}

NewtonCollision* NewtonCreateConvexHull(NewtonWorld* world, int count, const float* vertexCloud,
                                        int strideInBytes, const float* offsetMatrix) {
  const btTransform offset = offsetMatrix ? ToTransform(offsetMatrix) : btTransform::getIdentity();
  std::vector<btVector3> cloud;
  const auto* bytes = reinterpret_cast<const unsigned char*>(vertexCloud);
  for (int i = 0; vertexCloud && i < count; ++i) {
    const auto* p = reinterpret_cast<const float*>(bytes + static_cast<ptrdiff_t>(i) * strideInBytes);
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
      cloud.push_back(offset * ToVector(p));
  }
  // Bodies of one mesh (a row of pins) give the same cloud: computing and shrinking its hull once
  // saves most of a level's body set-up.
  for (const auto& c : world->collisions) {
    if (c->kind == NewtonCollision::TKind::Hull && c->refCount > 0 && c->cloud == cloud) {
      ++c->refCount;
      return c.get();
    }
  }
  NewtonCollision* hull = HullFromPoints(world, cloud, NewtonCollision::TKind::Hull);
  hull->cloud = std::move(cloud);
  return hull;
}

NewtonCollision* NewtonCreateTreeCollision(NewtonWorld* world, void*) {
  NewtonCollision* c = AddCollision(world, NewtonCollision::TKind::Tree);
  c->shape = std::make_unique<btEmptyShape>();
  return c;
}

void NewtonTreeCollisionBeginBuild(NewtonCollision* tree) {
  if (!tree || tree->kind != NewtonCollision::TKind::Tree) return;
  tree->building = true;
  tree->triangleVertices.clear();
  tree->triangleIndices.clear();
  tree->triangleAttributes.clear();
}

void NewtonTreeCollisionAddFace(NewtonCollision* tree, int vertexCount, const float* vertexPtr,
                                int strideInBytes, int faceAttribute) {
  if (!tree || !tree->building || !vertexPtr || vertexCount < 3) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(vertexPtr);
  auto point = [&](int i) {
    return reinterpret_cast<const float*>(bytes + static_cast<ptrdiff_t>(i) * strideInBytes);
  };
  for (int i = 1; i + 1 < vertexCount; ++i) {
    for (const float* p : {point(0), point(i), point(i + 1)}) {
      tree->triangleIndices.push_back(static_cast<int>(tree->triangleVertices.size() / 3));
      tree->triangleVertices.insert(tree->triangleVertices.end(), p, p + 3);
    }
    tree->triangleAttributes.push_back(faceAttribute);
  }
}

void NewtonTreeCollisionEndBuild(NewtonCollision* tree, int) {
  if (!tree || !tree->building) return;
  tree->building = false;
  const int triangles = static_cast<int>(tree->triangleAttributes.size());
  if (triangles == 0) return;  // stays an empty shape
  tree->shape.reset();
  tree->meshInterface = std::make_unique<btTriangleIndexVertexArray>(
      triangles, tree->triangleIndices.data(), static_cast<int>(3 * sizeof(int)),
      static_cast<int>(tree->triangleVertices.size() / 3), tree->triangleVertices.data(),
      static_cast<int>(3 * sizeof(float)));
  auto mesh = std::make_unique<btBvhTriangleMeshShape>(tree->meshInterface.get(), true, true);
  tree->triangleInfo = std::make_unique<btTriangleInfoMap>();
  btGenerateInternalEdgeInfo(mesh.get(), tree->triangleInfo.get());
  tree->shape = std::move(mesh);
}

void NewtonCollisionCalculateAABB(const NewtonCollision* collision, const float* matrix, float* p0,
                                  float* p1) {
  const btTransform t = matrix ? ToTransform(matrix) : btTransform::getIdentity();
  btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
  auto grow = [&](const btVector3& p) {
    const btVector3 w = t * p;
    lo.setMin(w);
    hi.setMax(w);
  };
  for (const btVector3& p : collision->points) grow(p);
  const auto& v = collision->triangleVertices;
  for (size_t i = 0; i + 2 < v.size(); i += 3) grow(btVector3(v[i], v[i + 1], v[i + 2]));
  if (lo.x() > hi.x()) lo = hi = t.getOrigin();
  FromVector(lo, p0);
  FromVector(hi, p1);
}

float NewtonConvexCollisionCalculateVolume(const NewtonCollision* collision) { return collision->volume; }

void NewtonReleaseCollision(NewtonWorld*, NewtonCollision* collision) { ReleaseCollision(collision); }

// ---- Bodies ----

NewtonBody* NewtonCreateBody(NewtonWorld* world, NewtonCollision* collision) {
  if (!collision) return nullptr;
  if (collision->building) NewtonTreeCollisionEndBuild(collision, 0);
  auto body = std::make_unique<NewtonBody>();
  body->world = world;
  body->collision = collision;
  ++collision->refCount;
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, collision->shape.get());
  info.m_linearDamping = kBodyLinearDamping;
  info.m_angularDamping = kBodyAngularDamping;
  info.m_linearSleepingThreshold = kLinearSleepingThreshold;
  info.m_angularSleepingThreshold = kAngularSleepingThreshold;
  body->rigid = std::make_unique<btRigidBody>(info);
  body->rigid->setUserPointer(body.get());
  if (collision->kind == NewtonCollision::TKind::Tree) {
    body->rigid->setCollisionFlags(body->rigid->getCollisionFlags() |
                                   btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  } else {
    btVector3 lo, hi;
    collision->shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) / 2;
    const btScalar smallest = half[half.minAxis()];
    if (smallest > 0) {
      body->reach = kStepReachFactor * smallest;
      body->rigid->setCcdMotionThreshold(kSweepThresholdFactor * smallest);
      body->rigid->setCcdSweptSphereRadius(kSweptSphereFactor * smallest);
    }
  }
  world->dynamics.addRigidBody(body->rigid.get());
  world->bodies.push_back(std::move(body));
  return world->bodies.back().get();
}

void NewtonDestroyBody(NewtonWorld* world, NewtonBody* body) {
  if (!body || body->destroyed) return;
  if (world->updating) {
    body->destroyed = true;
    return;
  }
  DestroyBodyNow(world, body);
}

NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body) { return body->world; }

void NewtonBodySetMatrix(NewtonBody* body, const float* matrix) {
  if (!body) return;
  const btTransform t = ToTransform(matrix);
  body->rigid->setWorldTransform(t);
  body->rigid->setInterpolationWorldTransform(t);
  body->world->dynamics.updateSingleAabb(body->rigid.get());
  WakeBody(body);
}

void NewtonBodyGetMatrix(const NewtonBody* body, float* matrix) {
  if (body) body->rigid->getWorldTransform().getOpenGLMatrix(matrix);
}

void NewtonBodySetMassMatrix(NewtonBody* body, float mass, float Ixx, float Iyy, float Izz) {
  if (!body) return;
  const bool canMove = body->collision->kind != NewtonCollision::TKind::Tree;
  const float newMass = canMove && mass > 0 && std::isfinite(mass) ? mass : 0;
  auto moment = [](float v) { return v > 0 && std::isfinite(v) ? v : 0.0f; };
  const btVector3 inertia =
      newMass > 0 ? btVector3(moment(Ixx), moment(Iyy), moment(Izz)) : btVector3(0, 0, 0);
  const bool crossesZero = (body->mass > 0) != (newMass > 0);
  btDiscreteDynamicsWorld& dynamics = body->world->dynamics;
  // Bullet files a body as static or dynamic when it is added, so a change of kind re-adds it.
  if (crossesZero) dynamics.removeRigidBody(body->rigid.get());
  body->mass = newMass;
  body->inertia = inertia;
  body->rigid->setMassProps(newMass, inertia);
  body->rigid->updateInertiaTensor();
  if (crossesZero) {
    body->rigid->setLinearVelocity(btVector3(0, 0, 0));
    body->rigid->setAngularVelocity(btVector3(0, 0, 0));
    dynamics.addRigidBody(body->rigid.get());
  }
  WakeBody(body);
}

void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* Ixx, float* Iyy, float* Izz) {
  *mass = body->mass;
  *Ixx = body->inertia.x();
  *Iyy = body->inertia.y();
  *Izz = body->inertia.z();
}

void NewtonBodySetVelocity(NewtonBody* body, const float* velocity) {
  if (!body || !IsDynamic(body)) return;
  body->rigid->setLinearVelocity(ToVector(velocity));
  if (!ToVector(velocity).isZero()) body->rigid->activate();
}

void NewtonBodyGetVelocity(const NewtonBody* body, float* velocity) {
  FromVector(body->rigid->getLinearVelocity(), velocity);
}

void NewtonBodySetOmega(NewtonBody* body, const float* omega) {
  if (!body || !IsDynamic(body)) return;
  const btVector3 w = ToVector(omega) * body->rigid->getAngularFactor();
  body->rigid->setAngularVelocity(w);
  if (!w.isZero()) body->rigid->activate();
}

void NewtonBodyGetOmega(const NewtonBody* body, float* omega) {
  FromVector(body->rigid->getAngularVelocity(), omega);
}

void NewtonBodySetForce(NewtonBody* body, const float* force) { body->force = ToVector(force); }
void NewtonBodyAddForce(NewtonBody* body, const float* force) { body->force += ToVector(force); }
void NewtonBodySetTorque(NewtonBody* body, const float* torque) { body->torque = ToVector(torque); }
void NewtonBodyAddTorque(NewtonBody* body, const float* torque) { body->torque += ToVector(torque); }
void NewtonBodyGetForce(const NewtonBody* body, float* force) { FromVector(body->force, force); }
void NewtonBodyGetTorque(const NewtonBody* body, float* torque) { FromVector(body->torque, torque); }

void NewtonBodyAddBuoyancyForce(NewtonBody* body, float fluidDensity, float fluidLinearViscosity,
                                float fluidAngularViscosity, const float* gravityVector,
                                NewtonGetBuoyancyPlane buoyancyPlane, void* context) {
  const NewtonCollision* shape = body ? body->collision : nullptr;
  if (!shape || !buoyancyPlane || !IsDynamic(body) || shape->faces.empty() || !(shape->volume > 0)) return;
  float matrix[16], plane[4];
  NewtonBodyGetMatrix(body, matrix);
  if (!buoyancyPlane(context, matrix, plane)) return;
  btVector3 n(plane[0], plane[1], plane[2]);
  const btScalar length = n.length();
  if (!(length > 0)) return;
  n /= length;
  const btScalar d = plane[3] / length;

  // Signed tetrahedra from a point on the surface to the clipped faces: the cut itself lies in the
  // surface and adds nothing, so the faces alone give the submerged volume and its centre.
  const btTransform& t = body->rigid->getWorldTransform();
  const btVector3 com = t.getOrigin();
  const btVector3 apex = com - n * (n.dot(com) + d);
  std::vector<btVector3> polygon, clipped;
  double volume = 0;
  btVector3 moment(0, 0, 0);
  for (const auto& face : shape->faces) {
    polygon.clear();
    for (int i : face) polygon.push_back(t * shape->points[static_cast<size_t>(i)]);
    ClipBelowPlane(polygon, n, d, clipped);
    for (size_t i = 1; i + 1 < clipped.size(); ++i) {
      const btVector3 &a = clipped[0], &b = clipped[i], &c = clipped[i + 1];
      const btScalar v = (a - apex).dot((b - apex).cross(c - apex)) / 6;
      volume += v;
      moment += (apex + a + b + c) * (v / 4);
    }
  }
  if (!(volume > 0)) return;
  const btVector3 centre = moment / static_cast<btScalar>(volume);
  const btScalar fraction = std::min<btScalar>(1, static_cast<btScalar>(volume) / shape->volume);

  const btVector3 lift = ToVector(gravityVector) * (-fluidDensity * static_cast<btScalar>(volume));
  body->force += lift;
  body->torque += (centre - com).cross(lift);
  body->force -= body->rigid->getLinearVelocity() * (body->mass * fluidLinearViscosity * fraction);
  const btMatrix3x3& basis = t.getBasis();
  const btVector3 localOmega = basis.transpose() * body->rigid->getAngularVelocity();
  body->torque -= basis * (localOmega * body->inertia) * (fluidAngularViscosity * fraction);
}

void NewtonBodySetLinearDamping(NewtonBody* body, float linearDamp) {
  body->rigid->setDamping(std::clamp(linearDamp, 0.0f, 1.0f), body->rigid->getAngularDamping());
}

void NewtonBodySetAngularDamping(NewtonBody* body, const float* angularDamp) {
  // Bullet keeps one angular damping value: the largest of the three.
  const float damp = std::max({angularDamp[0], angularDamp[1], angularDamp[2]});
  body->rigid->setDamping(body->rigid->getLinearDamping(), std::clamp(damp, 0.0f, 1.0f));
}

void NewtonBodySetMaterialGroupID(NewtonBody* body, int id) { body->group = id; }
int NewtonBodyGetMaterialGroupID(const NewtonBody* body) { return body->group; }
void NewtonBodySetUserData(NewtonBody* body, void* userData) { body->userData = userData; }
void* NewtonBodyGetUserData(const NewtonBody* body) { return body ? body->userData : nullptr; }

void NewtonBodySetAutoFreeze(NewtonBody* body, int state) {
  body->autoFreeze = state != 0;
  if (!IsDynamic(body) || body->rigid->getActivationState() == DISABLE_SIMULATION) return;
  if (!body->autoFreeze) {
    body->rigid->forceActivationState(DISABLE_DEACTIVATION);
  } else if (body->rigid->getActivationState() == DISABLE_DEACTIVATION) {
    body->rigid->forceActivationState(ACTIVE_TAG);
  }
}

int NewtonBodyGetSleepingState(const NewtonBody* body) { return body->rigid->isActive() ? 0 : 1; }

void NewtonBodySetForceAndTorqueCallback(NewtonBody* body, NewtonApplyForceAndTorque callback) {
  body->forceCallback = callback;
}

void NewtonBodySetTransformCallback(NewtonBody* body, NewtonSetTransform callback) {
  body->transformCallback = callback;
}

NewtonCollision* NewtonBodyGetCollision(const NewtonBody* body) { return body->collision; }

void NewtonBodyForEachPolygonDo(const NewtonBody* body, const NewtonCollisionIterator& callback) {
  if (!body) return;
  const btTransform& t = body->rigid->getWorldTransform();
  const NewtonCollision* shape = body->collision;
  auto* self = const_cast<NewtonBody*>(body);
  std::vector<float> points;
  for (const auto& face : shape->faces) {
    points.clear();
    for (int i : face) {
      const btVector3 p = t * shape->points[static_cast<size_t>(i)];
      points.insert(points.end(), {p.x(), p.y(), p.z()});
    }
    callback(self, static_cast<int>(face.size()), points.data(), 0);
  }
  const auto& v = shape->triangleVertices;
  for (size_t tri = 0; tri < shape->triangleAttributes.size(); ++tri) {
    float triangle[9];
    for (int k = 0; k < 3; ++k) {
      const btVector3 p = t * btVector3(v[9 * tri + 3 * k], v[9 * tri + 3 * k + 1], v[9 * tri + 3 * k + 2]);
      FromVector(p, triangle + 3 * k);
    }
    callback(self, 3, triangle, shape->triangleAttributes[tri]);
  }
}

// ---- Joints ----

NewtonJoint* NewtonConstraintCreateUpVector(NewtonWorld* world, const float* pin, NewtonBody* body) {
  if (!body) return nullptr;
  btVector3 axis = ToVector(pin).absolute();
  if (!(axis.length2() > 0)) return nullptr;
  axis.normalize();
  auto joint = std::make_unique<TUpVectorJoint>();
  joint->world = world;
  joint->body = body;
  body->rigid->setAngularFactor(axis);
  body->rigid->setAngularVelocity(body->rigid->getAngularVelocity() * axis);
  world->joints.push_back(std::move(joint));
  return world->joints.back().get();
}

void NewtonDestroyJoint(NewtonWorld* world, NewtonJoint* joint) {
  auto& joints = world->joints;
  joints.erase(std::remove_if(joints.begin(), joints.end(), [&](const auto& j) { return j.get() == joint; }),
               joints.end());
}

// ---- Vehicle joint ----
// Bullet's raycast vehicle carries the chassis; this joint keeps each tire's own frame, spin and
// per-step requests and turns them into the vehicle's engine force, brake and grip every sub-step.

namespace {

// Rolling resistance of a tire: this fraction of its load opposes its rolling, so a car left alone
// rolls to a stop.
constexpr float kRollingResistance = 0.15f;
// Below this rolling speed (units/s) the resistance opposes the drive rather than the motion.
constexpr float kRollingRestSpeed = 0.1f;
// A balanced tire rests at this fraction of its travel.
constexpr float kRestCompression = 0.5f;
// Damping of the suspension as fractions of critical damping, per unit of shock.
constexpr float kCompressionDamping = 0.3f;
constexpr float kRelaxationDamping = 0.5f;
// Moves the sideways tire forces towards the chassis centre's height (1 = at the contact), so hard
// turns lean the car instead of rolling it over.
constexpr float kRollInfluence = 0.1f;
// A driven tire pushes with at most this multiple of its grip times its load (Bullet lets the
// forward impulse take twice the sideways one).
constexpr float kDriveGrip = 2;
// A brake decelerates its share of the chassis by at most this many g, so a hard stop cannot tip
// the car onto its nose (the contact lies well below the centre of mass).
constexpr float kMaxBrakeG = 1;

// Wheel rays skip the chassis they start in and whatever its material pairs do not collide with.
struct TTireRay final : btCollisionWorld::ClosestRayResultCallback {
  TTireRay(const btVector3& from, const btVector3& to, const NewtonBody* chassis)
      : ClosestRayResultCallback(from, to), chassis(chassis) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
    const auto* body = static_cast<const NewtonBody*>(
        static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
    if (!body || body == chassis || body->destroyed) return false;
    return chassis->world->Pair(chassis->group, body->group).collidable;
  }
  const NewtonBody* chassis;
};

// Casts the wheel rays and remembers what each wheel stands on (Bullet casts them in wheel order).
struct TTireRaycaster final : btVehicleRaycaster {
  explicit TTireRaycaster(NewtonBody* chassis) : chassis(chassis) {}
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    TTireRay ray(from, to, chassis);
    chassis->world->dynamics.rayTest(from, to, ray);
    const NewtonBody* ground =
        ray.hasHit() ? static_cast<const NewtonBody*>(ray.m_collisionObject->getUserPointer()) : nullptr;
    if (next < groundGroups.size()) groundGroups[next++] = ground ? ground->group : -1;
    if (!ground) return nullptr;
    result.m_hitPointInWorld = ray.m_hitPointWorld;
    result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
    result.m_distFraction = ray.m_closestHitFraction;
    return const_cast<btCollisionObject*>(ray.m_collisionObject);
  }
  NewtonBody* chassis;
  std::vector<int> groundGroups;  // per wheel: material group under it at the last cast, -1 for none
  size_t next = 0;                // wheel of the next cast
};

struct TVehicleTire {
  btTransform local;  // chassis-space frame at the top of the travel
  btVector3 pin;      // chassis-space spin axis, unit
  btVector3 roll;     // chassis-space rolling direction when unsteered: pin × up
  float mass = 0, width = 0, radius = 1;
  float shock = 0, spring = 0, length = 0;
  float loadShare = 0;  // fraction of the chassis weight it carries when balanced
  void* userData = nullptr;
  int collisionId = 0;
  float steer = 0;  // radians about up
  float spin = 0;   // radians about the pin, for the drawn frame
  // Requests of the current step, cleared before every tire callback.
  float torque = 0;
  bool braking = false;
  float brakeAcceleration = 0, brakeTorqueLimit = 0;
  float maxSideSlipSpeed = 0, sideSlipCoefficient = 0;
};

struct TVehicleJoint final : NewtonJoint {
  btVector3 up{0, 1, 0};  // chassis space, unit
  std::unique_ptr<TTireRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  std::vector<TVehicleTire> tires;
  NewtonVehicleTireUpdate tireUpdate = nullptr;
  float stepLength = 1 / 60.0f;  // seconds of the current (or last) sub-step
  float gravity = 0;             // units/s², from NewtonVehicleBalanceTires

  const btRigidBody& Chassis() const { return *body->rigid; }
  // Chassis-space rolling direction of tire i with its steering.
  btVector3 Roll(const TVehicleTire& tire) const { return tire.roll.rotate(up, tire.steer); }
  btVector3 HubWorld(int i) const {
    const btWheelInfo& wheel = vehicle->getWheelInfo(i);
    const btTransform& t = Chassis().getWorldTransform();
    return t * (wheel.m_chassisConnectionPointCS - up * wheel.m_raycastInfo.m_suspensionLength);
  }
  btScalar RollingSpeed(int i) const {
    const btVector3 hub = HubWorld(i);
    const btVector3 v = Chassis().getVelocityInLocalPoint(hub - Chassis().getCenterOfMassPosition());
    return v.dot(Chassis().getWorldTransform().getBasis() * Roll(tires[static_cast<size_t>(i)]));
  }
  btScalar SidewaysSpeed(int i) const {
    const TVehicleTire& tire = tires[static_cast<size_t>(i)];
    const btVector3 hub = HubWorld(i);
    const btVector3 v = Chassis().getVelocityInLocalPoint(hub - Chassis().getCenterOfMassPosition());
    return v.dot(Chassis().getWorldTransform().getBasis() * tire.pin.rotate(up, tire.steer));
  }
  bool InContact(int i) const { return vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact; }

  // Drives the chassis by force (units, along the tire's rolling direction) for timestep seconds,
  // within the tire's grip. Bullet would push at the contact, far below the centre of mass, and
  // pitch the car onto one axle; the push is lifted towards the centre as the sideways ones are.
  void Push(int i, btScalar force, btScalar timestep) {
    const btWheelInfo& wheel = vehicle->getWheelInfo(i);
    if (!wheel.m_raycastInfo.m_isInContact) return;
    const btTransform& t = Chassis().getWorldTransform();
    const btVector3& normal = wheel.m_raycastInfo.m_contactNormalWS;
    btVector3 along = t.getBasis() * Roll(tires[static_cast<size_t>(i)]);
    along -= normal * normal.dot(along);
    if (!(along.length2() > 1e-6f)) return;
    along.normalize();
    const btScalar grip = kDriveGrip * wheel.m_frictionSlip * wheel.m_wheelsSuspensionForce;
    const btScalar limited = std::clamp<btScalar>(force, -grip, grip);
    const btVector3 upWorld = t.getBasis() * up;
    btVector3 rel = wheel.m_raycastInfo.m_contactPointWS - Chassis().getCenterOfMassPosition();
    rel -= upWorld * (upWorld.dot(rel) * (1 - kRollInfluence));
    body->rigid->applyImpulse(along * (limited * timestep), rel);
  }

  void SubStep(float timestep) override {
    if (!body || !IsDynamic(body) || tires.empty()) return;
    stepLength = timestep;
    for (TVehicleTire& tire : tires) {
      tire.torque = 0;
      tire.braking = false;
      tire.brakeAcceleration = tire.brakeTorqueLimit = 0;
      tire.maxSideSlipSpeed = tire.sideSlipCoefficient = 0;
    }
    if (tireUpdate) tireUpdate(this);
    const btScalar mass = body->mass;
    for (int i = 0; i < static_cast<int>(tires.size()); ++i) {
      TVehicleTire& tire = tires[static_cast<size_t>(i)];
      btWheelInfo& wheel = vehicle->getWheelInfo(i);
      const btScalar speed = RollingSpeed(i);
      tire.spin += static_cast<float>(speed / tire.radius * timestep);
      tire.spin = std::remainder(tire.spin, 2 * SIMD_PI);
      wheel.m_steering = tire.steer;

      // Grip: the friction of the chassis material against the ground's, less while sliding.
      const TMaterialPair& pair = world->Pair(body->group, raycaster->groundGroups[static_cast<size_t>(i)]);
      const bool sliding = std::fabs(SidewaysSpeed(i)) > std::fabs(tire.maxSideSlipSpeed);
      wheel.m_frictionSlip =
          sliding ? pair.kineticFriction / (1 + std::fabs(tire.sideSlipCoefficient)) : pair.staticFriction;

      // Bullet applies the engine force when it is not 0 and the brake impulse otherwise.
      const btScalar drive = tire.torque / tire.radius;  // along the rolling direction
      const btScalar resistance = kRollingResistance * wheel.m_wheelsSuspensionForce;
      wheel.m_engineForce = 0;  // Bullet then brakes by m_brake
      if (tire.braking) {
        const btScalar share = tire.loadShare * mass;
        btScalar force = std::min(std::fabs(tire.brakeAcceleration), kMaxBrakeG * gravity) * share;
        if (tire.brakeTorqueLimit > 0) force = std::min<btScalar>(force, tire.brakeTorqueLimit / tire.radius);
        wheel.m_brake = std::max(force, resistance) * timestep;
      } else if (std::fabs(drive) > resistance) {
        const btScalar against = std::fabs(speed) > kRollingRestSpeed ? speed : drive;
        Push(i, drive - std::copysign(resistance, against), timestep);
        wheel.m_brake = 0;  // Bullet adds no forward impulse of its own
      } else {
        wheel.m_brake = resistance * timestep;
      }
    }
    // Run before the sub-step integrates gravity, so a car at rest reads zero velocity afterwards.
    raycaster->next = 0;
    vehicle->updateVehicle(timestep);
  }
};

TVehicleJoint* AsVehicle(const NewtonJoint* joint) {
  return const_cast<TVehicleJoint*>(dynamic_cast<const TVehicleJoint*>(joint));
}

// The tire with this id, or null.
TVehicleTire* FindTire(const NewtonJoint* joint, int tireId, TVehicleJoint** vehicle = nullptr) {
  TVehicleJoint* v = AsVehicle(joint);
  if (!v || tireId < 1 || tireId > static_cast<int>(v->tires.size())) return nullptr;
  if (vehicle) *vehicle = v;
  return &v->tires[static_cast<size_t>(tireId - 1)];
}

// Index (0..2) of the largest component of a direction.
int MainAxis(const btVector3& v) { return v.absolute().maxAxis(); }

}  // namespace

NewtonJoint* NewtonConstraintCreateVehicle(NewtonWorld* world, const float* upDir, NewtonBody* body) {
  if (!body || !upDir) return nullptr;
  btVector3 up = ToVector(upDir);
  if (!(up.length2() > 0)) return nullptr;
  auto joint = std::make_unique<TVehicleJoint>();
  joint->world = world;
  joint->body = body;
  joint->up = up.normalized();
  joint->raycaster = std::make_unique<TTireRaycaster>(body);
  joint->vehicle = std::make_unique<btRaycastVehicle>(btRaycastVehicle::btVehicleTuning(), body->rigid.get(),
                                                      joint->raycaster.get());
  world->joints.push_back(std::move(joint));
  return world->joints.back().get();
}

void NewtonVehicleSetTireCallback(NewtonJoint* vehicle, NewtonVehicleTireUpdate update) {
  if (TVehicleJoint* v = AsVehicle(vehicle)) v->tireUpdate = update;
}

int NewtonVehicleAddTire(NewtonJoint* vehicle, const float* localMatrix, const float* pin, float mass,
                         float width, float radius, float suspensionShock, float suspensionSpring,
                         float suspensionLength, void* userData, int collisionID) {
  TVehicleJoint* v = AsVehicle(vehicle);
  if (!v || !localMatrix || !pin || !(radius > 0) || !std::isfinite(radius)) return 0;
  btVector3 axis = ToVector(pin);
  if (!(axis.length2() > 0) || std::fabs(axis.normalized().dot(v->up)) > 0.99f) return 0;
  axis.normalize();
  TVehicleTire tire;
  tire.local = ToTransform(localMatrix);
  tire.pin = axis;
  tire.roll = axis.cross(v->up).normalized();
  tire.mass = mass;
  tire.width = width;
  tire.radius = radius;
  tire.shock = std::max(0.0f, suspensionShock);
  tire.spring = std::max(0.0f, suspensionSpring);
  tire.length = std::max(0.0f, suspensionLength);
  tire.userData = userData;
  tire.collisionId = collisionID;

  // Bullet's axes: right = the pin, up = the joint's up, forward = the third.
  const int right = MainAxis(axis), upIndex = MainAxis(v->up);
  if (right == upIndex) return 0;
  v->vehicle->setCoordinateSystem(right, upIndex, 3 - right - upIndex);
  btRaycastVehicle::btVehicleTuning tuning;
  tuning.m_suspensionStiffness = tire.spring;
  tuning.m_maxSuspensionTravelCm = tire.length * 100;  // Bullet reads the travel in hundredths
  tuning.m_maxSuspensionForce = BT_LARGE_FLOAT;
  btWheelInfo& wheel =
      v->vehicle->addWheel(tire.local.getOrigin(), -v->up, axis, tire.length, radius, tuning, false);
  wheel.m_rollInfluence = kRollInfluence;
  wheel.m_raycastInfo.m_suspensionLength = tire.length;  // hanging free until the first ray
  v->tires.push_back(tire);
  v->raycaster->groundGroups.assign(v->tires.size(), -1);
  const float share = 1.0f / static_cast<float>(v->tires.size());
  for (TVehicleTire& t : v->tires) t.loadShare = share;
  return static_cast<int>(v->tires.size());
}

void NewtonVehicleBalanceTires(NewtonJoint* vehicle, float gravityMag) {
  TVehicleJoint* v = AsVehicle(vehicle);
  if (!v || v->tires.empty()) return;
  const size_t n = v->tires.size();
  // The least-squares loads that carry the weight with no tipping moment about the centre of
  // mass: f = Aᵀ (A Aᵀ)⁻¹ (1, 0, 0), A's rows being 1, a and b (the tire positions across up).
  btVector3 a, b;
  btPlaneSpace1(v->up, a, b);
  btMatrix3x3 m(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const TVehicleTire& t : v->tires) {
    const btVector3 row(1, t.local.getOrigin().dot(a), t.local.getOrigin().dot(b));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += row[r] * row[c];
    }
  }
  std::vector<float> shares(n, 1.0f / static_cast<float>(n));
  if (std::fabs(m.determinant()) > 1e-6f) {
    const btVector3 lambda = m.inverse() * btVector3(1, 0, 0);
    float total = 0;
    for (size_t i = 0; i < n; ++i) {
      const btVector3& p = v->tires[i].local.getOrigin();
      shares[i] = std::max<float>(0, lambda.dot(btVector3(1, p.dot(a), p.dot(b))));
      total += shares[i];
    }
    if (total > 0) {
      for (float& s : shares) s /= total;
    } else {
      shares.assign(n, 1.0f / static_cast<float>(n));
    }
  }
  // Bullet's suspension stiffness and damping are per unit of chassis mass.
  const float g = std::fabs(gravityMag);
  v->gravity = g;
  for (size_t i = 0; i < n; ++i) {
    TVehicleTire& t = v->tires[i];
    btWheelInfo& wheel = v->vehicle->getWheelInfo(static_cast<int>(i));
    t.loadShare = shares[i];
    const float rest = std::max(1e-3f, kRestCompression * t.length);
    const float stiffness = t.spring * shares[i] * g / rest;
    const float critical = 2 * std::sqrt(stiffness * shares[i]);
    wheel.m_suspensionStiffness = stiffness;
    wheel.m_wheelsDampingCompression = kCompressionDamping * t.shock * critical;
    wheel.m_wheelsDampingRelaxation = kRelaxationDamping * t.shock * critical;
  }
}

void NewtonVehicleReset(NewtonJoint* vehicle) {
  TVehicleJoint* v = AsVehicle(vehicle);
  if (!v) return;
  v->vehicle->resetSuspension();
  for (int i = 0; i < v->vehicle->getNumWheels(); ++i) {
    btWheelInfo& wheel = v->vehicle->getWheelInfo(i);
    wheel.m_deltaRotation = 0;
    wheel.m_engineForce = 0;
    wheel.m_brake = 0;
  }
  for (TVehicleTire& tire : v->tires) {
    tire.torque = 0;
    tire.braking = false;
  }
}

int NewtonVehicleGetFirstTireID(const NewtonJoint* vehicle) {
  const TVehicleJoint* v = AsVehicle(vehicle);
  return v && !v->tires.empty() ? 1 : 0;
}

int NewtonVehicleGetNextTireID(const NewtonJoint* vehicle, int tireId) {
  const TVehicleJoint* v = AsVehicle(vehicle);
  return v && tireId >= 1 && tireId < static_cast<int>(v->tires.size()) ? tireId + 1 : 0;
}

void* NewtonVehicleGetTireUserData(const NewtonJoint* vehicle, int tireId) {
  const TVehicleTire* tire = FindTire(vehicle, tireId);
  return tire ? tire->userData : nullptr;
}

void NewtonVehicleGetTireMatrix(const NewtonJoint* vehicle, int tireId, float* matrix) {
  TVehicleJoint* v = nullptr;
  const TVehicleTire* tire = FindTire(vehicle, tireId, &v);
  if (!tire) return;
  const btWheelInfo& wheel = v->vehicle->getWheelInfo(tireId - 1);
  btTransform local;
  local.setOrigin(tire->local.getOrigin() - v->up * wheel.m_raycastInfo.m_suspensionLength);
  local.setBasis(btMatrix3x3(btQuaternion(v->up, tire->steer)) *
                 btMatrix3x3(btQuaternion(tire->pin, tire->spin)) * tire->local.getBasis());
  (v->Chassis().getWorldTransform() * local).getOpenGLMatrix(matrix);
}

float NewtonVehicleGetTireOmega(const NewtonJoint* vehicle, int tireId) {
  TVehicleJoint* v = nullptr;
  const TVehicleTire* tire = FindTire(vehicle, tireId, &v);
  return tire ? static_cast<float>(v->RollingSpeed(tireId - 1) / tire->radius) : 0;
}

float NewtonVehicleGetTireLongitudinalSpeed(const NewtonJoint* vehicle, int tireId) {
  TVehicleJoint* v = nullptr;
  return FindTire(vehicle, tireId, &v) ? static_cast<float>(v->RollingSpeed(tireId - 1)) : 0;
}

float NewtonVehicleGetTireSteerAngle(const NewtonJoint* vehicle, int tireId) {
  const TVehicleTire* tire = FindTire(vehicle, tireId);
  return tire ? tire->steer : 0;
}

void NewtonVehicleSetTireSteerAngle(NewtonJoint* vehicle, int tireId, float angle) {
  TVehicleTire* tire = FindTire(vehicle, tireId);
  if (tire && std::isfinite(angle)) tire->steer = angle;
}

void NewtonVehicleSetTireTorque(NewtonJoint* vehicle, int tireId, float torque) {
  TVehicleTire* tire = FindTire(vehicle, tireId);
  if (tire && std::isfinite(torque)) tire->torque = torque;
}

void NewtonVehicleSetTireMaxSideSleepSpeed(NewtonJoint* vehicle, int tireId, float speed) {
  TVehicleTire* tire = FindTire(vehicle, tireId);
  if (tire && std::isfinite(speed)) tire->maxSideSlipSpeed = speed;
}

void NewtonVehicleSetTireSideSleepCoeficient(NewtonJoint* vehicle, int tireId, float coefficient) {
  TVehicleTire* tire = FindTire(vehicle, tireId);
  if (tire && std::isfinite(coefficient)) tire->sideSlipCoefficient = coefficient;
}

float NewtonVehicleTireCalculateMaxBrakeAcceleration(const NewtonJoint* vehicle, int tireId) {
  TVehicleJoint* v = nullptr;
  if (!FindTire(vehicle, tireId, &v) || !(v->stepLength > 0)) return 0;
  return static_cast<float>(-v->RollingSpeed(tireId - 1) / v->stepLength);
}

void NewtonVehicleTireSetBrakeAcceleration(NewtonJoint* vehicle, int tireId, float acceleration,
                                           float torqueLimit) {
  TVehicleJoint* v = nullptr;
  TVehicleTire* tire = FindTire(vehicle, tireId, &v);
  if (!tire || !v->InContact(tireId - 1) || !std::isfinite(acceleration) || !std::isfinite(torqueLimit))
    return;
  tire->braking = true;
  tire->brakeAcceleration = acceleration;
  tire->brakeTorqueLimit = torqueLimit;
}

int NewtonVehicleTireIsAirBorne(const NewtonJoint* vehicle, int tireId) {
  TVehicleJoint* v = nullptr;
  return FindTire(vehicle, tireId, &v) && !v->InContact(tireId - 1) ? 1 : 0;
}

// ---- Bullet access for the physics layer's own queries ----

btDiscreteDynamicsWorld& NewtonBulletWorld(NewtonWorld* world) { return world->dynamics; }
