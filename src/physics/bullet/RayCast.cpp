// Ray tests through Bullet's own broad phase and shapes.
#include "physics/NewtonRayCast.h"
#include "physics/bullet/Records.h"

namespace {

// The body a collision object carries; every rigid body of a world points back at its record.
const NewtonBody* BodyOf(const btCollisionObject* object) {
  // A null object yields no body.
  return object ? static_cast<const NewtonBody*>(object->getUserPointer()) : nullptr;
}

struct TFilteredRay final : btCollisionWorld::ClosestRayResultCallback {
  TFilteredRay(const btVector3& from, const btVector3& to, const NewtonRayFilter& filter)
      : ClosestRayResultCallback(from, to), filter_(filter) {}
  // Asked per broadphase proxy before its shape is tested: the base check applies the collision
  // group and mask, then the filter sees the body record, possibly null. An empty filter accepts
  // every body.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return !filter_ || filter_(BodyOf(object));
  }
  // Held by reference, so the filter must outlive the ray; in NewtonWorldRayCast both live only
  // for the call.
  const NewtonRayFilter& filter_;
};

}  // namespace

bool NewtonWorldRayCast(NewtonWorld* world, const float* p0, const float* p1, const NewtonRayFilter& filter,
                        TNewtonRayHit* hit) {
  if (!world) return false;
  const btVector3 from(p0[0], p0[1], p0[2]), to(p1[0], p1[1], p1[2]);
  TFilteredRay ray(from, to, filter);
  // The closest-hit callback keeps only the nearest hit whose proxy passed needsCollision.
  world->dynamics.rayTest(from, to, ray);
  if (!ray.hasHit()) return false;
  hit->body = const_cast<NewtonBody*>(BodyOf(ray.m_collisionObject));
  // Fraction of the way from p0 to p1: a hit 4 units along a 10 unit ray gives 0.4.
  hit->fraction = static_cast<float>(ray.m_closestHitFraction);
  for (int i = 0; i < 3; ++i) {
    hit->point[i] = static_cast<float>(ray.m_hitPointWorld[i]);
    hit->normal[i] = static_cast<float>(ray.m_hitNormalWorld[i]);
  }
  // A hit on an object without a body record still fills the point and normal but returns false.
  return hit->body != nullptr;
}

// Bullet's version number as the linked library reports it.
int NewtonBulletVersion() { return btGetVersion(); }
