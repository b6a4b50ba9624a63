// The window's command line: `kezplayground [--base DIR] [--game MOD] [--culling] [look switches]
// [LEVEL]`. No argument starts on the default level as always; LEVEL is a file path (relative to the
// working folder, like the default one) or a name in the search path ("oa_dm1", "maps/oa_dm1.bsp").
#pragma once

#include <string>
#include <vector>

#include "level/LevelLook.h"

struct TProgramArguments {
  enum class TAction { Run, Help, Refuse };
  TAction action = TAction::Run;
  std::string levelFile;   // empty: the default start level
  std::string baseFolder;  // --base: a game folder searched after the program's folder
  std::string gameFolder;  // --game: a mod folder beside the base folder, searched before it
  std::string reason;      // why the command line was refused
  bool culling = false;    // --culling: start with Options > Visibility Culling on
  TLevelLook look;         // the look switches given
};

// `arguments` without the program name (and without the toolkit's own options).
TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments);

extern const char* const kProgramUsage;
