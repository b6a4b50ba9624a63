// The drivable car: a chassis body on the vehicle joint with two plain and two steering (driven)
// tires, its callbacks, the arrow-key control and the matrix the riding camera follows.
#pragma once

#include <memory>
#include <vector>

#include "GlobalUnits/glMatrixHelper.h"
#include "GlobalUnits/math3d.h"
#include "physics/newtonimport.h"

class TNewtonBox;
class TNewtonChamferCylinder;
class TNewtonVehicle;

class TNewtonTire {
 public:
  // Adds the tire to the vehicle's joint at localMatrix (chassis space), width and radius in level
  // units, and its drawn cylinder to the primitives.
  TNewtonTire(TNewtonVehicle& vehicle, const TMatrix4& localMatrix, float width, float radius);
  virtual ~TNewtonTire() = default;
  TNewtonTire(const TNewtonTire&) = delete;
  TNewtonTire& operator=(const TNewtonTire&) = delete;
  // One physics sub-step of the tire: drive torque with spin drag, side slip, a pending brake, and
  // the drawn matrix. Called from the joint's tire callback.
  virtual void Update(NewtonJoint* joint, int id);

  int TireId = 0;    // the joint's id for this tire; 0 if the joint refused it
  float Torque = 0;  // drive torque wanted for the next steps, mass·units²/s²
  float Brake = 0;   // brake request for the next step; every Update clears it
  float Speed = 0;   // rim speed (units/s) left by the last Update, read by SetThrottle
  TNewtonChamferCylinder* Cylinder = nullptr;  // drawn tire, owned by the primitive manager
};

class TNewtonSteeringTire final : public TNewtonTire {
 public:
  using TNewtonTire::TNewtonTire;
  // Turns a quarter of the remaining way towards TargetSteer, then the plain tire's step.
  void Update(NewtonJoint* joint, int id) override;

  float TargetSteer = 0;  // radians; positive steers left
};

class TNewtonVehicle {
 public:
  // The chassis (box 25 × 10 × 15, mass 50) at matrix in the current physics world, on a new
  // vehicle joint, with its drawn box. No tires yet.
  explicit TNewtonVehicle(const TMatrix4& matrix);
  // Takes the chassis and its joint out of the world; the world must still exist.
  ~TNewtonVehicle();
  TNewtonVehicle(const TNewtonVehicle&) = delete;
  TNewtonVehicle& operator=(const TNewtonVehicle&) = delete;

  // The four tires (two plain at x = +10, two steering at x = -10), then balances them.
  void AddTires();
  void AddTire(const TMatrix4& localMatrix, float width, float radius);
  void AddSteeringTire(const TMatrix4& localMatrix, float width, float radius);
  // Arrow keys steer and drive, space brakes, return resets; read from the asynchronous key state.
  void DriveFromKeys();
  // Steering angle (radians, positive left) the steering tires turn towards.
  void SetSteering(float angle);
  // Drive torque from the engine curve at the steering tires' speed; only the sign of x counts.
  void SetThrottle(float x);
  // Brakes the tires that touch the ground in the next step.
  void SetBrakes(float value);
  // Upright and at rest, 5 units above where the chassis is.
  void ResetVehicle();
  // The chassis matrix, also kept in Matrix.
  TMatrix4 GetVehicleMatrix();

  std::vector<std::unique_ptr<TNewtonTire>> Tires;  // in the order added
  NewtonJoint* Joint = nullptr;                     // the vehicle joint (owned by the world)
  NewtonBody* Body = nullptr;                       // the chassis (owned by the world)
  TNewtonBox* ChassisBox = nullptr;                 // drawn chassis, owned by the primitive manager
  TMatrix4 Matrix;                                  // chassis matrix as last read by GetVehicleMatrix
};

// Drive torque (mass·units²/s²) the engine gives at a tire rim speed (units/s), before the sign.
float ThrottleTorque(float speed);

// The vehicle spawned last in the current world, or null. Earlier ones stay in the world undriven.
extern TNewtonVehicle* Vehicle;

// Every vehicle of the current world, in spawn order; Vehicle is the last. It lives beside
// PhysicsWorld in one record (Kez_Newton.cpp) that destroys it first, also at process exit.
struct TVehicleList {
  std::vector<std::unique_ptr<TNewtonVehicle>> items;
};
extern TVehicleList& Vehicles;

// A vehicle at the level's VehicleSpawn, upright, with its tires; it becomes Vehicle.
void SpawnVehicle();
// Frees every vehicle of the world (before the world goes) and clears the level's HasVehicle.
void ReleaseVehicles();

// Callbacks the vehicle installs.
void VehicleForceAndTorque(NewtonBody* body);
void VehicleTransform(NewtonBody* body, const float* matrix);
void VehicleTireUpdate(NewtonJoint* joint);
