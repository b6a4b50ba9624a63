// The bowling lane: the no-go penalty, the lane reset that counts knocked pins, and the player's
// move to the next start.
#include <string_view>

#include "GlobalUnits/Cam.h"
#include "level/EntityClasses.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/newtonimport.h"
#include "rules/Kez_Rules.h"

namespace {

constexpr int kPenaltyPoints = 3;
// cos 20°: a pin turned or tipped by more than 20 degrees is down. A standing pin never keeps its
// spawn rotation exactly: it settles on the lane with a turn of hundredths of a degree, and a
// glancing touch that leaves it standing can turn it by a few degrees.
constexpr float kStandingCosine = 0.9396926f;

}  // namespace

bool CheckCameraTriggers(TQuake3BSP& level, const TVector3& position) {
  const int volume = FindTriggerVolume(level, position);
  if (volume < 0) return false;
  if (level.Entities[volume].ClassName == entityclass::kBowlingNoGo) ApplyBowlingPenalty(level);
  return true;
}

void ApplyBowlingPenalty(TQuake3BSP& level) {
  PenaltyPending = true;
  ++BowlingPenalties;
  BowlingPoints -= kPenaltyPoints;
  ResetBowlingLane(level);
}

void ResetBowlingLane(TQuake3BSP& level) {
  for (const auto& object : level.Objects) {
    const bool pin = object->EntityClass == entityclass::kPin;
    if (!pin && object->EntityClass != entityclass::kBowlingBall) continue;
    if (object->Body) NewtonBodyGetMatrix(object->Body, object->Matrix.m);
    if (!PenaltyPending && pin && PinKnocked(object->Matrix)) ++BowlingPoints;
    PutObjectBack(*object);
  }
  PenaltyPending = false;

  // A level without player starts puts the player at the origin, looking along angle 0.
  TSpawnPoint start{};
  NextSpawnPoint(level, start);
  if (Camera) {
    Camera->ResetView(start.Angle);
    Camera->Position = start.Origin;
    Camera->Apply();
  }
  PlacePlayerBody(start.Origin);
}

bool PinKnocked(const TMatrix4& m) {
  // Elements 0 and 10 are the cosines of the turn of the pin's x and z axes: a tilt about z or x,
  // or a spin about the pin's own axis, lowers one of them.
  return m[0] < kStandingCosine || m[10] < kStandingCosine;
}
