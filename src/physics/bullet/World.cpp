// The world and its step: creation, the sub-steps of an update cut into pieces for fast bodies,
// the force callbacks and joints before each sub-step, and freezing bodies that leave the world.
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
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    const auto* body = static_cast<const NewtonBody*>(m_nonStaticRigidBodies[i]->getUserPointer());
    if (!body || !body->swept) unswept_.push_back(m_nonStaticRigidBodies[i]);
  }
  if (unswept_.size() > 0) createPredictiveContactsInternal(&unswept_[0], unswept_.size(), timeStep);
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
