// Contacts and materials: the material pairs and their callbacks, the near callback that applies
// them, the reach of bodies that can tip, static or kinetic friction, and the bending of contacts at
// the shared edges of level triangles.
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>
#include <cmath>

#include "physics/bullet/BenchHooks.h"
#include "physics/bullet/Records.h"

using namespace newtonbullet;

namespace {

// Below this relative sliding speed (units/s) a contact uses the static friction coefficient.
constexpr float kStaticSlipSpeed = 0.5f;
// Points closer than the breaking threshold also merge into one. A body free to tip stands on the
// points under its base, so its pairs keep them apart at this fraction of its smallest half extent
// at most: a pin's threshold at the factor above (3.5 units) is wider than its foot, which then
// rests on one point and rocks until it falls. Bodies held upright keep the long reach.
constexpr float kTippingBreakingFactor = 0.2f;
// A contact normal within 45 degrees of a triangle's face normal belongs to the face's side.
constexpr float kFaceSideCosine = 0.7071f;
// A contact normal within 8 degrees of a triangle's face normal, on a body that cannot turn, may
// become the face's (see NewtonAdjustTreeContact).
constexpr float kSeamCosine = 0.99f;
// The process callback sees only points closer than this (units): real touches.
constexpr float kTouchDistance = 0.5f;

// A body that contacts cannot turn (a zero inverse inertia about every axis it may turn on).
bool ContactsCannotTurn(const btCollisionObject* object) {
  const btRigidBody* rigid = btRigidBody::upcast(object);
  return rigid && !rigid->isStaticOrKinematicObject() &&
         (rigid->getInvInertiaDiagLocal() * rigid->getAngularFactor()).isZero();
}
// Breaking threshold a body allows its pairs (units): limited for a dynamic body that can tip, and
// for one that contacts cannot turn. Points of one pair closer than the threshold share a slot of
// the manifold, so a long reach merges a box face's points into one: the player box, its front
// face 1.3 units into an 8 unit bar, kept only a witness 2.5 units clear of it and ran on into it.
btScalar TippingReach(const btCollisionObject* object) {
  const btRigidBody* rigid = btRigidBody::upcast(object);
  const bool canTip =
      rigid && !rigid->isStaticOrKinematicObject() && rigid->getAngularFactor() == btVector3(1, 1, 1);
  if (!canTip && !ContactsCannotTurn(object)) return BT_LARGE_FLOAT;
  btVector3 lo, hi;
  object->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
  const btVector3 half = (hi - lo) / 2;
  return kTippingBreakingFactor * half[half.minAxis()];
}

void ClearManifolds(btBroadphasePair& pair) {
  if (!pair.m_algorithm) return;
  btManifoldArray manifolds;
  pair.m_algorithm->getAllContactManifolds(manifolds);
  for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
}

// Velocity of the manifold's body A relative to its body B at the contact point (units/s).
btVector3 RelativeVelocity(const btPersistentManifold& manifold, const btManifoldPoint& point) {
  const auto* a = btRigidBody::upcast(manifold.getBody0());
  const auto* b = btRigidBody::upcast(manifold.getBody1());
  btVector3 relative(0, 0, 0);
  if (a) relative += a->getVelocityInLocalPoint(point.getPositionWorldOnA() - a->getCenterOfMassPosition());
  if (b) relative -= b->getVelocityInLocalPoint(point.getPositionWorldOnB() - b->getCenterOfMassPosition());
  return relative;
}

// Whether point, seen along the face normal, lies on the triangle (its edges included).
bool Over(const btTriangleShape& triangle, const btTransform& triangleToWorld, const btVector3& face,
          const btVector3& point) {
  for (int i = 0; i < 3; ++i) {
    const btVector3 a = triangleToWorld * triangle.m_vertices1[i],
                    b = triangleToWorld * triangle.m_vertices1[(i + 1) % 3];
    if ((b - a).cross(point - a).dot(face) < 0) return false;
  }
  return true;
}

// A box one of whose faces is parallel to the plane with this normal.
bool BoxFaceParallel(const btCollisionObjectWrapper* wrap, const btVector3& normal) {
  if (wrap->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
  const btMatrix3x3& basis = wrap->getWorldTransform().getBasis();
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(normal.dot(basis.getColumn(i))) > 1 - 1e-4f) return true;
  }
  return false;
}

}  // namespace

