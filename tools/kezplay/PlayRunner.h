// The headless runner: the engine's own start-up and frame on an off-screen GL context, a fixed
// frame time, scripted inputs, and the final state of the play as JSON.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "GlobalUnits/math3d.h"
#include "PlayScript.h"
#include "level/LevelLook.h"

namespace kezplay {

struct RunOptions {
  std::string levelFile = "maps/Playground.bsp";  // relative names resolve against the working directory
  std::string contentDir;                         // content folder; empty: the executable's folder
  double seconds = 5;                             // length of the run, seconds of play time
  double frameRate = 60;                          // frames per second; each frame lasts 1 / frameRate
  int width = 320, height = 240;                  // off-screen view, pixels
  std::string pngFile;                            // the last frame is written here when not empty
  TLevelLook look;                                // the look switches at the start
  bool culling = false;                           // visibility culling of the world's faces
  // Called after every frame with its index, while the engine's state is that frame's outcome.
  std::function<void(int frame)> afterFrame;
  // Called once the final state is collected, while the engine and its GL context are still up.
  std::function<void()> atEnd;
};

struct ObjectState {
  // "newton_football", "newton_bowlingball", "newton_pin", "newton_object"; thrown bodies
  // "thrown_football", "thrown_bowlingball", "thrown_pin", "thrown_crate"
  std::string entityClass;
  TVector3 position;     // level units
  TVector3 up{0, 1, 0};  // the body's own up axis in the world: (0, 1, 0) while it stands as spawned
};

// The state of the engine after the run.
struct PlayState {
  std::string levelFile;
  int frames = 0;
  double seconds = 0;
  TVector3 playerPosition;   // centre of the player body, level units
  TVector3 cameraPosition;   // level units
  float yaw = 0, pitch = 0;  // camera, degrees
  bool playerContact = false;
  bool inVehicle = false;
  bool hasVehicle = false;
  TVector3 vehiclePosition;     // level units, when hasVehicle
  TVector3 vehicleUp{0, 1, 0};  // the chassis's up axis in the world, when hasVehicle
  std::vector<ObjectState> objects;
  bool footballActive = false;
  int team1Goals = 0, team2Goals = 0;
  bool bowlingActive = false;
  int bowlingPoints = 0, bowlingPenalties = 0;
  bool frozen = false;  // the sandbox's simulation clock and bodies
  float timeScale = 1;
  bool steady = false;
  int thrown = 0;  // thrown bodies; they are listed in objects after the level's own
  bool grabbing = false;
  std::string caption;  // the window caption after the last frame
};

// Starts the engine on the level, runs frames of 1 / frameRate seconds for the given seconds while
// the commands act at their times, and fills *state. False with *error when the options are out of
// range, GL cannot be used or the level does not load. Leaves no engine state behind, so runs can
// follow each other in one process.
bool RunPlay(const RunOptions& options, const std::vector<PlayCommand>& commands, PlayState* state,
             std::string* error);

// The state as one JSON object (see the README's runner section for its fields).
std::string ToJson(const PlayState& state);

}  // namespace kezplay
