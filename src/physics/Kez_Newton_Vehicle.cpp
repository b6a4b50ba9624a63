// The drivable car: chassis and tires on the vehicle joint, their callbacks and the key control.
#include "physics/Kez_Newton_Vehicle.h"

#include <algorithm>
#include <cmath>

#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/PickSpring.h"
#include "physics/glPrimitives.h"
#include "platform/Keyboard.h"

// Set by SpawnVehicle to the newest vehicle and cleared by ReleaseVehicles before the list is
// emptied, so it never points at a freed vehicle.
TNewtonVehicle* Vehicle = nullptr;

namespace {

const TVector3 kChassisSize{25, 10, 15};  // level units
constexpr float kChassisMass = 50;
// Principal moments of the solid box, mass·units².
constexpr float kChassisIxx = kChassisMass * (10 * 10 + 15 * 15) / 12.0f;
// Box moments use m(b² + c²)/12 with the two extents across the axis: Iyy = 50 · (625 + 225) / 12
// ≈ 3541.7.
constexpr float kChassisIyy = kChassisMass * (25 * 25 + 15 * 15) / 12.0f;
constexpr float kChassisIzz = kChassisMass * (25 * 25 + 10 * 10) / 12.0f;

constexpr float kTireMass = 5;
constexpr float kTireWidth = 4, kTireRadius = 5;  // level units
constexpr float kSuspensionShock = 1, kSuspensionSpring = 1;
constexpr float kSuspensionLength = 1.25f;  // level units of travel
// The tires spin about chassis z; AddTires places them at z = ±10, on the chassis sides.
const float kTirePin[3] = {0, 0, 1};        // spin axis, chassis space
const float kChassisUp[3] = {0, 1, 0};

constexpr float kSpinDrag = 0.1f;              // torque lost per radian/s of spin
constexpr float kSideSlipSpeed = 0.1f;         // maximum side slip, as a fraction of the rim speed
constexpr float kSideSlipCoefficient = 0.05f;  // side slip coefficient per unit/s of rim speed
constexpr float kBrakeTorqueLimit = -50;       // negative: the brake may lock the tire
// Steering closes a quarter of the gap each step: from 0 towards 0.5236 it goes to 0.1309, then
// 0.2291, and so on.
constexpr float kSteerRate = 0.25f;            // fraction of the remaining steering turned per step

constexpr float kSteerAngle = 0.5235988f;  // 30 degrees, in radians
constexpr float kThrottle = 250;
constexpr float kFullBrake = 1;
constexpr float kResetLift = 5;  // level units

// A matrix with no rotation, used for tire mounts and for the upright reset pose.
TMatrix4 IdentityAt(const TVector3& position) {
  TMatrix4 m;
  MatrixIdentity(m);
  SetTranslation(m, position);
  return m;
}

// The user data is the TNewtonTire the constructor registered as this; it can be null.
TNewtonTire* TireOf(const NewtonJoint* joint, int id) {
  return static_cast<TNewtonTire*>(NewtonVehicleGetTireUserData(joint, id));
}

}  // namespace

// ---- Tires ----

TNewtonTire::TNewtonTire(TNewtonVehicle& vehicle, const TMatrix4& localMatrix, float width, float radius) {
  // Registering this as user data means the tire must not move in memory, which the unique_ptr in
  // Tires guarantees.
  TireId = NewtonVehicleAddTire(vehicle.Joint, localMatrix.m, kTirePin, kTireMass, width, radius,
                                kSuspensionShock, kSuspensionSpring, kSuspensionLength, this, 0);
  if (PrimitiveManager) {
    Cylinder = PrimitiveManager->AddChamferCylinder(localMatrix, radius, width);
    // The drawn cylinder takes the joint's tire matrix only when the joint accepted the tire.
    if (TireId) NewtonVehicleGetTireMatrix(vehicle.Joint, TireId, Cylinder->Matrix.m);
  }
}

void TNewtonTire::Update(NewtonJoint* joint, int id) {
  const float omega = NewtonVehicleGetTireOmega(joint, id);
  // Spin drag opposes spin: with omega 10 and no drive torque, the tire gets -1.
  NewtonVehicleSetTireTorque(joint, id, Torque - kSpinDrag * omega);
  // Rim speed uses kTireRadius, not the radius passed to the constructor. For example, omega 10
  // gives 50 units/s, a side slip limit of 5 and a coefficient of 2.5.
  float speed = kTireRadius * omega;
  NewtonVehicleSetTireMaxSideSleepSpeed(joint, id, kSideSlipSpeed * speed);
  NewtonVehicleSetTireSideSleepCoeficient(joint, id, kSideSlipCoefficient * speed);
  // While braking, the side slip limit follows the tire's longitudinal speed instead, and that
  // speed is what Speed keeps.
  if (Brake > 0) {
    const float stop = NewtonVehicleTireCalculateMaxBrakeAcceleration(joint, id);
    NewtonVehicleTireSetBrakeAcceleration(joint, id, stop, kBrakeTorqueLimit);
    speed = NewtonVehicleGetTireLongitudinalSpeed(joint, id);
    NewtonVehicleSetTireMaxSideSleepSpeed(joint, id, kSideSlipSpeed * speed);
  }
  // A brake lasts one step, so DriveFromKeys must request it again every frame while space is
  // held.
  Brake = 0;
  Speed = speed;
  if (Cylinder) NewtonVehicleGetTireMatrix(joint, id, Cylinder->Matrix.m);
}

