// The long run of the headless runner: one minute of play (bowl, kick, walk and jump, throw every
// kind, grab, drive, freeze and step, slow motion) repeated, with the frame cost and resident memory
// of every minute, every body's position at the end, and the GL objects alive around a level reload.
#pragma once

#include <string>
#include <vector>

#include "PlayRunner.h"

namespace kezplay {

// The script of `minutes` minutes of play: the same minute again and again. Each minute starts by
// letting go, removing the thrown bodies and putting the level's objects back, and presses R four
// times (the Playground's four player starts), so it begins where the one before began.
std::string SoakScript(int minutes);

struct SoakReport {
  int frames = 0;
  std::vector<double> frameMs;  // mean wall time per frame of each minute, milliseconds
  // Mean processor time per frame of each minute (every thread of the process, the software GL's
  // too), milliseconds: unlike the wall time it does not grow when other programs share the cores.
  std::vector<double> frameCpuMs;
  std::vector<double> residentMB;      // resident memory at the end of each minute, MB
  int bodies = 0;                      // bodies at the end: the level's objects, thrown ones, vehicle, player
  std::vector<std::string> notFinite;  // those among them whose position is not finite
  int thrownAtEnd = 0;                 // thrown bodies alive at the end of the last minute
  // GL textures and display lists alive: after the first frame, at the end of the run, after
  // reopening the level once and after reopening it again.
  int texturesStart = 0, listsStart = 0;
  int texturesEnd = 0, listsEnd = 0;
  int texturesReopened = 0, listsReopened = 0;
  int texturesReopenedTwice = 0, listsReopenedTwice = 0;
  bool reopened = false;  // both reopens loaded the level
};

// Plays `minutes` minutes of SoakScript on options.levelFile (options.seconds is ignored) and fills
// *report. False with *error when the run cannot start.
bool RunSoak(RunOptions options, int minutes, SoakReport* report, std::string* error);

// GL names of each kind alive in the current context (every name from 1 up to a bound the engine
// never reaches is tested).
int LiveGLTextures();
int LiveGLLists();

// Resident memory of this process, MB.
double ResidentMB();

}  // namespace kezplay
