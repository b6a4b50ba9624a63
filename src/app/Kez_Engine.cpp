// One frame's scene update in its fixed order, and the user's keys, mouse look and menu switches.
#include "app/Kez_Engine.h"

#include <GL/gl.h>

#include <algorithm>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "GlobalUnits/glMatrixHelper.h"
#include "app/SandboxControls.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Vehicle.h"
#include "physics/LevelCollision.h"
#include "physics/SimulationClock.h"
#include "platform/Keyboard.h"
#include "rules/Kez_Rules.h"
#include "rules/Kez_Sandbox.h"

namespace {

// Virtual-key codes of the letter keys are their upper-case characters.
constexpr int kKeyPause = 'P';
constexpr int kKeyForward = 'W';
constexpr int kKeyBackward = 'S';
constexpr int kKeyLeft = 'A';
constexpr int kKeyRight = 'D';
constexpr int kKeyCrouch = 'X';
constexpr int kKeyRun = platform::VK_SHIFT;
constexpr int kKeyJump = 'Z';
constexpr int kKeyResetLane = 'R';

constexpr float kWalkSpeed = 100;      // level units / s
constexpr float kRunSpeed = 200;       // level units / s
constexpr float kCrouchSpeed = 40;     // level units / s
constexpr float kStepToVelocity = 50;  // the body's velocity is 50 x this frame's displacement

bool Held(int key) { return KeyState[key] != 0; }

// True when the loaded level has a vehicle to ride.
bool LevelHasVehicle() { return Level.HasVehicle && Vehicle; }

bool Differs(const TVector3& a, const TVector3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

}  // namespace

void UpdateScene() {
  AdvanceScene();
  DrawScene();
}

void AdvanceScene() {
  if (!HiResTimer || !Camera) return;  // start-up has not created them

  HiResTimer->Tick();
  const float dt = static_cast<float>(HiResTimer->FrameTime);

  ProcessInput();
  // Frozen physics moves no body and runs no rule, unless a single step is waiting.
  const bool advancing = SimulationAdvances();

  glLoadIdentity();
  Camera->Apply();

  if (InVehicle && !LevelHasVehicle()) {
    InVehicle = false;
    Camera->VehicleMode = false;
  }

  if (InVehicle) {
    Camera->VehicleMode = true;
    Vehicle->DriveFromKeys();
    Camera->VehicleView = Vehicle->GetVehicleMatrix();
    InvertMatrix(Camera->VehicleView);
  } else if (!advancing) {
    // Frozen: the view walks on its own while the player body waits where it stands.
    const TVector3 displacement = Camera->UpdateMovement(dt);
    Add(Camera->Position, displacement, Camera->Position);
  } else {
    const TVector3 previous = LastCameraStep;
    TVector3 displacement, step;
    if (SteadySpeed) {
      // The camera moves in 60 fps ticks and the body takes the last tick's velocity, as at 60 fps.
      TVector3 tick;
      displacement = SteadyCameraMovement(dt, &tick);
      Scale(tick, kStepToVelocity, step);
    } else {
      displacement = Camera->UpdateMovement(dt);
      Scale(displacement, kStepToVelocity, step);
    }
    LastCameraStep = step;
    if (Differs(step, previous)) {
      SetPlayerVelocity(step);
    } else if (Differs(step, TVector3{})) {
      // A held walk settles on one exact step: without this the body would coast on whatever the
      // contacts left of its speed. The vertical speed stays the physics' own (falls, jumps).
      SetPlayerWalkVelocity(step);
    }
    if (PhysicsReady) {
      Camera->Position = GetPlayerPosition();
    } else {
      Add(Camera->Position, displacement, Camera->Position);  // no physics world: walk freely
    }
  }

  if (advancing) {
    CheckCameraTriggers(Level, Camera->Position);
    for (const auto& object : Level.Objects) ApplyObjectRules(Level, *object);
  }
  UpdateGrab();

  glLoadIdentity();
  Camera->Apply();
  if (advancing) AlignPlayerBody();
  AdvancePhysics();
}

void DrawScene() {
  if (!HiResTimer || !Camera) return;
  // The modelview still holds the camera applied before the physics update.
  DrawPhysicsShapes();

  glLoadIdentity();
  Camera->Apply();
  glColor3f(1, 1, 1);
  glCullFace(GL_FRONT);
  if (LevelLoaded) {
    DrawLevel(Level);
  }
  if (ThrownBodyCount() > 0) {
    glLoadIdentity();
    Camera->Apply();
    DrawThrownBodies(Level);
  }
  glCullFace(GL_BACK);

  DrawLogoOverlay();
}

void ProcessInput() {
  if (!Camera) return;

  // Standing up waits for the pause to end, so a crouch released while paused stands up later.
  if (!Paused && !Held(kKeyCrouch) && PlayerSize.y != StandSize.y) {
    PlacePlayerBody(Camera->Position);
    Camera->Position.y += StandSize.y - PlayerSize.y;
    PlayerSize = StandSize;
    Camera->MaxSpeed = kWalkSpeed;
  }

  // Pause acts once per key-down message: the entry is cleared until the next one arrives.
  if (Held(kKeyPause)) {
    Paused = !Paused;
    KeyState[kKeyPause] = 0;
  }
  if (Paused) return;

  // The lane reset acts once per key-down, like the pause.
  if (BowlingActive && Held(kKeyResetLane)) {
    ResetBowlingLane(Level);
    KeyState[kKeyResetLane] = 0;
  }

  if (Held(kKeyForward)) Camera->MoveForward = true;
  if (Held(kKeyBackward)) Camera->MoveBackward = true;
  if (Held(kKeyLeft)) Camera->MoveLeft = true;
  if (Held(kKeyRight)) Camera->MoveRight = true;

  if (LevelLoaded) {
    if (Held(kKeyCrouch)) {
      PlayerSize = CrouchSize;
      Camera->MaxSpeed = kCrouchSpeed;
    } else if (Held(kKeyRun)) {
      Camera->MaxSpeed = kRunSpeed;
    } else if (Camera->MaxSpeed == kRunSpeed) {
      Camera->MaxSpeed = kWalkSpeed;  // a crouch's 40 is undone by standing up, not here
    }
    if (Held(kKeyJump) && PlayerContact) {
      PlayerContact = false;  // the physics sets it again on the next contact
      PlayerJump();
    }
  }
}

void FormKeyDown(int key) {
  if (key < 0 || key >= static_cast<int>(KeyState.size())) return;
  const bool repeat = KeyState[key] != 0;
  KeyState[key] = 1;
  SandboxKeyDown(key, repeat);
}

void FormKeyUp(int key) {
  if (key >= 0 && key < static_cast<int>(KeyState.size())) KeyState[key] = 0;
}

void MainViewMouseDown(TMouseButton button, int x, int y) {
  if (!View3DEnabled) return;
  if (button == TMouseButton::Left) {
    MouseMode = 1;
    MouseX = x;
    MouseY = y;
  } else if (button == TMouseButton::Right) {
    MouseMode = 2;  // the view does not turn with it: it grabs
    GrabAt(static_cast<float>(x), static_cast<float>(y));
  }
}

void MainViewMouseMove(int x, int y) {
  // A left-button look drag while holding turns the view; the held body keeps its place on it.
  if (Grabbing() && MouseMode != 1) MoveGrabPointer(static_cast<float>(x), static_cast<float>(y));
  if (MouseMode != 1 || !Camera) return;
  // A third of a degree per pixel: dragging down looks down, dragging right turns right.
  // Neither angle is clamped here; the walking camera clamps Pitch in its next update.
  Camera->Pitch += static_cast<float>(y - MouseY) / 3;
  Camera->Yaw += static_cast<float>(x - MouseX) / 3;
  MouseX = x;
  MouseY = y;
}

void MainViewMouseUp(TMouseButton button, int, int) {
  MouseMode = 0;
  if (button == TMouseButton::Right) ReleaseGrab();
}

void MainViewMouseWheel(int notches) { GrabWheel(notches); }

void ShowNewtonCollision1Click() { ShowNewtonCollision = !ShowNewtonCollision; }

void Disable3DView1Click() { View3DEnabled = !View3DEnabled; }

void InVehicle1Click() {
  InVehicle = !InVehicle;
  if (Camera) Camera->VehicleMode = InVehicle;
  // Getting out lets go of the controls: an arrow held at that moment must not drive the car on.
  if (!InVehicle && Vehicle) {
    Vehicle->SetThrottle(0);
    Vehicle->SetSteering(0);
  }
}

void SetLevelLook(const TLevelLook& look) {
  const TLevelLook before = LevelLook;
  LevelLook = look;
  const bool collisionChanged = before.CurvedSurfaces != look.CurvedSurfaces ||
                                before.BrushCollision != look.BrushCollision ||
                                (look.CurvedSurfaces && before.PatchSubdivisions != look.PatchSubdivisions);
  if (collisionChanged && LevelLoaded && PhysicsReady) RebuildLevelCollision(Level);
}

void LevelLookClick(TLookOption option) {
  TLevelLook look = LevelLook;
  LookFlag(look, option) = !LookFlag(look, option);
  SetLevelLook(look);
}

void CurveDetailClick(int quads) {
  TLevelLook look = LevelLook;
  look.PatchSubdivisions = std::clamp(quads, 1, kMaxPatchSubdivisions);
  SetLevelLook(look);
}

void FullLookClick() {
  TLevelLook look = LevelLook;
  const bool on = !IsFullLook(look);
  for (const TLookOptionName& name : LookOptionNames()) LookFlag(look, name.Option) = on;
  SetLevelLook(look);
}
