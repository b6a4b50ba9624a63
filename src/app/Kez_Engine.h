// One frame's scene update and the user's commands: keys, mouse look, menu switches.
// Free of any window toolkit: the window shell, the tools and the tests all call these.
#pragma once

#include "level/LevelLook.h"

// The fixed order of one frame: timer, input, camera, rules, physics, level, logo overlay.
void UpdateScene();
// UpdateScene in its two halves. AdvanceScene: timer, input, camera, rules, physics update; of GL
// it only sets the modelview (the camera) and reads it. DrawScene: everything drawn after the
// update, starting from that modelview.
void AdvanceScene();
void DrawScene();
// Turns the recorded keys into this frame's movement, crouch, run, jump, pause and bowling reset.
void ProcessInput();

// Key events in virtual-key codes; codes of 256 and above are ignored.
void FormKeyDown(int key);
void FormKeyUp(int key);

enum class TMouseButton { Left, Right, Middle };
// Mouse events on the 3D view, positions in pixels of the view.
void MainViewMouseDown(TMouseButton button, int x, int y);
void MainViewMouseMove(int x, int y);
void MainViewMouseUp(TMouseButton button, int x, int y);
// Mouse wheel notches over the 3D view (positive: away from the user).
void MainViewMouseWheel(int notches);

// Options menu switches. Check marks: ShowNewtonCollision, !View3DEnabled, InVehicle.
void ShowNewtonCollision1Click();
void Disable3DView1Click();
void InVehicle1Click();

// Options/Level Look: makes look the running one at once. Drawing follows from the next frame;
// when the collision switches (or the curve detail while curves are solid) change, the level's
// collision is built again and every body keeps its place and speed.
void SetLevelLook(const TLevelLook& look);
// One Level Look menu switch toggled; check mark: LookFlag(LevelLook, option).
void LevelLookClick(TLookOption option);
// Options/Level Look/Full Look: every switch on, or every switch off when all were on. Check mark:
// IsFullLook(LevelLook).
void FullLookClick();
// Options/Level Look/Curve Detail: quads along each side of a curved patch (1 .. 32); the curves are
// cut again at once, their collision too when they are solid.
void CurveDetailClick(int quads);
