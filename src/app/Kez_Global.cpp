// Global engine state with its start-up values.
#include "app/Kez_Global.h"

// Holds the engine's shared globals with their start-up values. ResetGlobals writes those same
// values back, but leaves BaseDir and GameDir as they are.
int ViewWidth = 0, ViewHeight = 0;
float FieldOfView = 45;
float FarPlane = 4000;
float WorldSize = 4000;

bool View3DEnabled = true;
bool GLReady = false;
bool InVehicle = false;
bool ShowNewtonCollision = false;
bool Paused = false;
bool LevelLoaded = false;

// Indexed by virtual-key code; nonzero means the key is held.
std::array<std::uint8_t, 256> KeyState{};

// A crouch shrinks y from 45 to 16, so standing up again lifts the camera by 29.
const TVector4 StandSize{8, 45, 8, 22.5f};
const TVector4 CrouchSize{8, 16, 8, 8};
TVector4 PlayerSize = StandSize;
bool PlayerContact = false;
// The last frame's player velocity; AdvanceScene sets it on the body only when a new step differs.
TVector3 LastCameraStep{};

std::uint32_t LogoTexture = 0;
TVector3 ClearColor{40 / 255.0f, 111 / 255.0f, 162 / 255.0f};
TVector3 TextColor{1, 1, 1};
float FrameRate = 0;
std::int64_t CounterFrequency = 0;
std::int64_t LastCounter = 0;
std::uint32_t FontListBase = 0;
// MouseMode: 0 none, 1 left-button look drag, 2 right-button grab.
int MouseX = 0, MouseY = 0, MouseMode = 0;

std::string BaseDir;
std::string GameDir;

void ResetGlobals() {
  ViewWidth = ViewHeight = 0;
  FieldOfView = 45;
  FarPlane = 4000;
  WorldSize = 4000;
  View3DEnabled = true;
  GLReady = false;
  InVehicle = false;
  ShowNewtonCollision = false;
  Paused = false;
  LevelLoaded = false;
  KeyState.fill(0);
  PlayerSize = StandSize;
  PlayerContact = false;
  LastCameraStep = {};
  LogoTexture = 0;
  ClearColor = {40 / 255.0f, 111 / 255.0f, 162 / 255.0f};
  TextColor = {1, 1, 1};
  FrameRate = 0;
  CounterFrequency = LastCounter = 0;
  FontListBase = 0;
  MouseX = MouseY = MouseMode = 0;
}
