// Football: goals scored inside the physics step, and the boundary rules that throw a ball back.
#include <string_view>

#include "level/EntityClasses.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/newtonimport.h"
#include "rules/Kez_Rules.h"

namespace {

constexpr float kThrowInHeight = 50;      // level units: an out ball comes back from this height
constexpr float kThrowInUpSpeed = 20;     // level units / s
constexpr float kCornerKickSpeed = 100;   // level units / s, towards the corner spot's target
constexpr float kCornerKickUpSpeed = 30;  // level units / s
constexpr float kCornerKickSpin = -10;    // radians / s about z

const TBSPEntity* EntityAt(const TQuake3BSP& level, int index) {
  if (index < 0 || index >= static_cast<int>(level.Entities.size())) return nullptr;
  return &level.Entities[index];
}

// Out of bounds: the ball goes back the way it came, upwards, from height 50.
void ThrowBack(TNewtonObject& ball) {
  float v[3], omega[3], torque[3];
  NewtonBodyGetVelocity(ball.Body, v);
  NewtonBodyGetOmega(ball.Body, omega);
  NewtonBodyGetTorque(ball.Body, torque);
  const float back[3] = {-v[0], kThrowInUpSpeed, -v[2]};
  const float spinBack[3] = {-omega[0], -omega[1], -omega[2]};
  const float torqueBack[3] = {-torque[0], -torque[1], -torque[2]};
  NewtonBodySetVelocity(ball.Body, back);
  NewtonBodySetOmega(ball.Body, spinBack);
  NewtonBodySetTorque(ball.Body, torqueBack);
  ball.Matrix[13] = kThrowInHeight;
  NewtonBodySetMatrix(ball.Body, ball.Matrix.m);
}

// Corner: the ball is put on the corner spot and kicked towards the spot's own target, if any.
void CornerKick(const TQuake3BSP& level, TNewtonObject& ball, const TBSPEntity& spot) {
  TVector3 velocity{};
  if (const TBSPEntity* aim = EntityAt(level, spot.TargetIndex)) {
    Subtract(aim->Origin, spot.Origin, velocity);
    if (NormalizeInPlace(velocity) > 0) Scale(velocity, kCornerKickSpeed, velocity);  // coinciding spots: 0
  }
  velocity.y = kCornerKickUpSpeed;
  MatrixIdentity(ball.Matrix);
  SetTranslation(ball.Matrix, spot.Origin);
  const float v[3] = {velocity.x, velocity.y, velocity.z};
  const float omega[3] = {0, 0, kCornerKickSpin};
  const float zero[3] = {0, 0, 0};
  NewtonBodySetVelocity(ball.Body, v);
  NewtonBodySetOmega(ball.Body, omega);
  NewtonBodySetTorque(ball.Body, zero);
  NewtonBodySetMatrix(ball.Body, ball.Matrix.m);
}

}  // namespace

bool ApplyGoalRule(const TQuake3BSP& level, TNewtonObject& ball, const TVector3& position) {
  std::int32_t team = 0;
  if (!PointInGoal(level, position, &team)) return false;
  PutObjectBack(ball);
  if (team == 1)
    ++Team1Goals;
  else
    ++Team2Goals;
  return true;
}

bool ApplyObjectRules(TQuake3BSP& level, TNewtonObject& object) {
  if (!object.Body) return false;
  NewtonBodyGetMatrix(object.Body, object.Matrix.m);
  const TVector3 p{object.Matrix[12], object.Matrix[13], object.Matrix[14]};
  const TBSPEntity* volume = EntityAt(level, FindTriggerVolume(level, p));
  if (!volume) return false;
  if (object.EntityClass != entityclass::kFootball) return true;
  if (volume->ClassName == entityclass::kOutOfBounds) {
    ThrowBack(object);
  } else if (volume->ClassName == entityclass::kOutOfBoundsCorner) {
    if (const TBSPEntity* spot = EntityAt(level, volume->TargetIndex)) CornerKick(level, object, *spot);
  }
  return true;
}
