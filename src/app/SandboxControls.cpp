// The sandbox commands and their on-screen parts: help overlay, screenshot, status fields.
#include "app/SandboxControls.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/glMatrixHelper.h"
#include "app/Kez_Engine.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/SimulationClock.h"
#include "platform/FileSystem.h"
#include "platform/OffscreenGL.h"

// These are the start-up values, and ResetSandboxControls puts the same ones back.
TThrowKind ThrowKind = TThrowKind::Football;
float ThrowSpeed = DefaultThrowSpeed;
bool SteadySpeed = false;
bool ShowHelp = false;

namespace {

// How far the grab reaches from the eye, level units.
constexpr float kGrabReach = 3000;
// One wheel notch moves a held body by this fraction of its distance, at least the minimum
// (level units).
constexpr float kWheelFraction = 0.1f;
constexpr float kMinWheelStep = 4;
// The help overlay: line height and margins in pixels, and the darkening behind it (alpha).
constexpr int kHelpLineHeight = 14;
constexpr int kHelpMargin = 8;
constexpr float kHelpShade = 0.6f;

// Command state that has no home in the physics or the camera. The single file-scope instance is
// shared by every command and replaced whole on reset.
struct TControls {
  float pointerX = -1, pointerY = -1;  // the grab's pointer in view pixels; -1: the view's middle
  bool screenshotPending = false;
  float steadyClock = 0;  // seconds not yet moved in steady ticks
  TVector3 steadyTick;    // displacement of the last steady tick
  // noteSerial grows with every Note, even one that repeats the same text, so a reader comparing
  // serials sees each message as new.
  std::string note;
  int noteSerial = 0;
};
TControls Controls;

void Note(std::string text) {
  Controls.note = std::move(text);
  ++Controls.noteSerial;
}

// C = A B for matrices in OpenGL element order.
TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b) {
  // Element (row, col) lives at index 4*col+row, and c[row,col] sums a[row,k]*b[k,col]; for row 1,
  // col 2 the loop reads a[1], a[5], a[9], a[13] against b[8] to b[11].
  TMatrix4 c;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * col + k];
      c[4 * col + row] = sum;
    }
  return c;
}

// glRotatef about the x or the y axis, degrees.
TMatrix4 Rotation(float degrees, bool aboutX) {
  TMatrix4 m;
  MatrixIdentity(m);
  const float r = DegreesToRadians(degrees), c = std::cos(r), s = std::sin(r);
  if (aboutX) {
    // Column-major: column 1 becomes (0, c, s) and column 2 becomes (0, -s, c), the same matrix
    // glRotatef(degrees, 1, 0, 0) would multiply in.
    m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
  } else {
    m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
  }
  return m;
}

TMatrix4 Translation(const TVector3& v) {
  TMatrix4 m;
  MatrixIdentity(m);
  SetTranslation(m, v);
  return m;
}

// The modelview the camera applies (TCamera::Apply), built without GL.
TMatrix4 CameraView(const TCamera& camera) {
  // The products follow the GL call order, so the rightmost matrix (VehicleView for riding, the
  // translation for walking) acts on a point first.
  if (camera.VehicleMode) {
    return Multiply(
        Multiply(Multiply(Translation(camera.VehicleOffset), Rotation(camera.VehicleAngleA, false)),
                 Rotation(camera.VehicleAngleB, false)),
        camera.VehicleView);
  }
  const TVector3& p = camera.Position;
  // The eye sits PlayerSize.w above Position, so the world is moved down by that height as well as
  // by the position.
  return Multiply(Multiply(Rotation(camera.Pitch, true), Rotation(camera.Yaw, false)),
                  Translation({-p.x, -p.y - PlayerSize.w, -p.z}));
}

const char* TimeScaleText(float scale) {
  // 0.5, 0.25 and 0.125 are exact in float, so exact comparison with the stored scale works; any
  // other value is shown as "1".
  if (scale == 0.5f) return "1/2";
  if (scale == 0.25f) return "1/4";
  if (scale == 0.125f) return "1/8";
  return "1";
}

const char* ThrowResultNote(TThrowResult result) {
  switch (result) {
    case TThrowResult::CapReached:
      return "At most 2,000 thrown bodies: Delete removes them";
    case TThrowResult::NoContent:
      return "This kind's mesh file is missing or damaged";
    case TThrowResult::NoWorld:
      return "No physics world to throw into";
    case TThrowResult::Thrown:
      break;
  }
  return "";
}

