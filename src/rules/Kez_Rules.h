// The playground's games: water, football goals and boundaries, the bowling lane, and their scores.
#pragma once

#include <cstdint>
#include <string>

#include "GlobalUnits/glMatrixHelper.h"
#include "GlobalUnits/math3d.h"

struct TQuake3BSP;
struct TBSPEntity;
struct TNewtonObject;
struct NewtonBody;

// ---- Scores and flags: reset by ResetRules at every level load, set by the spawner ----
extern std::int32_t Team1Goals;        // goals into volumes with "team" 1
extern std::int32_t Team2Goals;        // goals into every other goal volume
extern bool FootballActive;            // the level has a "func_goal" volume
extern std::int32_t BowlingPoints;     // knocked pins minus penalties; can go below 0
extern std::int32_t BowlingPenalties;  // no-go penalties taken
extern bool BowlingActive;             // the level has a "newton_pin"
extern bool PenaltyPending;            // a penalty's lane reset is running: knocked pins score nothing

// Every score and flag above back to 0 / false.
void ResetRules();

// The caption's score text: " Team1: a Team2: b" while football is active, then
// " Points: p Penaltys: n" while bowling is active; empty when neither is.
std::string ScoreCaption();

// ---- Volumes (entity boxes in level units, every bound inclusive) ----

// True when p lies inside the entity's box, faces included.
bool PointInVolume(const TBSPEntity& volume, const TVector3& p);
// True when p is inside a water volume.
bool PointInWater(const TQuake3BSP& level, const TVector3& p);
// True when p is inside a goal volume; *team is then the first such volume's "team" (0 when absent).
bool PointInGoal(const TQuake3BSP& level, const TVector3& p, std::int32_t* team);
// Entity index of the first trigger volume (in list order) containing p; -1 when none.
int FindTriggerVolume(const TQuake3BSP& level, const TVector3& p);

// Buoyancy plane source: always the surface y = 25 (world), fluid below it. Answers 1.
int WaterPlane(void* context, const float* globalSpaceMatrix, float* globalSpacePlane);

// ---- Rules inside the physics step (the objects' force callback) ----

// Football goal: when position lies in a goal volume the ball is put back at its spawn and the
// volume's team scores (Team1 for "team" 1, Team2 for anything else). True when it scored.
bool ApplyGoalRule(const TQuake3BSP& level, TNewtonObject& ball, const TVector3& position);
// Water: when position lies in a water volume the body gets buoyancy (instead of gravity) and the
// answer is true; otherwise nothing is applied.
bool ApplyWaterForce(const TQuake3BSP& level, NewtonBody* body, const TVector3& position);

// ---- Rules of the frame, before the physics step ----

// The camera's no-go rule: a "bowling_nogo" volume first containing position costs a penalty.
// True when position is inside any trigger volume.
bool CheckCameraTriggers(TQuake3BSP& level, const TVector3& position);
// The boundary rules of one object: a football out of bounds is thrown back from height 50, a
// football beyond a corner line is kicked off the corner spot. True when inside a trigger volume.
bool ApplyObjectRules(TQuake3BSP& level, TNewtonObject& object);
// 3 points off, one more penalty, then the lane reset (which then scores no pins).
void ApplyBowlingPenalty(TQuake3BSP& level);
// Scores the knocked pins (unless a penalty is pending), puts every pin and bowling ball back and
// moves the player to the next player start.
void ResetBowlingLane(TQuake3BSP& level);
// True when a pin with world matrix m no longer stands as it was spawned (turned or tipped).
bool PinKnocked(const TMatrix4& m);
