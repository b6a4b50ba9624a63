// The world and its step: creation, the sub-steps of an update cut into pieces for fast bodies,
// the force callbacks and joints before each sub-step, and freezing bodies that leave the world.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/bullet/BenchHooks.h"
#include "physics/bullet/Records.h"

using namespace newtonbullet;

namespace {

// A body is frozen when its bounding box lies wholly outside the world box grown by this (units):
// far enough that nothing a level lets happen gets near it.
constexpr float kWorldMargin = 1000;
// At most this many pieces per sub-step, so one very fast body cannot stall the frame; beyond
// that Bullet's swept-sphere test stops a body at the first face in its way.
constexpr int kMaxPiecesPerSubStep = 32;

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

}  // namespace

void newtonbullet::TDynamicsWorld::createPredictiveContacts(btScalar timeStep) {
  releasePredictiveContacts();
  unswept_.resize(0);
  bool anySwept = false;
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    auto* body = static_cast<NewtonBody*>(m_nonStaticRigidBodies[i]->getUserPointer());
    if (body && body->swept) {
      // Where the step starts, before the solver's push out of other bodies moves it.
      body->stepStart = m_nonStaticRigidBodies[i]->getWorldTransform().getOrigin();
      anySwept = true;
    } else {
      unswept_.push_back(m_nonStaticRigidBodies[i]);
    }
  }
  if (unswept_.size() > 0) createPredictiveContactsInternal(&unswept_[0], unswept_.size(), timeStep);
  staticTrees_.resize(0);
  if (!anySwept) return;
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btCollisionObject* object = m_collisionObjects[i];
    if (object->isStaticObject() &&
        object->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
      staticTrees_.push_back(object);
  }
}

namespace {

// The first face a swept body's sphere meets on its way, but only one it moves into: a face it
// already touches and moves into by less than the sphere's radius is left to the contacts. Bullet's
// own sweep halts a body sliding down a wall with the whole of its speed, sub-step after sub-step:
// a thrown pin hung in the air beside a wall and, pressed into it, went through.
class TSweepResult : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  TSweepResult(const btRigidBody& body, const btVector3& from, const btVector3& to, btScalar radius,
               btDispatcher& dispatcher)
      : ClosestConvexResultCallback(from, to), body_(body), radius_(radius), dispatcher_(dispatcher) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return other != &body_ && ClosestConvexResultCallback::needsCollision(proxy) &&
           dispatcher_.needsCollision(&body_, other) && dispatcher_.needsResponse(&body_, other);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    if (result.m_hitCollisionObject == &body_ || !result.m_hitCollisionObject->hasContactResponse()) return 1;
    const btVector3 normal =
        normalInWorldSpace
            ? result.m_hitNormalLocal
            : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    const btScalar into = -normal.dot(m_convexToWorld - m_convexFromWorld);
    if (into <= kAllowedPenetration) return 1;                  // moving away or along
    if (result.m_hitFraction <= 0 && into < radius_) return 1;  // touching already
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }

 private:
  // Bullet's default for the depth a sweep lets pass (units).
  static constexpr btScalar kAllowedPenetration = 0.04f;
  const btRigidBody& body_;
  btScalar radius_;
  btDispatcher& dispatcher_;
};

}  // namespace

void newtonbullet::TDynamicsWorld::integrateTransforms(btScalar timeStep) {
  unswept_.resize(0);
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* rigid = m_nonStaticRigidBodies[i];
    const auto* body = static_cast<const NewtonBody*>(rigid->getUserPointer());
    if (body && body->swept) {
      IntegrateSwept(*rigid, timeStep);
    } else {
      unswept_.push_back(rigid);
    }
  }
  if (unswept_.size() > 0) integrateTransformsInternal(&unswept_[0], unswept_.size(), timeStep);
}