std::string ScreenshotPath() {
  std::string folder = platform::PicturesFolder();
  if (folder.empty()) folder = ".";
  // Produces a name like <folder>/kez_<stamp>.png. When that file exists, _2, _3 and so on are
  // tried, stopping at _99.
  const std::string stem = folder + "/kez_" + platform::LocalTimeStamp();
  std::string path = stem + ".png";
  for (int n = 2; platform::FileExists(path) && n < 100; ++n) path = stem + "_" + std::to_string(n) + ".png";
  return path;
}

}  // namespace

bool SandboxKeyDown(int key, bool repeat) {
  namespace k = sandboxkeys;
  switch (key) {
    case k::kThrow:
      ThrowFromEye(ThrowKind, ThrowSpeed);
      return true;
    case k::kFootball:
    case k::kBowlingBall:
    case k::kPin:
    case k::kCrate:
      // The kind is the key's distance from '1', so '3' gives kind 2; the four kinds are taken in
      // the order of the four keys.
      SelectThrowKind(static_cast<TThrowKind>(key - k::kFootball));
      return true;
    case k::kFaster:
      ChangeThrowSpeed(1);
      return true;
    case k::kSlower:
      ChangeThrowSpeed(-1);
      return true;
    case k::kStep:
      StepClick();
      return true;
    default:
      break;
  }
  // Switches act once per press: a held key must not flicker them.
  if (repeat) {
    // A repeat of a switch key is still reported as handled, so it is not passed on, but it does
    // nothing. The keys above act on every repeat.
    return key == k::kRemoveThrown || key == k::kPutBack || key == k::kFreeze || key == k::kSlowMotion ||
           key == k::kSteady || key == k::kHelp || key == k::kScreenshot;
  }
  switch (key) {
    case k::kRemoveThrown:
      RemoveThrownClick();
      return true;
    case k::kPutBack:
      PutBackClick();
      return true;
    case k::kFreeze:
      FreezeClick();
      return true;
    case k::kSlowMotion:
      NextTimeScale();
      return true;
    case k::kSteady:
      SteadySpeedClick();
      return true;
    case k::kHelp:
      HelpClick();
      return true;
    case k::kScreenshot:
      ScreenshotClick();
      return true;
    default:
      return false;
  }
}

void ViewRay(float x, float y, TVector3* origin, TVector3* direction) {
  *origin = {};
  *direction = {0, 0, -1};
  if (!Camera) return;
  TMatrix4 toWorld = CameraView(*Camera);
  InvertMatrix(toWorld);
  // Clamping to 1 keeps a zero-sized view from dividing by zero.
  const float w = static_cast<float>(std::max(ViewWidth, 1)), h = static_cast<float>(std::max(ViewHeight, 1));
  const float t = std::tan(DegreesToRadians(FieldOfView) / 2);
  // The pixel is mapped to eye space at depth -1, with y flipped because pixels count down from
  // the top. With t = 1 (a 90 degree field) in an 800 x 600 view, the top-left pixel gives (-1.33,
  // 1, -1) and the middle gives (0, 0, -1).
  TVector3 d{(2 * x / w - 1) * t * (w / h), (1 - 2 * y / h) * t, -1};
  RotateVector(toWorld, d);
  NormalizeInPlace(d);
  *origin = {toWorld[12], toWorld[13], toWorld[14]};
  *direction = d;
}

TThrowResult ThrowFromEye(TThrowKind kind, float speed) {
  TVector3 eye, direction;
  // The middle pixel gives the view's straight-ahead direction.
  ViewRay(static_cast<float>(ViewWidth) / 2, static_cast<float>(ViewHeight) / 2, &eye, &direction);
  const TThrowResult result = ThrowBody(kind, eye, direction, speed);
  if (result != TThrowResult::Thrown) Note(ThrowResultNote(result));
  return result;
}

void SelectThrowKind(TThrowKind kind) { ThrowKind = kind; }

void ChangeThrowSpeed(int steps) {
  // Example: one step at the top of the range leaves ThrowSpeed at MaxThrowSpeed.
  ThrowSpeed =
      std::clamp(ThrowSpeed + static_cast<float>(steps) * ThrowSpeedStep, MinThrowSpeed, MaxThrowSpeed);
}

void RemoveThrownClick() {
  const int count = ThrownBodyCount();
  RemoveThrownBodies();
  // The count is read before the removal, and nothing is noted when there was nothing to remove.
  if (count > 0) Note("Removed " + std::to_string(count) + " thrown bodies");
}

void PutBackClick() { PutLevelObjectsBack(Level); }

void FreezeClick() { SetSimulationFrozen(!SimulationFrozen); }

void StepClick() { RequestSimulationStep(); }

