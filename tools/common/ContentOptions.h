// The content options every level tool shares: --base DIR and --game MOD add game folders (with
// their pk3 archives) to the search path after the content folder.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "level/LevelContent.h"

namespace toolcli {

struct ContentOptions {
  std::string base, game;

  // Takes argv[i] (and its value) when it is --base or --game. why is set when the value is missing.
  bool Take(int argc, char** argv, int& i, std::string& why) {
    const std::string_view arg = argv[i];
    if (arg != "--base" && arg != "--game") return false;
    if (i + 1 >= argc) {
      why = std::string(arg) + " needs a folder";
      return true;
    }
    (arg == "--base" ? base : game) = argv[++i];
    return true;
  }

  // Mounts the folders; false after printing the reason. Skipped archives are reported on stderr.
  bool Mount(const char* tool) const {
    if (base.empty() && game.empty()) return true;
    std::string error;
    std::vector<std::string> messages;
    const bool ok = SetContentFolders(base, game, error, messages);
    for (const std::string& m : messages) std::fprintf(stderr, "%s: %s\n", tool, m.c_str());
    if (!ok) std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    return ok;
  }
};

inline constexpr const char* kContentUsage =
    "  --base <folder>   a game folder (baseq3, baseoa) searched after the content folder:\n"
    "                    its loose files, *.pk3 archives and *.pk3dir folders\n"
    "  --game <mod>      a mod folder beside the base folder (or a path), searched before it\n"
    "  The level is a file path, or a name in the search path: oa_dm1 or maps/oa_dm1.bsp.\n";

}  // namespace toolcli