void TNewtonSteeringTire::Update(NewtonJoint* joint, int id) {
  const float angle = NewtonVehicleGetTireSteerAngle(joint, id);
  // Eases the steer angle towards TargetSteer at kSteerRate, then runs the shared drive and brake
  // step.
  NewtonVehicleSetTireSteerAngle(joint, id, angle + (TargetSteer - angle) * kSteerRate);
  TNewtonTire::Update(joint, id);
}

// ---- Vehicle ----

TNewtonVehicle::TNewtonVehicle(const TMatrix4& matrix) : Matrix(matrix) {
  if (PrimitiveManager) ChassisBox = PrimitiveManager->AddBox(kChassisSize, matrix);
  NewtonWorld* world = PhysicsWorld.get();
  // The body holds its own reference to the box, so the creator's reference is released right
  // after.
  NewtonCollision* box = NewtonCreateBox(world, kChassisSize.x, kChassisSize.y, kChassisSize.z, nullptr);
  Body = NewtonCreateBody(world, box);
  NewtonReleaseCollision(world, box);
  NewtonBodySetUserData(Body, this);
  NewtonBodySetMaterialGroupID(Body, VehicleMaterial);
  NewtonBodySetTransformCallback(Body, VehicleTransform);
  NewtonBodySetForceAndTorqueCallback(Body, VehicleForceAndTorque);
  NewtonBodySetMassMatrix(Body, kChassisMass, kChassisIxx, kChassisIyy, kChassisIzz);
  NewtonBodySetMatrix(Body, matrix.m);
  // The joint is created once the body has mass and pose; the tire callback is installed on it.
  Joint = NewtonConstraintCreateVehicle(world, kChassisUp, Body);
  NewtonVehicleSetTireCallback(Joint, VehicleTireUpdate);
}

TNewtonVehicle::~TNewtonVehicle() {
  // Destroying the chassis takes its joint along; the tires' user data dies with them.
  if (Body) NewtonDestroyBody(NewtonBodyGetWorld(Body), Body);
}

void TNewtonVehicle::AddTire(const TMatrix4& localMatrix, float width, float radius) {
  // Heap allocation keeps each tire's address fixed while the vector grows.
  Tires.push_back(std::make_unique<TNewtonTire>(*this, localMatrix, width, radius));
}

void TNewtonVehicle::AddSteeringTire(const TMatrix4& localMatrix, float width, float radius) {
  Tires.push_back(std::make_unique<TNewtonSteeringTire>(*this, localMatrix, width, radius));
}

void TNewtonVehicle::AddTires() {
  // The mounts sit at the chassis corners, at y = -5, the bottom face of the 10-unit-high box.
  AddTire(IdentityAt(MakeVector(10, -5, 10)), kTireWidth, kTireRadius);
  AddTire(IdentityAt(MakeVector(10, -5, -10)), kTireWidth, kTireRadius);
  AddSteeringTire(IdentityAt(MakeVector(-10, -5, -10)), kTireWidth, kTireRadius);
  AddSteeringTire(IdentityAt(MakeVector(-10, -5, 10)), kTireWidth, kTireRadius);
  // Balancing runs after all four tires exist, against the upward gravity vector.
  NewtonVehicleBalanceTires(Joint, -Gravity);
}

void TNewtonVehicle::DriveFromKeys() {
  using platform::GetAsyncKeyDown;
  // If both keys of a pair are held, the later call wins: right over left, and down over up.
  const bool left = GetAsyncKeyDown(platform::VK_LEFT), right = GetAsyncKeyDown(platform::VK_RIGHT);
  const bool up = GetAsyncKeyDown(platform::VK_UP), down = GetAsyncKeyDown(platform::VK_DOWN);
  if (left) SetSteering(kSteerAngle);
  if (right) SetSteering(-kSteerAngle);
  if (up) SetThrottle(kThrottle);
  if (down) SetThrottle(-kThrottle);
  if (GetAsyncKeyDown(platform::VK_SPACE)) SetBrakes(kFullBrake);
  if (GetAsyncKeyDown(platform::VK_RETURN)) ResetVehicle();
  // Releasing the keys recentres the steering and removes drive torque.
  if (!left && !right) SetSteering(0);
  if (!up && !down) SetThrottle(0);
}

