// The sandbox's user commands: keys, the Simulation menu and the runner's script all come here.
// Throwing, grabbing and removing bodies, freeze, single step, slow motion, steady walking speed,
// the help overlay and screenshots. At start-up none of them is on, and the program's own keys
// and mouse keep their meaning.
#pragma once

#include <string>
#include <vector>

#include "GlobalUnits/math3d.h"
#include "rules/Kez_Sandbox.h"

// Virtual-key codes of the sandbox keys (letters are their upper-case characters).
namespace sandboxkeys {
constexpr int kThrow = 'T';
constexpr int kFootball = '1', kBowlingBall = '2', kPin = '3', kCrate = '4';
constexpr int kFaster = 0xBB;        // "=" and "+"
constexpr int kSlower = 0xBD;        // "-"
constexpr int kRemoveThrown = 0x2E;  // Delete
constexpr int kPutBack = 0x24;       // Home
constexpr int kFreeze = 'F';
constexpr int kStep = 'N';
constexpr int kSlowMotion = 'M';
constexpr int kSteady = 'V';
constexpr int kHelp = 0x70;        // F1
constexpr int kScreenshot = 0x7B;  // F12
}  // namespace sandboxkeys

extern TThrowKind ThrowKind;  // kind the throw key throws
extern float ThrowSpeed;      // level units/s
extern bool SteadySpeed;      // walking, running and jumping at the 60 fps speeds at any frame rate
extern bool ShowHelp;         // the F1 overlay

// A key-down (auto-repeats included: repeat is true when the key was already down). True when it
// is a sandbox key; the key state is recorded by the caller either way.
bool SandboxKeyDown(int key, bool repeat);

// Throws a body of kind from the eye along the view (the middle of the view) at speed (units/s).
TThrowResult ThrowFromEye(TThrowKind kind, float speed);
void SelectThrowKind(TThrowKind kind);
// Changes the throw speed by steps of ThrowSpeedStep, within its range.
void ChangeThrowSpeed(int steps);
void RemoveThrownClick();
void PutBackClick();
void FreezeClick();
void StepClick();
// Sets the time scale; false (and no change) for a value that is not one of the offered scales.
bool SetTimeScale(float scale);
// 1 -> 1/2 -> 1/4 -> 1/8 -> 1.
void NextTimeScale();
void SteadySpeedClick();
void HelpClick();
// Asks for a screenshot of the next finished frame.
void ScreenshotClick();

// Grab with the pointer at (x, y) pixels of the view (top-left origin): the body under it is
// picked. The pointer then moves it; Release lets it go.
bool GrabAt(float x, float y);
void MoveGrabPointer(float x, float y);
void ReleaseGrabClick();
// Mouse wheel notches: positive pushes a held body away, negative pulls it nearer.
void GrabWheel(int notches);

// The ray from the eye through the pixel (x, y) of the view, as drawn now (walking or riding).
void ViewRay(float x, float y, TVector3* origin, TVector3* direction);

// Steady speed, within the frame: the camera's movement over dt seconds in whole 1/60 s ticks
// (time short of a tick waits for the next frame). Answers the frame's displacement and puts the
// last tick's (or, without a tick, the one before) into *lastTick, level units.
TVector3 SteadyCameraMovement(float dt, TVector3* lastTick);

// Within the frame: the held body's target follows the view and the pointer.
void UpdateGrab();
// Within the frame, over the 2D overlay (ortho projection of the view in pixels): the help text.
void DrawHelpOverlay();
// After the frame is drawn, before it is shown: writes the screenshot asked for, if any.
void TakePendingScreenshot();

// The help overlay's lines: every key, mouse action and menu item.
std::vector<std::string> HelpLines();

// The status bar's fields.
struct TSandboxStatus {
  int bodies = 0;  // dynamic bodies of the level and thrown ones
  int thrown = 0;
  std::string simulation;  // "Running x1", "Frozen", "Running x1/4", with " steady" when on
  std::string throwing;    // "Throw: football 400 u/s"
  std::string note;        // the last message of a command (cap, screenshot, ...)
};
TSandboxStatus SandboxStatus();
// The last note and a counter that changes with every new one.
const std::string& SandboxNote();
int SandboxNoteSerial();

// Everything back to its start-up value, thrown bodies and clock included.
void ResetSandboxControls();