void newtonbullet::TDynamicsWorld::IntegrateSwept(btRigidBody& body, btScalar timeStep) {
  body.setHitFraction(1);
  if (!body.isActive() || body.isStaticOrKinematicObject()) return;
  btTransform predicted;
  body.predictIntegratedTransform(timeStep, predicted);
  const btVector3 from = body.getWorldTransform().getOrigin();
  const btScalar squareMotion = (predicted.getOrigin() - from).length2();
  if (body.getCcdSquareMotionThreshold() > 0 && body.getCcdSquareMotionThreshold() < squareMotion &&
      body.getCollisionShape()->isConvex()) {
    TSweepResult sweep(body, from, predicted.getOrigin(), body.getCcdSweptSphereRadius(), *getDispatcher());
    sweep.m_collisionFilterGroup = body.getBroadphaseProxy()->m_collisionFilterGroup;
    sweep.m_collisionFilterMask = body.getBroadphaseProxy()->m_collisionFilterMask;
    btSphereShape sphere(body.getCcdSweptSphereRadius());
    btTransform to = predicted;
    to.setBasis(body.getWorldTransform().getBasis());
    convexSweepTest(&sphere, body.getWorldTransform(), to, sweep);
    if (sweep.hasHit() && sweep.m_closestHitFraction < 1) {
      body.setHitFraction(sweep.m_closestHitFraction);
      body.predictIntegratedTransform(timeStep * body.getHitFraction(), predicted);
      body.setHitFraction(0);
    }
  }
  if (const auto* record = static_cast<const NewtonBody*>(body.getUserPointer())) {
    const btVector3 start = record->stepStart;
    btVector3 end = predicted.getOrigin();
    KeepCentreInFront(body, start, end);
    predicted.setOrigin(end);
  }
  body.proceedToTransform(predicted);
}

namespace {

// The first static face, among those the body collides with, whose front the segment from start to
// end crosses into; its unit normal in `normal`.
bool FrontFaceCrossed(const btAlignedObjectArray<btCollisionObject*>& trees, const btCollisionObject& body,
                      const btVector3& start, const btVector3& end, btVector3& normal) {
  const auto* self = static_cast<const NewtonBody*>(body.getUserPointer());
  btCollisionWorld::ClosestRayResultCallback ray(start, end);
  ray.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
  btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
  from.setOrigin(start);
  to.setOrigin(end);
  for (int i = 0; i < trees.size(); ++i) {
    const auto* tree = static_cast<const NewtonBody*>(trees[i]->getUserPointer());
    if (self && tree && !self->world->Pair(self->group, tree->group).collidable) continue;
    btCollisionWorld::rayTestSingle(from, to, trees[i], trees[i]->getCollisionShape(),
                                    trees[i]->getWorldTransform(), ray);
  }
  if (!ray.hasHit() || !(ray.m_hitNormalWorld.length2() > 0)) return false;
  normal = ray.m_hitNormalWorld.normalized();
  return true;
}

}  // namespace

// Level faces are one-sided, and a body whose centre has passed behind one is pushed out behind it
// by that face's own contact. The solver moves a body out of the bodies it overlaps without a sweep:
// under a heap of thrown bodies a bowling ball was pushed 3.5 units into the floor in one step,
// then through it, and fell below the level. So the centre never crosses a face from its front:
// the motion into that face is taken back, and so is the velocity into it.
void newtonbullet::TDynamicsWorld::KeepCentreInFront(btRigidBody& body, const btVector3& start,
                                                     btVector3& end) {
  if (staticTrees_.size() == 0 || (end - start).length2() <= SIMD_EPSILON) return;
  btVector3 normal;
  if (!FrontFaceCrossed(staticTrees_, body, start, end, normal)) return;
  const btVector3 kept = end + normal * normal.dot(start - end);
  // In a corner the motion kept along the first face may cross the next: then it stays put.
  btVector3 other;
  end = FrontFaceCrossed(staticTrees_, body, start, kept, other) ? start : kept;
  const btVector3 v = body.getLinearVelocity();
  body.setLinearVelocity(v - normal * std::min<btScalar>(0, v.dot(normal)));
}

void NewtonWorldDeleter::operator()(NewtonWorld* world) const {
  if (world) DropPairs(world, true);  // then each body leaves a world without pairs to search
  delete world;
}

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
  return {kShapeMargin,       kShapeMarginClamp,   kContactBreakingFactor,   kSubStepTolerance,
          kBodyLinearDamping, kBodyAngularDamping, kLinearSleepingThreshold, kAngularSleepingThreshold,
          pair.elasticity,    pair.staticFriction, pair.kineticFriction};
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
// one, at the velocities of now (at least 1). Swept bodies look after themselves.
int PiecesNeeded(const NewtonWorld* world, float timeLeft) {
  float most = 1;
  for (const auto& body : world->bodies) {
    if (!IsDynamic(body.get()) || body->swept || !body->rigid->isActive()) continue;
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
  DestroyMarkedBodies(world);
}

void NewtonWorldForEachBodyDo(NewtonWorld* world, const NewtonBodyIterator& callback) {
  for (size_t i = 0; i < world->bodies.size(); ++i) {
    if (!world->bodies[i]->destroyed) callback(world->bodies[i].get());
  }
}

void NewtonWorldUnfreezeBody(NewtonWorld*, NewtonBody* body) {
  if (body) WakeBody(body);
}
