// Runs the engine headless with a fixed frame time and scripted inputs, and reports its state.
#include "PlayRunner.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "GlobalUnits/Cam.h"
#include "GlobalUnits/Kez_Global.h"
#include "GlobalUnits/Timer.h"
#include "app/Kez_Engine.h"
#include "app/Kez_Startup.h"
#include "app/SandboxControls.h"
#include "app/ThreeDView_Engine.h"
#include "level/Q3BSP.h"
#include "physics/Kez_Newton.h"
#include "physics/Kez_Newton_Objects.h"
#include "physics/Kez_Newton_Vehicle.h"
#include "physics/SimulationClock.h"
#include "platform/Keyboard.h"
#include "platform/OffscreenGL.h"
#include "platform/PerfCounter.h"
#include "rules/Kez_Rules.h"
#include "rules/Kez_Sandbox.h"

namespace kezplay {
namespace {

// Toggle flips the current value; otherwise the result is true only for On.
bool Switched(Switch state, bool current) { return state == Switch::Toggle ? !current : state == Switch::On; }

// Turns one scripted command into a call on the engine's input and sandbox entry points, using the
// view size to place mouse actions.
void Apply(const PlayCommand& c, int width, int height) {
  switch (c.kind) {
    case CommandKind::KeyDown:
      // Key events go both to the key handler and to the polled key state, so code reading either
      // one sees the key.
      FormKeyDown(c.key);
      platform::SetAsyncKeyState(c.key, true);
      break;
    case CommandKind::KeyUp:
      FormKeyUp(c.key);
      platform::SetAsyncKeyState(c.key, false);
      break;
    case CommandKind::InVehicle:
      InVehicle1Click();
      break;
    case CommandKind::Collision:
      ShowNewtonCollision1Click();
      break;
    case CommandKind::LevelLook:
      LevelLookClick(static_cast<TLookOption>(c.lookOption));
      break;
    case CommandKind::FullLook:
      FullLookClick();
      break;
    case CommandKind::Look: {
      // A left-button drag from the middle of the view.
      const int x = width / 2, y = height / 2;
      // The whole drag (down, move, up) happens between two frames, so its full turn shows in the
      // next frame.
      MainViewMouseDown(TMouseButton::Left, x, y);
      MainViewMouseMove(x + c.dx, y + c.dy);
      MainViewMouseUp(TMouseButton::Left, x + c.dx, y + c.dy);
      break;
    }
    case CommandKind::Throw:
      // A value of 0 or less falls back to ThrowSpeed.
      ThrowFromEye(static_cast<TThrowKind>(c.throwKind),
                   c.value > 0 ? static_cast<float>(c.value) : ThrowSpeed);
      break;
    case CommandKind::Grab: {
      // A right-button press where the pointer is; it stays held until release.
      const double x = c.atMiddle ? width / 2.0 : c.x, y = c.atMiddle ? height / 2.0 : c.y;
      MouseMode = 2;
      GrabAt(static_cast<float>(x), static_cast<float>(y));
      break;
    }
    case CommandKind::Release:
      // The release always happens at the middle of the view, wherever the grab took place.
      MainViewMouseUp(TMouseButton::Right, width / 2, height / 2);
      break;
    case CommandKind::Wheel:
      MainViewMouseWheel(c.notches);
      break;
    case CommandKind::Remove:
      RemoveThrownClick();
      break;
    case CommandKind::PutBack:
      PutBackClick();
      break;
    case CommandKind::Freeze:
      // The new state is worked out from SimulationFrozen, so Toggle flips whatever holds now.
      SetSimulationFrozen(Switched(c.state, SimulationFrozen));
      break;
    case CommandKind::Step:
      StepClick();
      break;
    case CommandKind::TimeScale:
      SetTimeScale(static_cast<float>(c.value));
      break;
    case CommandKind::Steady:
      SteadySpeed = Switched(c.state, SteadySpeed);
      break;
  }
}

void CollectState(PlayState* s) {
  s->cameraPosition = Camera->Position;
  // Without a player body, the camera position is reported as the player's.
  s->playerPosition = PlayerBody ? GetPlayerPosition() : Camera->Position;
  s->yaw = Camera->Yaw;
  s->pitch = Camera->Pitch;
  s->playerContact = PlayerContact;
  s->inVehicle = InVehicle;
  // Both the level's flag and a non-null Vehicle are needed before the vehicle matrix is read.
  s->hasVehicle = Level.HasVehicle && Vehicle;
  if (s->hasVehicle) {
    const TMatrix4 m = Vehicle->GetVehicleMatrix();
    // Elements 12 to 14 are read as the position and 4 to 6 as the up axis, the same layout used
    // for the objects below.
    s->vehiclePosition = {m[12], m[13], m[14]};
    s->vehicleUp = {m[4], m[5], m[6]};
  }
  using TObjects = std::vector<std::unique_ptr<TNewtonObject>>;
  // The level's objects come first, then the thrown bodies, which is the order PlayState promises.
  for (const TObjects* list : {static_cast<const TObjects*>(&Level.Objects), &ThrownBodies()})
    for (const auto& object : *list) {
      const TMatrix4& m = object->Matrix;
      s->objects.push_back({object->EntityClass, {m[12], m[13], m[14]}, {m[4], m[5], m[6]}});
    }
  s->frozen = SimulationFrozen;
  s->timeScale = SimulationTimeScale;
  s->steady = SteadySpeed;
  s->thrown = ThrownBodyCount();
  s->grabbing = Grabbing();
  s->footballActive = FootballActive;
  s->team1Goals = Team1Goals;
  s->team2Goals = Team2Goals;
  s->bowlingActive = BowlingActive;
  s->bowlingPoints = BowlingPoints;
  s->bowlingPenalties = BowlingPenalties;
}

void AppendNumber(std::string& out, double v) {
  // JSON has no NaN or infinity, so any non-finite value is written as null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buffer[32];
  // Three decimals: 1.23456 is written as 1.235.
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  out += buffer;
}

void AppendVector(std::string& out, const TVector3& v) {
  out += '[';
  AppendNumber(out, v.x);
  out += ", ";
  AppendNumber(out, v.y);
  out += ", ";
  AppendNumber(out, v.z);
  out += ']';
}

void AppendString(std::string& out, const std::string& s) {
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  out += '"';
}

const char* Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

bool RunPlay(const RunOptions& options, const std::vector<PlayCommand>& commands, PlayState* state,
             std::string* error) {
  // Written as a negation so that a NaN frame rate also fails.
  if (!(options.frameRate >= 1 && options.frameRate <= 10000)) {
    *error = "the frame rate must lie between 1 and 10000 frames per second";
    return false;
  }
  if (!(options.seconds >= 0 && options.seconds <= 24 * 3600)) {
    *error = "the run must last between 0 and 86400 seconds";
    return false;
  }
  if (options.width < 1 || options.height < 1 || options.width > 4096 || options.height > 4096) {
    *error = "the view must be between 1 x 1 and 4096 x 4096 pixels";
    return false;
  }

  // gl is declared before session, so the session is destroyed first.
  auto gl = platform::OffscreenGLContext::Create(options.width, options.height, error);
  if (!gl) return false;
  const TEngineSession session;  // ends before the context goes, however the run ends
  VisibilityCulling = options.culling;

  // The counter moves only between frames, by exactly one frame time.
  const std::int64_t frequency = platform::QueryPerformanceFrequency();
  std::int64_t counter = frequency;  // one second in, so the first frame has a real predecessor
  // The engine's timer now reads only this counter. The lambda holds it by reference, and it is
  // advanced by hand below.
  platform::SetPerformanceCounterSource([&counter] { return counter; });

  // The view is set up before CreateEngine, which loads the level.
  if (!InitView(options.width, options.height)) {
    *error = "OpenGL cannot be used";
    return false;
  }
  if (!options.contentDir.empty()) BaseDir = options.contentDir;
  LevelLook = options.look;
  TStartupOptions startup;
  startup.levelFile = options.levelFile;
  if (!CreateEngine(startup)) {
    *error = "Map not found: " + options.levelFile;
    return false;
  }

  // Example: 5 seconds at 60 fps gives 300 frames. 0.01 seconds at 60 fps gives 0.6, which rounds
  // to 1 frame.
  const int frames = static_cast<int>(std::lround(options.seconds * options.frameRate));
  const std::int64_t start = counter;
  std::size_t next = 0;
  std::string caption;
  for (int frame = 0; frame < frames; ++frame) {
    const double frameStart = frame / options.frameRate;
    // A command acts before the first frame that starts at or after its time.
    while (next < commands.size() && commands[next].time <= frameStart + 1e-9)
      Apply(commands[next++], options.width, options.height);
    // The counter is moved to the end of this frame before it renders, so each frame sees exactly
    // one frame time. At frequency 10,000,000 and 60 fps, frame 0 sets start + 166,667.
    counter = start + std::llround((frame + 1) * static_cast<double>(frequency) / options.frameRate);
    RenderFrame();
    // Only the last frame's caption is kept.
    caption = FrameCaption(HiResTimer->FramesPerSecond());
    if (options.afterFrame) options.afterFrame(frame);
  }

  *state = PlayState{};
  state->levelFile = options.levelFile;
  state->frames = frames;
  // Seconds are derived from the rounded frame count: 0.01 requested at 60 fps reports 1/60.
  state->seconds = frames / options.frameRate;
  // A run of zero frames never sets the caption, so it falls back to FrameCaption(0).
  state->caption = caption.empty() ? FrameCaption(0) : caption;
  CollectState(state);

  // The PNG is read from the context after the state has been collected, so it shows the last
  // frame rendered.
  if (!options.pngFile.empty() &&
      !platform::WritePng(options.pngFile, gl->Width(), gl->Height(), gl->ReadPixels())) {
    *error = "cannot write " + options.pngFile;
    return false;
  }
  // atEnd runs only after a successful PNG write, or when no PNG was asked for.
  if (options.atEnd) options.atEnd();
  return true;
}

// Writes the fields in a fixed order with fixed indentation; strings and numbers go through the
// escaping helpers above.
std::string ToJson(const PlayState& s) {
  std::string out = "{\n  \"level\": ";
  AppendString(out, s.levelFile);
  out += ",\n  \"frames\": " + std::to_string(s.frames) + ",\n  \"seconds\": ";
  AppendNumber(out, s.seconds);
  out += ",\n  \"player\": {\"position\": ";
  AppendVector(out, s.playerPosition);
  out += "},\n  \"playerContact\": ";
  out += Bool(s.playerContact);
  out += ",\n  \"camera\": {\"position\": ";
  AppendVector(out, s.cameraPosition);
  out += ", \"yaw\": ";
  AppendNumber(out, s.yaw);
  out += ", \"pitch\": ";
  AppendNumber(out, s.pitch);
  out += "},\n  \"inVehicle\": ";
  out += Bool(s.inVehicle);
  out += ",\n  \"vehicle\": ";
  if (s.hasVehicle) {
    out += "{\"position\": ";
    AppendVector(out, s.vehiclePosition);
    out += ", \"up\": ";
    AppendVector(out, s.vehicleUp);
    out += "}";
  } else {
    out += "null";
  }
  out += ",\n  \"objects\": [";
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    // The first object starts on a new line; each later one is preceded by a comma.
    out += i ? ",\n    " : "\n    ";
    out += "{\"class\": ";
    AppendString(out, s.objects[i].entityClass);
    out += ", \"position\": ";
    AppendVector(out, s.objects[i].position);
    out += ", \"up\": ";
    AppendVector(out, s.objects[i].up);
    out += "}";
  }
  // An empty list is written as "[]" on the same line.
  out += s.objects.empty() ? "]" : "\n  ]";
  out += ",\n  \"football\": {\"active\": ";
  out += Bool(s.footballActive);
  out += ", \"team1\": " + std::to_string(s.team1Goals) + ", \"team2\": " + std::to_string(s.team2Goals);
  out += "},\n  \"bowling\": {\"active\": ";
  out += Bool(s.bowlingActive);
  out += ", \"points\": " + std::to_string(s.bowlingPoints) +
         ", \"penalties\": " + std::to_string(s.bowlingPenalties);
  out += "},\n  \"simulation\": {\"frozen\": ";
  out += Bool(s.frozen);
  out += ", \"timeScale\": ";
  AppendNumber(out, s.timeScale);
  out += ", \"steady\": ";
  out += Bool(s.steady);
  out += ", \"thrown\": " + std::to_string(s.thrown) + ", \"grabbing\": ";
  out += Bool(s.grabbing);
  out += "},\n  \"caption\": ";
  AppendString(out, s.caption);
  out += "\n}\n";
  return out;
}

}  // namespace kezplay
