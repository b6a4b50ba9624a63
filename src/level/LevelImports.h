// What the level asks of the layers above it. The level sits below physics, rules and the view, yet
// installing a level spawns its bodies, clears the games' scores and moves the far plane; it calls
// those through this table, which the start-up module fills (app/Kez_Startup.cpp). An empty entry
// is skipped, so a lower layer never needs to include a higher one.
#pragma once

struct TQuake3BSP;

struct TLevelImports {
  // The record is being cleared: the scores and game flags of the old level go with it.
  void (*ResetScores)() = nullptr;
  // The record is being cleared: the bodies its objects (and, for Level, its car) have in the
  // live world go, and no object keeps a pointer to one.
  void (*ReleaseObjectBodies)(TQuake3BSP& level) = nullptr;
  // A new level is in place: its bodies, vehicle and rule volumes; resolves the targets last.
  void (*SpawnEntities)(TQuake3BSP& level) = nullptr;
  // FarPlane changed while GL is ready: the projection takes it from the next frame.
  void (*ReapplyProjection)() = nullptr;
};

extern TLevelImports LevelImports;
