// The long run of the headless runner: a scripted minute of play repeated, watched minute by minute.
#include "Soak.h"

#include <GL/gl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "PlayScript.h"
#include "app/Kez_Startup.h"
#include "app/ThreeDView_Engine.h"

namespace kezplay {
namespace {

// GL names are handed out from 1 upwards; the engine never holds this many of a kind.
constexpr GLuint kNameScan = 200000;

// One minute of play, its times from the minute's start (seconds).
constexpr const char* kMinute[] = {
    // A clean start: nothing held, the clock running at full speed, the thrown bodies gone and
    // the level's objects back at their spawns.
    "0 release", "0 freeze off", "0 timescale 1", "0 remove", "0 putback",
    // R: the start behind the foul line; a short run rolls the ball down the lane.
    "0.2 keydown R", "0.3 keyup R", "1.5 keydown shift", "1.5 keydown W", "1.8 keyup W", "1.8 keyup shift",
    // Every kind thrown at four speeds while the view turns.
    "3 throw football 300", "3.5 throw bowlingball 500", "4 throw pin 700", "4.5 throw crate 900",
    "5 turn 12", "5 throw football 900", "5.5 throw bowlingball 300", "6 throw pin 500",
    "6.5 throw crate 700", "7 turn 12", "7 throw football 700", "7.5 throw bowlingball 900",
    "8 throw pin 300", "8.5 throw crate 500", "9 turn -24", "9 throw football 500",
    "9.5 throw bowlingball 700", "10 throw pin 900", "10.5 throw crate 300",
    // R scores the pins and goes to the kick-off; a run kicks the ball into the east goal.
    "14 keydown R", "14.1 keyup R", "15.5 keydown shift", "15.5 keydown W", "16.4 keyup W",
    "16.4 keyup shift",
    // A walk with quarter turns and jumps, kicking footballs ahead.
    "18 keydown W", "18.5 throw football 900", "19 keydown Z", "19.2 keyup Z", "20 turn 90",
    "20.5 throw football 900", "21.5 keydown Z", "21.7 keyup Z", "22 turn 90", "22.5 throw football 900",
    "24 turn 90", "24 keydown Z", "24.2 keyup Z", "24.5 throw football 900", "26 turn 90", "26.5 keydown Z",
    "26.7 keyup Z", "28 keyup W",
    // The next start: a crate thrown, grabbed in flight, pushed away, carried round and let go.
    "28.5 keydown R", "28.6 keyup R", "29 throw crate 150", "29.05 grab", "29.5 wheel 2", "30 turn 30",
    "30.5 wheel -1", "31 release",
    // The first start, beside the car: in, forward, a left turn, brake, back on its wheels,
    // reverse to the right, out.
    "32 keydown R", "32.1 keyup R", "33 invehicle", "33.5 keydown up", "38 keydown left", "41 keyup left",
    "41 keyup up", "41 keydown space", "43 keyup space", "43.5 keydown enter", "43.6 keyup enter",
    "44 keydown down", "44 keydown right", "47 keyup down", "47 keyup right", "47.5 invehicle",
    // Frozen, three single steps, slow motion, the collision shapes shown and hidden.
    "48 freeze on", "48.5 step", "49 step", "49.5 step", "50 freeze off", "50 timescale 0.5",
    "52 timescale 0.125", "53 timescale 1", "53 collision", "54 collision",
    // Steady speed on, and a burst of thirty bodies in five seconds.
    "54 steady on"};

std::string MinuteScript(double start) {
  std::string script;
  char line[96];
  for (const char* command : kMinute) {
    double t = 0;
    int used = 0;
    std::sscanf(command, "%lf %n", &t, &used);
    std::snprintf(line, sizeof line, "%.3f %s\n", start + t, command + used);
    script += line;
  }
  static const char* const kinds[] = {"football", "bowlingball", "pin", "crate"};
  for (int i = 0; i < 30; ++i) {
    const double t = start + 54.1 + i / 6.0;
    if (i % 6 == 5) {
      std::snprintf(line, sizeof line, "%.3f turn 10 %d\n", t, i % 12 == 5 ? -5 : 5);
      script += line;
    }
    std::snprintf(line, sizeof line, "%.3f throw %s %d\n", t, kinds[i % 4], 200 + 100 * (i % 8));
    script += line;
  }
  std::snprintf(line, sizeof line, "%.3f steady off\n", start + 59.5);
  script += line;
  return script;
}

// Processor time of the whole process so far, milliseconds.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool Finite(const TVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

std::string SoakScript(int minutes) {
  std::string script;
  for (int m = 0; m < minutes; ++m) script += MinuteScript(60.0 * m);
  return script;
}

int LiveGLTextures() {
  int n = 0;
  for (GLuint name = 1; name < kNameScan; ++name) n += glIsTexture(name) ? 1 : 0;
  return n;
}

int LiveGLLists() {
  int n = 0;
  for (GLuint name = 1; name < kNameScan; ++name) n += glIsList(name) ? 1 : 0;
  return n;
}

double ResidentMB() {
  std::ifstream statm("/proc/self/statm");  // sizes in pages
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool RunSoak(RunOptions options, int minutes, SoakReport* report, std::string* error) {
  *report = SoakReport{};
  if (minutes < 1) {
    *error = "the soak lasts at least a minute";
    return false;
  }
  std::vector<PlayCommand> commands;
  if (!ParseScript(SoakScript(minutes), &commands, error)) return false;
  options.seconds = 60.0 * minutes;
  const int perMinute = static_cast<int>(std::lround(60 * options.frameRate));

  using Clock = std::chrono::steady_clock;
  Clock::time_point last;
  double lastCpu = 0;
  double minuteMs = 0, minuteCpuMs = 0;
  options.afterFrame = [&](int frame) {
    const Clock::time_point now = Clock::now();
    const double cpu = ProcessCpuMs();
    // The first frame's time holds the level load: the costs count from the second frame on.
    if (frame == 0) {
      report->texturesStart = LiveGLTextures();
      report->listsStart = LiveGLLists();
    } else {
      minuteMs += std::chrono::duration<double, std::milli>(now - last).count();
      minuteCpuMs += cpu - lastCpu;
    }
    if ((frame + 1) % perMinute == 0) {
      const int counted = frame < perMinute ? perMinute - 1 : perMinute;
      report->frameMs.push_back(minuteMs / counted);
      report->frameCpuMs.push_back(minuteCpuMs / counted);
      report->residentMB.push_back(ResidentMB());
      minuteMs = minuteCpuMs = 0;
    }
    last = Clock::now();  // the name scans above are not the frame's cost
    lastCpu = ProcessCpuMs();
  };
  options.atEnd = [&] {
    report->texturesEnd = LiveGLTextures();
    report->listsEnd = LiveGLLists();
    report->reopened = OpenLevel(options.levelFile);
    RenderFrame();
    report->texturesReopened = LiveGLTextures();
    report->listsReopened = LiveGLLists();
    report->reopened = OpenLevel(options.levelFile) && report->reopened;
    RenderFrame();
    report->texturesReopenedTwice = LiveGLTextures();
    report->listsReopenedTwice = LiveGLLists();
  };
  PlayState state;
  if (!RunPlay(options, commands, &state, error)) return false;

  report->frames = state.frames;
  report->thrownAtEnd = state.thrown;
  for (const ObjectState& object : state.objects) {
    ++report->bodies;
    if (!Finite(object.position) || !Finite(object.up)) report->notFinite.push_back(object.entityClass);
  }
  report->bodies += 1 + (state.hasVehicle ? 1 : 0);
  if (!Finite(state.playerPosition) || !Finite(state.cameraPosition)) report->notFinite.push_back("player");
  if (state.hasVehicle && (!Finite(state.vehiclePosition) || !Finite(state.vehicleUp)))
    report->notFinite.push_back("vehicle");
  return true;
}

}  // namespace kezplay
