// The player's view: a walking camera with pitch, yaw and damped movement, or a chase view that
// rides behind the vehicle.
#pragma once

#include <memory>

#include "GlobalUnits/glMatrixHelper.h"
#include "GlobalUnits/math3d.h"

class TCamera {
 public:
  // Level start: level pitch, and yaw 90 - startAngle (degrees), so angle 0 looks along +x.
  void ResetView(float startAngleDegrees);
  // Multiplies the view onto the current modelview matrix; the caller has loaded the identity.
  void Apply() const;
  // Advances the walking velocity by dt seconds from the movement flags, then clears them.
  // Returns this frame's displacement in level units, y always 0.
  TVector3 UpdateMovement(float dt);
  // Eye point in level units: Position raised by half the player's height.
  TVector3 EyePosition() const;

  TVector3 Position{0, 0, 10};  // player body centre, level units
  float Pitch = 0;              // degrees about x; positive looks down
  float Yaw = 90;               // degrees about y; the view looks along (sin Yaw, 0, -cos Yaw)
  bool VehicleMode = false;     // riding view in use
  TMatrix4 VehicleView;         // inverse of the vehicle body's matrix, all 0 until riding
  float VehicleAngleA = 0;      // degrees about y, first riding rotation
  float VehicleAngleB = 0;      // degrees about y, second riding rotation
  TVector3 VehicleOffset{};     // riding translation, level units
  float Acceleration = 2000;    // level units / s^2 while a movement key is held
  float Deceleration = 1000;    // level units / s^2 of friction against the motion
  float MaxSpeed = 100;         // level units / s
  TVector3 Velocity{};          // level units / s, y always 0
  bool MoveLeft = false, MoveRight = false, MoveForward = false, MoveBackward = false;
};

// Lives from start-up to the end of the process.
extern std::unique_ptr<TCamera> Camera;
