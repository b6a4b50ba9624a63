// The window's command line: `kezplayground [look switches] [level.bsp]`. No argument starts on the default level
// as always; a level path is read relative to the working folder, like the default one.
#pragma once

#include <string>
#include <vector>

#include "level/LevelLook.h"

struct TProgramArguments {
  enum class TAction { Run, Help, Refuse };
  TAction action = TAction::Run;
  std::string levelFile;  // empty: the default start level
  std::string reason;     // why the command line was refused
  TLevelLook look;        // the look switches given
};

// `arguments` without the program name (and without the toolkit's own options).
TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments);

extern const char* const kProgramUsage;
