// Walking and riding camera: movement integration and the view transform.
#include "GlobalUnits/Cam.h"

#include <GL/gl.h>

#include <cmath>

#include "GlobalUnits/Kez_Global.h"

std::unique_ptr<TCamera> Camera;

void TCamera::ResetView(float startAngleDegrees) {
  Pitch = 0;
  Yaw = 90 - startAngleDegrees;
}

void TCamera::Apply() const {
  if (VehicleMode) {
    glLoadIdentity();
    glTranslatef(VehicleOffset.x, VehicleOffset.y, VehicleOffset.z);
    glRotatef(VehicleAngleA, 0, 1, 0);
    glRotatef(VehicleAngleB, 0, 1, 0);
    glMultMatrixf(VehicleView.m);
    return;
  }
  glRotatef(Pitch, 1, 0, 0);
  glRotatef(Yaw, 0, 1, 0);
  glTranslatef(-Position.x, -Position.y - PlayerSize.w, -Position.z);
}

TVector3 TCamera::EyePosition() const { return {Position.x, Position.y + PlayerSize.y / 2, Position.z}; }

TVector3 TCamera::UpdateMovement(float dt) {
  const float ix = (MoveRight ? 1.0f : 0.0f) - (MoveLeft ? 1.0f : 0.0f);
  const float iz = (MoveBackward ? 1.0f : 0.0f) - (MoveForward ? 1.0f : 0.0f);

  // Strafing runs along (cos r, 0, sin r), forward along (sin r, 0, -cos r); pitch plays no part.
  const float r = DegreesToRadians(Yaw);
  TVector3 d{};
  if (ix != 0) {
    d.x += std::cos(r) * ix;
    d.z += std::sin(r) * ix;
  }
  if (iz != 0) {
    d.x -= std::sin(r) * iz;
    d.z += std::cos(r) * iz;
  }

  if (Pitch < -90) Pitch = -90;
  if (Pitch > 90) Pitch = 90;

  // d is not normalised: forward plus strafe accelerates by sqrt 2.
  if (MoveLeft || MoveRight || MoveForward || MoveBackward) {
    Velocity.x += d.x * dt * Acceleration;
    Velocity.z += d.z * dt * Acceleration;
  }

  TVector3 direction = Velocity;
  const float speed = NormalizeInPlace(direction);  // before friction
  TVector3 friction;
  Scale(direction, dt * Deceleration, friction);
  Subtract(Velocity, friction, Velocity);

  // Friction stops the motion; it never reverses it.
  auto stopAtZero = [](float u, float& v) {
    if ((u > 0 && v < 0) || (u < 0 && v > 0)) v = 0;
  };
  stopAtZero(direction.x, Velocity.x);
  stopAtZero(direction.y, Velocity.y);
  stopAtZero(direction.z, Velocity.z);

  // The limit is tested on the pre-friction speed, so a held key settles a little below MaxSpeed.
  if (speed > MaxSpeed) Scale(Velocity, static_cast<float>(MaxSpeed / speed), Velocity);

  TVector3 displacement;
  Scale(Velocity, dt, displacement);
  displacement.y = 0;

  MoveLeft = MoveRight = MoveForward = MoveBackward = false;
  return displacement;
}
