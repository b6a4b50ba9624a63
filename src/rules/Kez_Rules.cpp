// Scores and flags of the games, the volume tests, the water forces and the caption's score text.
#include "rules/Kez_Rules.h"

#include <vector>

#include "level/Q3BSP.h"
#include "physics/newtonimport.h"

std::int32_t Team1Goals = 0;
std::int32_t Team2Goals = 0;
bool FootballActive = false;
std::int32_t BowlingPoints = 0;
std::int32_t BowlingPenalties = 0;
bool BowlingActive = false;
bool PenaltyPending = false;

namespace {

// The water: light, thick, with a weak pull, so bodies bob up to the surface and settle there.
constexpr float kWaterDensity = 0.1f;
constexpr float kWaterLinearViscosity = 0.9f;
constexpr float kWaterAngularViscosity = 0.9f;
constexpr float kWaterGravity[3] = {0, -0.17f, 0};
constexpr float kWaterSurfaceY = 25;  // level units, for every water volume

// The entity of the first volume of `list` that contains p, or null. Indices that name no entity
// are skipped.
const TBSPEntity* FirstVolume(const TQuake3BSP& level, const std::vector<int>& list, const TVector3& p) {
  for (int index : list) {
    if (index < 0 || index >= static_cast<int>(level.Entities.size())) continue;
    const TBSPEntity& volume = level.Entities[index];
    if (PointInVolume(volume, p)) return &volume;
  }
  return nullptr;
}

}  // namespace

void ResetRules() {
  Team1Goals = 0;
  Team2Goals = 0;
  FootballActive = false;
  BowlingPoints = 0;
  BowlingPenalties = 0;
  BowlingActive = false;
  PenaltyPending = false;
}

std::string ScoreCaption() {
  std::string text;
  if (FootballActive)
    text += " Team1: " + std::to_string(Team1Goals) + " Team2: " + std::to_string(Team2Goals);
  if (BowlingActive)
    text += " Points: " + std::to_string(BowlingPoints) + " Penaltys: " + std::to_string(BowlingPenalties);
  return text;
}

bool PointInVolume(const TBSPEntity& volume, const TVector3& p) {
  const TVector3& lo = volume.BoxMin;
  const TVector3& hi = volume.BoxMax;
  return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y && lo.z <= p.z && p.z <= hi.z;
}

bool PointInWater(const TQuake3BSP& level, const TVector3& p) {
  return FirstVolume(level, level.WaterVolumes, p) != nullptr;
}

bool PointInGoal(const TQuake3BSP& level, const TVector3& p, std::int32_t* team) {
  const TBSPEntity* goal = FirstVolume(level, level.GoalVolumes, p);
  if (!goal) return false;
  if (team) *team = goal->Team;
  return true;
}

int FindTriggerVolume(const TQuake3BSP& level, const TVector3& p) {
  const TBSPEntity* volume = FirstVolume(level, level.TriggerVolumes, p);
  return volume ? static_cast<int>(volume - level.Entities.data()) : -1;
}

int WaterPlane(void*, const float*, float* globalSpacePlane) {
  globalSpacePlane[0] = 0;
  globalSpacePlane[1] = 1;
  globalSpacePlane[2] = 0;
  globalSpacePlane[3] = -kWaterSurfaceY;
  return 1;
}

bool ApplyWaterForce(const TQuake3BSP& level, NewtonBody* body, const TVector3& position) {
  if (!PointInWater(level, position)) return false;
  NewtonBodyAddBuoyancyForce(body, kWaterDensity, kWaterLinearViscosity, kWaterAngularViscosity,
                             kWaterGravity, WaterPlane, nullptr);
  return true;
}

bool PinKnocked(const TMatrix4& m) {
  // A standing pin keeps its spawn rotation exactly: any turn or tilt changes element 0 or 10.
  return m[0] != 1.0f || m[10] != 1.0f;
}
