#include "app/ProgramArguments.h"

const char* const kProgramUsage =
    "usage: kezplayground [--culling] [level.bsp]\n"
    "  Opens the level (default maps/Playground.bsp in the working folder) in the playground.\n"
    "  --culling    start with Options > Visibility Culling on (the same picture, faster)\n"
    "  -h, --help   this text\n";

TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
  TProgramArguments result;
  for (const std::string& arg : arguments) {
    if (arg == "-h" || arg == "--help") return {TProgramArguments::TAction::Help, {}, {}};
  }
  for (const std::string& arg : arguments) {
    if (arg == "--culling") {
      result.culling = true;
      continue;
    }
    // "-" alone would be a file name; anything longer that starts with a dash is an option.
    if (arg.size() > 1 && arg[0] == '-') return {TProgramArguments::TAction::Refuse, {}, "unknown option " + arg};
    if (arg.empty()) return {TProgramArguments::TAction::Refuse, {}, "an empty level name"};
    if (!result.levelFile.empty()) return {TProgramArguments::TAction::Refuse, {}, "only one level can be opened"};
    result.levelFile = arg;
  }
  return result;
}
