// Bodies: creation and removal (deferred while an update runs), mass, velocities, forces and
// damping, buoyancy of the submerged part of a box or hull, and the walk over a body's polygons.
#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/bullet/Records.h"

using namespace newtonbullet;

namespace {

// A sub-step is cut into pieces so that no body travels more than this fraction of its smallest
// half extent in one: a box pressed into a level face is then still in front of it when its
// contact acts. Measured on the Playground, the player (half width 4) ran through walls at 2.8
// units a step (60 fps running) and never at 2; the cut costs nothing while bodies move slowly.
constexpr float kStepReachFactor = 0.5f;
// That sphere's radius and the travel per piece that calls for it, as fractions of the body's
// smallest half extent: it only runs once the pieces are used up.
constexpr float kSweptSphereFactor = 0.75f;
constexpr float kSweepThresholdFactor = 1;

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

}  // namespace

void newtonbullet::DropPairs(NewtonWorld* world, bool all) {
  struct TDrop : btOverlapCallback {
    bool all = false;
    static bool Marked(const btBroadphaseProxy* proxy) {
      const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      const auto* body = object ? static_cast<const NewtonBody*>(object->getUserPointer()) : nullptr;
      return body && body->destroyed;
    }
    bool processOverlap(btBroadphasePair& pair) override {
      return all || Marked(pair.m_pProxy0) || Marked(pair.m_pProxy1);
    }
  } drop;
  drop.all = all;
  world->broadphase.getOverlappingPairCache()->processAllOverlappingPairs(&drop, &world->dispatcher);
}

void newtonbullet::DestroyMarkedBodies(NewtonWorld* world) {
  auto& joints = world->joints;
  joints.erase(std::remove_if(joints.begin(), joints.end(),
                              [](const auto& j) { return j->body && j->body->destroyed; }),
               joints.end());
  auto& bodies = world->bodies;
  const auto firstMarked =
      std::stable_partition(bodies.begin(), bodies.end(), [](const auto& b) { return !b->destroyed; });
  if (bodies.end() - firstMarked > 1) DropPairs(world, false);
  bodies.erase(firstMarked, bodies.end());
}

NewtonBody::~NewtonBody() {
  if (rigid) world->dynamics.removeRigidBody(rigid.get());
  rigid.reset();
  ReleaseCollision(collision);
}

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

void NewtonDestroyBody(NewtonWorld* world, NewtonBody* body) { NewtonDestroyBodies(world, &body, 1); }

void NewtonDestroyBodies(NewtonWorld* world, NewtonBody* const* bodies, int count) {
  for (int i = 0; i < count; ++i)
    if (bodies[i]) bodies[i]->destroyed = true;
  if (!world->updating) DestroyMarkedBodies(world);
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

void NewtonBodySetContinuousCollisionMode(NewtonBody* body, unsigned state) {
  if (!body || body->collision->kind == NewtonCollision::TKind::Tree) return;
  body->swept = state != 0;
  if (body->reach == BT_LARGE_FLOAT) return;  // a flat shape: never swept
  // A swept body is swept as soon as it travels its piece reach in a sub-step; otherwise only once
  // the pieces run out.
  const btScalar smallest = body->reach / kStepReachFactor;
  body->rigid->setCcdMotionThreshold((body->swept ? kStepReachFactor : kSweepThresholdFactor) * smallest);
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

void NewtonBodySetSleepingThresholds(NewtonBody* body, float linearSpeed, float angularSpeed) {
  if (body) body->rigid->setSleepingThresholds(std::max(linearSpeed, 0.0f), std::max(angularSpeed, 0.0f));
}

void NewtonBodySetRollingResistance(NewtonBody* body, float length) {
  if (!body) return;
  // Bullet combines a pair's values as friction(A) * rolling(B) + rolling(A) * friction(B), and
  // every body keeps Bullet's friction of 0.5 (the pairs' friction is set per contact instead).
  const float rolling = std::max(length, 0.0f);
  body->rigid->setRollingFriction(rolling);
  body->rigid->setSpinningFriction(rolling);
}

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
