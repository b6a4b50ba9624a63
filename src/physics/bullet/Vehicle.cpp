// The vehicle joint: Bullet's raycast vehicle carries the chassis; this joint keeps each tire's own
// frame, spin and per-step requests and turns them into the vehicle's engine force, brake and grip
// every sub-step.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "physics/bullet/Records.h"

using namespace newtonbullet;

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
  TTireRay(const btVector3& from, const btVector3& to, const NewtonBody* car)
      : ClosestRayResultCallback(from, to), chassis(car) {}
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
  explicit TTireRaycaster(NewtonBody* car) : chassis(car) {}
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
