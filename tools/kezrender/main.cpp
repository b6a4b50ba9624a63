// kezrender: runs the program's frame off-screen on a level, writes the last frame as PNG and
// prints frame-time statistics.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "ContentOptions.h"
#include "LevelInspect.h"
#include "LevelRender.h"
#include "level/LevelLook.h"
#include "platform/FileSystem.h"
#include "platform/OffscreenGL.h"

namespace {

// Built once at start-up from the tool's own text plus the shared look-switch and content-folder
// usage, so that the help and refusal messages list every switch the parser accepts.
const std::string kUsageText =
    std::string(
        "usage: kezrender [--content <folder>] [--base <folder>] [--game <mod>] [--size <W>x<H>]\n"
        "                 [--frames <N>] [--spawn <K>] [--out <picture.png>] [--culling] [--path <S>]\n"
        "                 [--view <x>,<y>,<z>,<yaw>] [look switches] <level>\n"
        "  Starts the engine off-screen (content folder default: this program's folder), loads\n"
        "  the level, stands the player at its player start (or at spawn point K, counted from\n"
        "  0), runs N frames (default 100) at W x H pixels (default 860x533), writes the last\n"
        "  frame (default <level>.png) and prints the frame times. --culling draws only the world\n"
        "  faces the view can show (the level's visibility data and the view frustum). --path S\n"
        "  visits the first S player starts instead, a full turn in 10-degree steps at each\n"
        "  (36 frames a start), as the frame benchmark does. --view puts the eye at x, y, z (the\n"
        "  level file's axes, z up) heading yaw degrees (as a player start's angle) for every frame.\n"
        "Level look switches (all off by default):\n") +
    kLookSwitchUsage + toolcli::kContentUsage;
// kUsageText is defined earlier in this file, so it is initialised first and this pointer stays
// valid for the whole run.
const char* const kUsage = kUsageText.c_str();

// Passes the tool name, the reason and the usage to the shared refusal; its return value becomes
// main's exit code.
int Refuse(const std::string& why) { return toolcli::Refuse("kezrender", why, kUsage); }

// "<x>,<y>,<z>,<yaw>": four finite numbers.
bool ParseView(const std::string& text, std::array<float, 4>& out) {
  // Each field must use all of its characters: "10,20,30,90" splits at the first three commas, the
  // last field taking the rest. "1,2,3" fails because the third comma is missing, "1,2,3,4,5"
  // fails because "4,5" is only partly a number, and an empty field makes std::stof throw.
  std::size_t at = 0;
  for (std::size_t k = 0; k < out.size(); ++k) {
    const std::size_t end = k + 1 < out.size() ? text.find(',', at) : text.size();
    if (end == std::string::npos) return false;
    const std::string number = text.substr(at, end - at);
    try {
      std::size_t used = 0;
      out[k] = std::stof(number, &used);
      // std::stof accepts "inf" and "nan", so this finiteness check keeps them out.
      if (used != number.size() || !std::isfinite(out[k])) return false;
    } catch (...) {
      return false;
    }
    at = end + 1;
  }
  return true;
}

// Trailing text such as "100x" is refused by the length check, and an empty or too large value by
// the caught exception. out is assigned before that check, so a refused "12a" still leaves 12 in
// it.
bool ParseCount(const std::string& text, int& out) {
  try {
    std::size_t used = 0;
    out = std::stoi(text, &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

// The parsed command line: the render options, the level as given and the picture to write.
struct Command {
  kezrender::RenderOptions options;
  std::string level, out;
  toolcli::ContentOptions folders;
};

// The options followed by a value.
bool TakesValue(const std::string& arg) {
  // Must name every option TakeValue handles; otherwise that option's value would be read as the
  // level file.
  return arg == "--content" || arg == "--size" || arg == "--frames" || arg == "--spawn" || arg == "--out" ||
         arg == "--path" || arg == "--curve-detail" || arg == "--view";
}

// One option that takes a value, with its value; why says what is wrong with the value.
void TakeValue(const std::string& arg, const std::string& value, Command& command, std::string& why) {
  kezrender::RenderOptions& options = command.options;
  if (arg == "--content") {
    options.content = value;
  } else if (arg == "--size") {
    // Splits at the first lower-case 'x': "860x533" gives 860 and 533. "860X533" has no 'x', and
    // "x533" leaves an empty width, which std::stoi refuses.
    const std::size_t x = value.find('x');
    if (x == std::string::npos || !ParseCount(value.substr(0, x), options.width) ||
        !ParseCount(value.substr(x + 1), options.height))
      why = "--size needs <W>x<H>, not " + value;
  } else if (arg == "--frames") {
    if (!ParseCount(value, options.frames)) why = "--frames needs a whole number";
  } else if (arg == "--spawn") {
    if (!ParseCount(value, options.spawn)) why = "--spawn needs a whole number";
  } else if (arg == "--path") {
    // Zero is refused as well as negatives, because zero in pathStarts means standing still.
    if (!ParseCount(value, options.pathStarts) || options.pathStarts <= 0)
      why = "--path needs a number of player starts";
  } else if (arg == "--view") {
    // ParseView can fill in part of the array before it fails, so a temporary keeps options.view
    // empty unless all four numbers parse.
    std::array<float, 4> view{};
    if (ParseView(value, view))
      options.view = view;
    else
      why = "--view needs <x>,<y>,<z>,<yaw>, four numbers";
  } else if (arg == "--out") {
    command.out = value;
  } else if (arg == "--curve-detail") {
    if (!ParseCurveDetail(value, options.look)) why = "--curve-detail needs a whole number from 1 to 32";
  }
}

// Reads every argument into command in usage order; false with why for the refusal message.
bool ParseOptions(int argc, char** argv, Command& command, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The content-folder options get the first look at each argument. When they claim it, a
    // non-empty why means its value was refused.
    if (command.folders.Take(argc, argv, i, why)) {
      if (!why.empty()) return false;
      continue;
    }
    // The value is taken with ++i so that it is not seen again as an option or as the level.
    if (TakesValue(arg)) {
      if (i + 1 >= argc)
        why = arg + " needs a value";
      else
        TakeValue(arg, argv[++i], command, why);
    } else if (arg == "--culling") {
      command.options.culling = true;
    } else if (ParseLookSwitch(arg, command.options.look)) {
    } else if (toolcli::LooksLikeOption(arg)) {
      why = "unknown option " + arg;
    } else if (!command.level.empty()) {
      why = "one level file only";
    } else {
      command.level = arg;
    }
    // Stops at the first problem, so why holds exactly one reason.
    if (!why.empty()) return false;
  }
  if (command.level.empty()) why = "no level file given";
  return why.empty();
}

// The frame-time statistics and the open time, on standard output.
void PrintReport(const kezrender::RenderOptions& options, const kezrender::RenderResult& result,
                 const std::string& out) {
  const kezrender::FrameStats s = kezrender::Statistics(result.frameSeconds);
  std::printf("%s: %zu frames at %dx%d%s\n", options.level.c_str(), result.frameSeconds.size(), options.width,
              options.height, options.culling ? ", visibility culling" : "");
  std::printf("frame time ms: median %.2f, min %.2f, max %.2f\n", s.medianSeconds * 1000, s.minSeconds * 1000,
              s.maxSeconds * 1000);
  // With no frames, or a zero median, this prints 0 instead of dividing by zero.
  std::printf("frames per second: %.1f overall, %.1f at the median frame time\n", s.framesPerSecond,
              s.medianSeconds > 0 ? 1 / s.medianSeconds : 0.0);
  // Time to the first picture is the open time plus frame 1: 800 ms to open and a 50 ms first
  // frame print 850.0.
  std::printf(
      "open ms: %.1f, to the first finished frame %.1f\n", result.openSeconds * 1000,
      (result.openSeconds + (result.frameSeconds.empty() ? 0.0 : result.frameSeconds.front())) * 1000);
  std::printf("wrote %s\n", out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (toolcli::AsksForHelp(argc, argv)) return toolcli::Help(kUsage);
  Command command;
  // Set before parsing so that --content can replace it.
  command.options.content = platform::ExecutableDir();
  if (std::string why; !ParseOptions(argc, argv, command, why)) return Refuse(why);
  kezrender::RenderOptions& options = command.options;
  if (!command.folders.Mount("kezrender")) return 1;
  // options.level gets the resolved path, while command.level keeps the argument as typed for the
  // error message and the default picture name.
  options.level = kezinspect::FindLevelFile(command.level, options.content);
  if (options.level.empty()) {
    std::fprintf(stderr, "kezrender: Could not find the BSP file! (%s)\n", command.level.c_str());
    return 1;
  }
  std::string& out = command.out;
  // The default is the typed level's file name with its extension replaced, so "maps/pitch.bsp"
  // gives "pitch.png" in the working folder. A name without a dot, where rfind gives npos, keeps
  // the whole name: "pitch" becomes "pitch.png".
  if (out.empty()) {
    out = platform::FileNameOf(command.level);
    out = out.substr(0, out.rfind('.')) + ".png";
  }

  kezrender::RenderResult result;
  std::string error;
  const bool ok = kezrender::RenderLevel(options, result, error);
  // Start-up and loading messages are printed before any failure, so the reason for a failed run
  // stays visible.
  for (const std::string& m : result.messages) std::fprintf(stderr, "Error: %s\n", m.c_str());
  if (!ok) {
    std::fprintf(stderr, "kezrender: %s\n", error.c_str());
    return 1;
  }
  if (!platform::WritePng(out, options.width, options.height, result.rgba)) {
    std::fprintf(stderr, "kezrender: cannot write %s\n", out.c_str());
    return 1;
  }
  // The report only prints after the picture has been written, because it ends by naming that
  // file.
  PrintReport(options, result, out);
  return 0;
}
