// One frame's scene update and the user's commands: keys, mouse look, menu switches.
// Free of any window toolkit: the window shell, the tools and the tests all call these.
#pragma once

// The fixed order of one frame: timer, input, camera, rules, physics, level, logo overlay.
void UpdateScene();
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