bool SetTimeScale(float scale) {
  if (!IsSimulationTimeScale(scale)) return false;
  SimulationTimeScale = scale;
  return true;
}

void NextTimeScale() {
  const auto* scales = std::begin(SimulationTimeScales);
  const auto* end = std::end(SimulationTimeScales);
  const auto* current = std::find(scales, end, SimulationTimeScale);
  // The last scale wraps to the first. A scale not in the list, set some other way, also restarts
  // the cycle at the first.
  SimulationTimeScale = current == end || current + 1 == end ? *scales : *(current + 1);
}

void SteadySpeedClick() { SteadySpeed = !SteadySpeed; }

void HelpClick() { ShowHelp = !ShowHelp; }

void ScreenshotClick() { Controls.screenshotPending = true; }

bool GrabAt(float x, float y) {
  Controls.pointerX = x;
  Controls.pointerY = y;
  TVector3 origin, direction;
  ViewRay(x, y, &origin, &direction);
  // The pointer is stored so that UpdateGrab keeps aiming through it on later frames.
  return GrabAlongRay(origin, direction, kGrabReach, InVehicle);
}

void MoveGrabPointer(float x, float y) {
  Controls.pointerX = x;
  Controls.pointerY = y;
}

void ReleaseGrabClick() { ReleaseGrab(); }

void GrabWheel(int notches) {
  if (!Grabbing()) return;
  // Example: a body held 200 units away moves 20 per notch, so two notches push it out to 240. At
  // 30 units, 10% would be 3, so the 4-unit minimum is used.
  ChangeGrabDistance(static_cast<float>(notches) * std::max(kMinWheelStep, GrabDistance() * kWheelFraction));
}

TVector3 SteadyCameraMovement(float dt, TVector3* lastTick) {
  TVector3 total{};
  *lastTick = Controls.steadyTick;
  if (!Camera) return total;
  // Example: dt = 0.05 s from an empty clock makes 3 ticks. dt = 0.01 s makes none: the frame
  // returns zero and *lastTick keeps the earlier tick.
  constexpr float kTick = 1.0f / 60;
  // A frame of 1/240 s four times over sums to a hair under 1/60 s: that still makes a tick.
  constexpr float kSlack = 1e-5f;
  const bool left = Camera->MoveLeft, right = Camera->MoveRight;
  const bool forward = Camera->MoveForward, backward = Camera->MoveBackward;
  // Negative dt counts as zero, and the one-second cap limits a frame to 60 ticks.
  Controls.steadyClock =
      std::min(Controls.steadyClock + std::max(dt, 0.0f), 1.0f);  // a stall moves a second at most
  while (Controls.steadyClock >= kTick - kSlack) {
    // The move flags read before the loop are set again before each tick, so every tick moves with
    // the keys of the frame's start.
    Camera->MoveLeft = left, Camera->MoveRight = right, Camera->MoveForward = forward,
    Camera->MoveBackward = backward;
    Controls.steadyTick = Camera->UpdateMovement(kTick);
    Add(total, Controls.steadyTick, total);
    Controls.steadyClock -= kTick;
  }
  // The slack can leave the clock a hair below zero after the last tick.
  Controls.steadyClock = std::max(Controls.steadyClock, 0.0f);
  // Once the ticks have run, all four move flags are left off.
  Camera->MoveLeft = Camera->MoveRight = Camera->MoveForward = Camera->MoveBackward = false;
  *lastTick = Controls.steadyTick;
  return total;
}

void UpdateGrab() {
  if (!Grabbing()) return;
  // The ray is cast again each frame, because the camera can move while the pointer stays still.
  const float x = Controls.pointerX < 0 ? static_cast<float>(ViewWidth) / 2 : Controls.pointerX;
  const float y = Controls.pointerY < 0 ? static_cast<float>(ViewHeight) / 2 : Controls.pointerY;
  TVector3 origin, direction;
  ViewRay(x, y, &origin, &direction);
  MoveGrab(origin, direction);
}