void TNewtonVehicle::SetSteering(float angle) {
  for (const auto& tire : Tires) {
    if (auto* steering = dynamic_cast<TNewtonSteeringTire*>(tire.get())) steering->TargetSteer = angle;
  }
}

float ThrottleTorque(float speed) {
  // Engine revolutions per minute through a 1.5 gear and a 3.42 final drive.
  const float rpm = std::clamp(speed * 1.5f * 3.42f * 60 / 2, 1000.0f, 6000.0f);
  return rpm < 4000 ? rpm / 0.5f : rpm / 1.5f;
}

void TNewtonVehicle::SetThrottle(float x) {
  for (const auto& tire : Tires) {
    // Only steering tires are driven; the plain tires keep a Torque of 0.
    if (!dynamic_cast<TNewtonSteeringTire*>(tire.get())) continue;  // plain tires are never driven
    const float torque = ThrottleTorque(tire->Speed);
    // The size of x is ignored; each tire takes the curve's torque at its own last Speed.
    tire->Torque = x > 0 ? torque : x < 0 ? -torque : 0;
  }
}

void TNewtonVehicle::SetBrakes(float value) {
  // The joint's ids run in the order the tires were added.
  int id = NewtonVehicleGetFirstTireID(Joint);
  for (const auto& tire : Tires) {
    if (id == 0) break;
    // Airborne tires are left unbraked.
    if (!NewtonVehicleTireIsAirBorne(Joint, id)) tire->Brake = value;
    id = NewtonVehicleGetNextTireID(Joint, id);
  }
}

void TNewtonVehicle::ResetVehicle() {
  NewtonVehicleReset(Joint);
  const float zero[3] = {0, 0, 0};
  NewtonBodySetVelocity(Body, zero);
  NewtonBodySetOmega(Body, zero);
  NewtonBodySetTorque(Body, zero);
  TMatrix4 current;
  NewtonBodyGetMatrix(Body, current.m);
  // The position is kept and lifted by kResetLift, while the rotation is dropped.
  const TMatrix4 upright = IdentityAt(MakeVector(current[12], current[13] + kResetLift, current[14]));
  NewtonBodySetMatrix(Body, upright.m);
  // Clears the drive torque that Update would otherwise keep applying.
  SetThrottle(0);
}

TMatrix4 TNewtonVehicle::GetVehicleMatrix() {
  NewtonBodyGetMatrix(Body, Matrix.m);
  return Matrix;
}

// ---- Spawning and callbacks ----

void SpawnVehicle() {
  if (!PhysicsWorld) return;
  Vehicles.items.push_back(std::make_unique<TNewtonVehicle>(IdentityAt(Level.VehicleSpawn)));
  Vehicle = Vehicles.items.back().get();
  Vehicle->AddTires();
  // Auto-freeze is turned off so the chassis never sleeps and the tire callbacks keep running.
  NewtonBodySetAutoFreeze(Vehicle->Body, 0);
}

void ReleaseVehicles() {
  // HasVehicle is cleared only when a vehicle existed.
  if (!Vehicles.items.empty()) Level.HasVehicle = false;
  Vehicle = nullptr;
  Vehicles.items.clear();
}

void VehicleForceAndTorque(NewtonBody* body) {
  float mass, ixx, iyy, izz;
  NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
  // Gravity acts along y, scaled by mass. The force is set rather than added, and ApplyPickForce
  // then adds its pull on top.
  const float force[3] = {0, Gravity * mass, 0};
  NewtonBodySetForce(body, force);
  ApplyPickForce(body);
}

void VehicleTransform(NewtonBody* body, const float* matrix) {
  auto* vehicle = static_cast<TNewtonVehicle*>(NewtonBodyGetUserData(body));
  if (!vehicle) return;
  // Copies the chassis matrix into the drawn box, then each tire's matrix into its cylinder.
  if (vehicle->ChassisBox) std::copy(matrix, matrix + 16, vehicle->ChassisBox->Matrix.m);
  for (int id = NewtonVehicleGetFirstTireID(vehicle->Joint); id;
       id = NewtonVehicleGetNextTireID(vehicle->Joint, id)) {
    TNewtonTire* tire = TireOf(vehicle->Joint, id);
    if (tire && tire->Cylinder) NewtonVehicleGetTireMatrix(vehicle->Joint, id, tire->Cylinder->Matrix.m);
  }
}

void VehicleTireUpdate(NewtonJoint* joint) {
  for (int id = NewtonVehicleGetFirstTireID(joint); id; id = NewtonVehicleGetNextTireID(joint, id)) {
    // Update is virtual, so steering tires turn first and then take the plain tire's step.
    if (TNewtonTire* tire = TireOf(joint, id)) tire->Update(joint, id);
  }
}
