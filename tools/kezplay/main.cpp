// kezplay: plays a level without a window for a number of seconds, with scripted inputs, and
// prints the final state as JSON.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "ContentOptions.h"
#include "PlayRunner.h"
#include "PlayScript.h"
#include "level/LevelLook.h"
#include "platform/FileSystem.h"

namespace {

// Writes the full help, with the content-folder usage, the look switch list and the script format
// appended, to the given stream; main sends it to stdout and exits 0.
void PrintHelp(std::FILE* to) {
  std::fprintf(
      to,
      "usage: kezplay [options] [--base <folder>] [--game <mod>] [level]\n"
      "Plays a level headless (off-screen OpenGL, fixed frame time) and prints its final state\n"
      "as JSON: player, camera, objects, vehicle, scores and penalties.\n"
      "  level.bsp             level file (default maps/Playground.bsp); one not found from the working\n"
      "                        folder is looked for below the content folder\n"
      "  -s, --seconds <n>     play time in seconds (default 5)\n"
      "  --fps <n>             frames per second; every frame lasts 1/n s (default 60)\n"
      "  --script <file>       timed inputs, '-' reads them from standard input\n"
      "  --content <folder>    content folder (default: the folder of this program)\n"
      "  --png <file>          writes the last frame as a PNG image\n"
      "  --size <w>x<h>        off-screen view in pixels (default 320x240)\n"
      "  --culling             draws only the world faces the view can show (same picture)\n"
      "  -h, --help            this text\n%s\n"
      "Level look switches (all off by default):\n%s\n%s",
      toolcli::kContentUsage, kLookSwitchUsage, kezplay::kScriptHelp);
}

// Prints the reason and a short usage line to stderr and returns 2, the exit code for a bad
// command line; failures after parsing return 1 instead.
int Usage(const std::string& why) {
  std::fprintf(stderr,
               "kezplay: %s\nusage: kezplay [options] [level.bsp]  (kezplay --help lists the options)\n",
               why.c_str());
  return 2;
}

// The whole string must parse as a double: "5" and "0.5" pass, "5s" gives nullopt.
std::optional<double> Number(const std::string& s) {
  double v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Splits at the first 'x' and demands that both sides parse completely: "320x240" sets w to 320
// and h to 240, while "320x" and "320X240" fail; *w can already be set when the height then fails.
bool Size(const std::string& s, int* w, int* h) {
  const std::size_t x = s.find('x');
  if (x == std::string::npos) return false;
  const auto a = std::from_chars(s.data(), s.data() + x, *w);
  const auto b = std::from_chars(s.data() + x + 1, s.data() + s.size(), *h);
  return a.ec == std::errc() && a.ptr == s.data() + x && b.ec == std::errc() && b.ptr == s.data() + s.size();
}

// "-" reads standard input in 4096-byte blocks until fread returns 0; any other name reads the
// whole file, and a failed read gives nullopt.
std::optional<std::string> ReadScript(const std::string& file) {
  if (file != "-") {
    const auto bytes = platform::ReadWholeFile(file);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

// Long on purpose: option parsing in usage order; to move into a ParseOptions next.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
int main(int argc, char** argv) {
  kezplay::RunOptions options;
  std::string scriptFile;
  bool levelGiven = false;
  toolcli::ContentOptions folders;
  std::string why;
  // When AsksForHelp reports a help request, the help is printed before any argument is checked.
  if (toolcli::AsksForHelp(argc, argv)) {
    PrintHelp(stdout);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that takes a value but comes last is refused below, before its own branch runs.
    const bool hasValue = i + 1 < argc;
    const bool takesValue = arg == "-s" || arg == "--seconds" || arg == "--fps" || arg == "--script" ||
                            arg == "--content" || arg == "--png" || arg == "--size";
    // The content-folder options are offered each argument first; a non-empty why after Take means
    // it rejected the argument.
    if (folders.Take(argc, argv, i, why)) {
      if (!why.empty()) return Usage(why);
    } else if (takesValue && !hasValue) {
      return Usage(arg + " needs a value");
    } else if ((arg == "-s" || arg == "--seconds") && hasValue) {
      // ++i consumes the value, so the loop's own increment then moves past it.
      const auto v = Number(argv[++i]);
      if (!v) return Usage("--seconds needs a number");
      options.seconds = *v;
    } else if (arg == "--fps" && hasValue) {
      const auto v = Number(argv[++i]);
      if (!v) return Usage("--fps needs a number");
      options.frameRate = *v;
    } else if (arg == "--script" && hasValue) {
      scriptFile = argv[++i];
    } else if (arg == "--content" && hasValue) {
      options.contentDir = argv[++i];
    } else if (arg == "--png" && hasValue) {
      options.pngFile = argv[++i];
    } else if (arg == "--size" && hasValue) {
      if (!Size(argv[++i], &options.width, &options.height)) return Usage("--size needs <width>x<height>");
    } else if (ParseLookSwitch(arg, options.look)) {
    } else if (arg == "--curve-detail") {
      // --curve-detail is not in takesValue, so it checks for its value itself.
      if (!hasValue || !ParseCurveDetail(argv[++i], options.look))
        return Usage("--curve-detail needs a whole number from 1 to 32");
    } else if (arg == "--culling") {
      options.culling = true;
    } else if (toolcli::LooksLikeOption(arg)) {
      return Usage("unknown option " + arg);
    } else if (!levelGiven) {
      // The first non-option word is the level; a second one is refused.
      options.levelFile = arg;
      levelGiven = true;
    } else {
      return Usage("only one level file can be played");
    }
  }

  // As kezinspect and kezrender: a level that is not where the working folder says is looked for
  // below the content folder, so an installed kezplay finds its default level from any folder.
  // A level not where the working folder says is looked for in the search path, content folder first.
  if (!folders.Mount("kezplay")) return 1;
  // Without --content, the program's own folder is the content folder.
  const std::string content = options.contentDir.empty() ? platform::ExecutableDir() : options.contentDir;
  // An empty result means nothing was found, and levelFile stays as given.
  if (const std::string found = FindLevel(content, options.levelFile); !found.empty())
    options.levelFile = found;

  std::vector<kezplay::PlayCommand> commands;
  // Without --script, commands stays empty and the level plays with no inputs.
  if (!scriptFile.empty()) {
    const auto text = ReadScript(scriptFile);
    if (!text) {
      std::fprintf(stderr, "kezplay: cannot read the script %s\n", scriptFile.c_str());
      return 1;
    }
    std::string error;
    if (!kezplay::ParseScript(*text, &commands, &error)) {
      // The message joins the script name with ParseScript's "line N: ..." text.
      std::fprintf(stderr, "kezplay: %s: %s\n", scriptFile.c_str(), error.c_str());
      return 1;
    }
  }

  kezplay::PlayState state;
  std::string error;
  if (!kezplay::RunPlay(options, commands, &state, &error)) {
    std::fprintf(stderr, "kezplay: %s\n", error.c_str());
    return 1;
  }
  // Only the JSON goes to stdout; every error above goes to stderr.
  std::fputs(kezplay::ToJson(state).c_str(), stdout);
  return 0;
}
