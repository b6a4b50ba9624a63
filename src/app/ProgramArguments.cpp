#include "app/ProgramArguments.h"

#include <string>

const std::string kProgramUsageText = std::string(
    "usage: kezplayground [look switches] [level.bsp]\n"
    "  Opens the level (default maps/Playground.bsp in the working folder) in the playground.\n"
    "  -h, --help         this text\n") + kLookSwitchUsage;
const char* const kProgramUsage = kProgramUsageText.c_str();

TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
  TProgramArguments result;
  for (const std::string& arg : arguments) {
    if (arg == "-h" || arg == "--help") return {TProgramArguments::TAction::Help, {}, {}, {}};
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (ParseLookSwitch(arg, result.look)) continue;
    if (arg == "--curve-detail") {
      if (i + 1 >= arguments.size() || !ParseCurveDetail(arguments[i + 1], result.look))
        return {TProgramArguments::TAction::Refuse, {}, "--curve-detail needs a whole number from 1 to 32", {}};
      ++i;
      continue;
    }
    // "-" alone would be a file name; anything longer that starts with a dash is an option.
    if (arg.size() > 1 && arg[0] == '-') return {TProgramArguments::TAction::Refuse, {}, "unknown option " + arg, {}};
    if (arg.empty()) return {TProgramArguments::TAction::Refuse, {}, "an empty level name", {}};
    if (!result.levelFile.empty()) return {TProgramArguments::TAction::Refuse, {}, "only one level can be opened", {}};
    result.levelFile = arg;
  }
  return result;
}