std::vector<std::string> HelpLines() {
  return {
      "Keys and mouse                                        (F1 hides this help)",
      "  W S A D      walk forward, back, left, right",
      "  Shift held   run            X held  crouch          Z  jump",
      "  left drag    look around (3 pixels turn the view by one degree)",
      "  R            bowling lane: count the pins, set them up, next player start",
      "  P            pause the keyboard's actions (the bodies keep moving)",
      "  riding       Up/Down drive, Left/Right steer, Space brake, Enter upright",
      "Sandbox",
      "  T            throw a body from the eye along the view",
      "  1 2 3 4      throw a football, bowling ball, pin, crate",
      "  + / -        throw faster / slower (50 to 2000 units/s)",
      "  right drag   grab the body under the pointer; wheel: farther / nearer",
      "  Delete       remove the thrown bodies (at most 2000 at a time)",
      "  Home         put the level's objects back where they started",
      "  F            freeze / run the physics (the camera still walks and looks)",
      "  N            one 1/60 s step while frozen",
      "  M            slow motion: 1, 1/2, 1/4, 1/8",
      "  V            steady speed: walk, run and jump as at 60 fps at any frame rate",
      "  F1           this help              F12  screenshot (PNG, pictures folder)",
      "Menus",
      "  File         Open a level (.bsp), Exit",
      "  Options      Show Newton Collision, Disable 3D View, In Vehicle,",
      "               Visibility Culling (draw only what the view can show),",
      "               Simulation: the sandbox switches above with their keys,",
      "               Level Look: curved surfaces, models, lightmaps, shader",
      "               images, brush collision, Full Look, Curve Detail",
      "  Help         Controls (this help), About",
  };
}

void DrawHelpOverlay() {
  if (!ShowHelp || ViewHeight <= 0) return;
  const std::vector<std::string> lines = HelpLines();
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  // GL y counts up from the bottom here. In a 600-pixel view, top is 572, and 27 lines give bottom
  // = 572 - 378 - 8 = 186.
  const int top = ViewHeight - 2 * kHelpLineHeight;  // below the frame rate
  const int bottom = top - static_cast<int>(lines.size()) * kHelpLineHeight - kHelpMargin;
  // 8 pixels is the font's advance per character.
  const int right = kHelpMargin * 2 + static_cast<int>(longest) * 8;
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 0, 0, kHelpShade);
  glBegin(GL_QUADS);
  glVertex2i(kHelpMargin / 2, bottom);
  glVertex2i(right, bottom);
  // The shade reaches one line height above the first baseline, so it covers that line's glyphs
  // too.
  glVertex2i(right, top + kHelpLineHeight);
  glVertex2i(kHelpMargin / 2, top + kHelpLineHeight);
  glEnd();
  glDisable(GL_BLEND);
  glColor3f(TextColor.x, TextColor.y, TextColor.z);
  int y = top;
  for (const std::string& line : lines) {
    glRasterPos2i(kHelpMargin, y);
    DrawOverlayText(line.c_str());
    y -= kHelpLineHeight;
  }
}

void TakePendingScreenshot() {
  if (!Controls.screenshotPending) return;
  // The request is cleared before the size check, so a request made while the view has no size is
  // dropped.
  Controls.screenshotPending = false;
  const int w = ViewWidth, h = ViewHeight;
  if (w <= 0 || h <= 0) return;
  std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  // GL reads the bottom row first; the file starts with the top row.
  std::vector<std::uint8_t> rgba(bottomUp.size());
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  // File row r comes from GL row h-1-r: with h = 3, rows 2, 1, 0 become rows 0, 1, 2.
  for (int r = 0; r < h; ++r)
    std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((h - 1 - r) * row), row,
                rgba.begin() + static_cast<std::ptrdiff_t>(r * row));
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the view has no transparency
  const std::string path = ScreenshotPath();
  Note(platform::WritePng(path, w, h, rgba) ? "Screenshot: " + path : "Cannot write " + path);
}

TSandboxStatus SandboxStatus() {
  TSandboxStatus s;
  s.thrown = ThrownBodyCount();
  // Bodies count the thrown ones plus the level objects that have a body and a positive mass.
  s.bodies = s.thrown;
  for (const auto& object : Level.Objects)
    if (object->Body && object->Mass > 0) ++s.bodies;
  s.simulation = SimulationFrozen ? std::string("Frozen") : std::string("Running");
  s.simulation += std::string(" x") + TimeScaleText(SimulationTimeScale);
  if (SteadySpeed) s.simulation += " steady";
  char speed[16];
  // %.0f rounds, so a speed of 399.6 shows as 400.
  std::snprintf(speed, sizeof speed, "%.0f", static_cast<double>(ThrowSpeed));
  s.throwing = std::string("Throw: ") + ThrowKindName(ThrowKind) + " " + speed + " u/s";
  s.note = Controls.note;
  return s;
}

const std::string& SandboxNote() { return Controls.note; }

int SandboxNoteSerial() { return Controls.noteSerial; }

void ResetSandboxControls() {
  ResetSandbox();
  ResetSimulationClock();
  ThrowKind = TThrowKind::Football;
  ThrowSpeed = DefaultThrowSpeed;
  SteadySpeed = false;
  ShowHelp = false;
  // This also clears the note and returns noteSerial to 0.
  Controls = TControls{};
}
