/*
 * Turns the command line (without the program name) into a TProgramArguments. Help outranks
 * everything else. Otherwise the arguments are read left to right, and the first bad one refuses
 * the whole line with a reason. The usage text is this program's switches followed by the shared
 * look-switch text.
 */
#include "app/ProgramArguments.h"

#include <string>

// kProgramUsage points into this string's buffer, so the string must stay unchanged for the whole
// run.
const std::string kProgramUsageText =
    std::string(
        "usage: kezplayground [--base <folder>] [--game <mod>] [--culling] [look switches] [level]\n"
        "  Opens the level (default maps/Playground.bsp in the working folder) in the playground.\n"
        "  The level is a file path, or a name in the search path: oa_dm1 or maps/oa_dm1.bsp.\n"
        "  --base <folder>    a game folder (baseq3, baseoa) searched after the program's folder:\n"
        "                     its loose files, *.pk3 archives and *.pk3dir folders\n"
        "  --game <mod>       a mod folder beside the base folder (or a path), searched before it\n"
        "  --culling          start with Options > Visibility Culling on (the same picture, faster)\n"
        "  -h, --help         this text\n") +
    kLookSwitchUsage;
const char* const kProgramUsage = kProgramUsageText.c_str();

TProgramArguments ParseProgramArguments(const std::vector<std::string>& arguments) {
  TProgramArguments result;
  const auto refuse = [](std::string why) {
    TProgramArguments r;
    r.action = TProgramArguments::TAction::Refuse;
    r.reason = std::move(why);
    return r;
  };
  // Help is looked for before anything else is checked, so `--bogus -h` prints help instead of
  // refusing.
  for (const std::string& arg : arguments) {
    if (arg == "-h" || arg == "--help") {
      TProgramArguments help;
      help.action = TProgramArguments::TAction::Help;
      return help;
    }
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--base" || arg == "--game") {
      // A missing or empty value refuses the line; a value that starts with a dash is still taken
      // as the folder.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return refuse(arg + " needs a folder");
      (arg == "--base" ? result.baseFolder : result.gameFolder) = arguments[++i];
      continue;
    }
    if (ParseLookSwitch(arg, result.look)) continue;
    if (arg == "--curve-detail") {
      // The value is consumed only when ParseCurveDetail accepts it; "0", "33" or a missing value
      // refuses the line.
      if (i + 1 >= arguments.size() || !ParseCurveDetail(arguments[i + 1], result.look))
        return refuse("--curve-detail needs a whole number from 1 to 32");
      ++i;
      continue;
    }
    if (arg == "--culling") {
      result.culling = true;
      continue;
    }
    // "-" alone would be a file name; anything longer that starts with a dash is an option.
    if (arg.size() > 1 && arg[0] == '-') return refuse("unknown option " + arg);
    if (arg.empty()) return refuse("an empty level name");
    // A second level name refuses the line rather than replacing the first one.
    if (!result.levelFile.empty()) return refuse("only one level can be opened");
    result.levelFile = arg;
  }
  return result;
}
