// What the physics layer asks of the games above it: the spawner notes which games a level has,
// and the objects' force callback applies the goal and the water inside the physics step. The
// start-up module fills the table (app/Kez_Startup.cpp); an empty entry is skipped.
#pragma once

#include "GlobalUnits/math3d.h"

struct TQuake3BSP;
struct TNewtonObject;
struct NewtonBody;

struct TPhysicsImports {
  // The spawner registered a goal volume / spawned a bowling pin.
  void (*FootballFound)() = nullptr;
  void (*BowlingFound)() = nullptr;
  // A football's position inside the step: true when it scored (and was put back).
  bool (*GoalRule)(const TQuake3BSP& level, TNewtonObject& ball, const TVector3& position) = nullptr;
  // A body's position inside the step: true when water carried it (instead of gravity).
  bool (*WaterForce)(const TQuake3BSP& level, NewtonBody* body, const TVector3& position) = nullptr;
};

extern TPhysicsImports PhysicsImports;