void NewtonLimitContactReach(btPersistentManifold* manifold, const btCollisionObject* body0,
                             const btCollisionObject* body1) {
  const btScalar reach = std::min(TippingReach(body0), TippingReach(body1));
  if (reach < manifold->getContactBreakingThreshold()) manifold->setContactBreakingThreshold(reach);
}

btPersistentManifold* newtonbullet::TDispatcher::getNewManifold(const btCollisionObject* body0,
                                                                const btCollisionObject* body1) {
  btPersistentManifold* manifold = btCollisionDispatcher::getNewManifold(body0, body1);
  NewtonLimitContactReach(manifold, body0, body1);
  return manifold;
}

void newtonbullet::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                const btDispatcherInfo& info) {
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

bool NewtonContactSlipping(const btPersistentManifold& manifold, const btManifoldPoint& point) {
  const btVector3 relative = RelativeVelocity(manifold, point);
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
  } else if (face.dot(n) > kSeamCosine && ContactsCannotTurn(wrap0->getCollisionObject()) &&
             (BoxFaceParallel(wrap0, face) || Over(*triangle, triangleToWorld, face, deepestAlong(face)))) {
    // A body that cannot turn takes all of a tilted push as a shove. At a lone triangle edge (a
    // T-junction of the floor's triangles, which the bending above cannot join) the normal leans
    // towards the edge by 2 to 3 degrees: the player box walking over the seam was lifted 2.4
    // units. On a ramp its rounded edge sank into the slope, up to 1.6 units, onto the steps'
    // noses under it. A box face lying flat on the triangle's plane, or a body whose deepest point
    // lies over the triangle, touches the face itself: the contact gets the face's normal, stays
    // under the body where it was, as deep as the body reaches behind the plane.
    if (face.dot(n) >= 1) return true;
    const btVector3 deepest = deepestAlong(face);
    const btScalar distance = face.dot(deepest - corner);
    n = face;
    point.m_distance1 = distance;
    point.m_positionWorldOnA -= face * face.dot(point.m_positionWorldOnA - deepest);
    point.m_positionWorldOnB = point.m_positionWorldOnA - face * distance;
    point.m_localPointA = bodyToWorld.invXform(point.m_positionWorldOnA);
    point.m_localPointB = triangleToWorld.invXform(point.m_positionWorldOnB);
    return true;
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

int NewtonMaterialGetDefaultGroupID(const NewtonWorld*) { return 0; }

int NewtonMaterialCreateGroupID(NewtonWorld* world) {
  const int old = world->groupCount, count = old + 1;
  std::vector<TMaterialPair> pairs(NewtonWorld::PairIndex(count, 0, count));
  for (int i = 0; i < old; ++i) {
    for (int j = 0; j < old; ++j)
      pairs[NewtonWorld::PairIndex(i, j, count)] = world->pairs[NewtonWorld::PairIndex(i, j, old)];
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
  return -RelativeVelocity(*material->manifold, *point).dot(point->m_normalWorldOnB);
}

void NewtonMaterialSetContactElasticity(const NewtonMaterial* material, float elasticity) {
  if (material->point) material->point->m_combinedRestitution = elasticity;
}

void NewtonMaterialSetContactFrictionCoef(const NewtonMaterial* material, float staticFriction,
                                          float kineticFriction) {
  if (material->point)
    material->point->m_combinedFriction = material->slipping ? kineticFriction : staticFriction;
}
