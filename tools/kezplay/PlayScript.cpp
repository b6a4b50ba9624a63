// Reads the runner's scripts of timed inputs.
#include "PlayScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "GlobalUnits/AsciiText.h"
#include "level/LevelLook.h"
#include "platform/Keyboard.h"

namespace kezplay {

const char* const kScriptHelp =
    "Script: one command per line, '#' starts a comment, blank lines are skipped.\n"
    "  <seconds> keydown <key>      key pressed (held until its keyup)\n"
    "  <seconds> keyup <key>        key released\n"
    "  <seconds> invehicle          the Options/In Vehicle switch (toggles riding)\n"
    "  <seconds> collision          the Show Newton Collision switch (toggles)\n"
    "  <seconds> look <dx> <dy>     mouse-look drag by dx, dy pixels (3 pixels = 1 degree;\n"
    "                               right turns right, down looks down)\n"
    "  <seconds> turn <yaw> [pitch] the same drag given in degrees\n"
    "  <seconds> levellook <switch> an Options/Level Look switch (toggles): curved-surfaces,\n"
    "                               models, lightmaps, shader-images, brush-collision or\n"
    "                               full-look\n"
    "A command acts before the first frame that starts at or after its time; lines of equal time\n"
    "act in script order. <key> is a virtual-key code (87 or 0x57), a letter (W), or one\n"
    "of shift, ctrl, space, enter, left, right, up, down.\n"
    "Keys: W A S D walk, X crouch, shift run, Z jump, R reset the bowling lane, P pause;\n"
    "riding: arrows drive and steer, space brakes, enter resets the vehicle.\n"
    "Example:\n"
    "  0    keydown W\n"
    "  0.5  turn 45\n"
    "  2    keyup W\n";

namespace {

// Largest turn a script may ask for in one command (degrees), and the same as a drag (pixels, three
// to the degree): the drag then stays far inside the range of the view's pixel coordinates.
constexpr double kMaxTurnDegrees = 1e6;
constexpr int kMaxLookPixels = 3'000'000;

using asciitext::Lower;

bool ParseNumber(const std::string& word, double* value) {
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, *value);
  return ec == std::errc() && ptr == end && std::isfinite(*value);
}

bool ParseWholeInt(const std::string& word, int* value) {
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

int ParseKey(std::string_view word) {
  const std::string w = Lower(word);
  if (w.empty()) return -1;
  struct Named {
    const char* name;
    int code;
  };
  static const Named kNames[] = {
      {"shift", platform::VK_SHIFT},  {"ctrl", platform::VK_CONTROL},  {"space", platform::VK_SPACE},
      {"enter", platform::VK_RETURN}, {"return", platform::VK_RETURN}, {"left", platform::VK_LEFT},
      {"right", platform::VK_RIGHT},  {"up", platform::VK_UP},         {"down", platform::VK_DOWN},
  };
  for (const Named& n : kNames)
    if (w == n.name) return n.code;
  if (w.size() == 1 && std::isalpha(static_cast<unsigned char>(w[0])))
    return std::toupper(static_cast<unsigned char>(w[0]));
  int code = -1;
  const bool hex = w.size() > 2 && w[0] == '0' && w[1] == 'x';
  const char* begin = w.data() + (hex ? 2 : 0);
  const char* end = w.data() + w.size();
  const auto [ptr, ec] = std::from_chars(begin, end, code, hex ? 16 : 10);
  if (ec != std::errc() || ptr != end || code < 0 || code > 255) return -1;
  return code;  // a lone digit is a code too: "1" is code 1, the digit key is 0x31
}

bool ParseScript(std::string_view text, std::vector<PlayCommand>* commands, std::string* error) {
  commands->clear();
  std::istringstream in{std::string(text)};
  std::string rawLine;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(in, rawLine)) {
    ++lineNumber;
    const std::string line = rawLine.substr(0, rawLine.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;

    PlayCommand c;
    c.line = lineNumber;
    if (!ParseNumber(w[0], &c.time) || c.time < 0) return fail("'" + w[0] + "' is not a time in seconds");
    if (w.size() < 2) return fail("a command must follow the time");
    const std::string name = Lower(w[1]);
    const std::size_t args = w.size() - 2;
    if (name == "keydown" || name == "keyup") {
      if (args != 1) return fail(name + " takes one key");
      c.kind = name == "keydown" ? CommandKind::KeyDown : CommandKind::KeyUp;
      c.key = ParseKey(w[2]);
      if (c.key < 0) return fail("unknown key '" + w[2] + "'");
    } else if (name == "invehicle" || name == "collision") {
      if (args != 0) return fail(name + " takes no arguments");
      c.kind = name == "invehicle" ? CommandKind::InVehicle : CommandKind::Collision;
    } else if (name == "look") {
      if (args != 2 || !ParseWholeInt(w[2], &c.dx) || !ParseWholeInt(w[3], &c.dy))
        return fail("look takes two whole numbers of pixels");
      // The drag is made from the view's middle: a million degrees, as for turn, is plenty.
      if (std::abs(c.dx) > kMaxLookPixels || std::abs(c.dy) > kMaxLookPixels)
        return fail("look drag out of range");
      c.kind = CommandKind::Look;
    } else if (name == "turn") {
      double yaw = 0, pitch = 0;
      if (args < 1 || args > 2 || !ParseNumber(w[2], &yaw) || (args == 2 && !ParseNumber(w[3], &pitch)))
        return fail("turn takes a yaw and an optional pitch in degrees");
      if (std::abs(yaw) > kMaxTurnDegrees || std::abs(pitch) > kMaxTurnDegrees)
        return fail("turn angle out of range");
      c.kind = CommandKind::Look;
      c.dx = static_cast<int>(std::lround(yaw * 3));
      c.dy = static_cast<int>(std::lround(pitch * 3));
    } else if (name == "levellook") {
      if (args != 1) return fail("levellook takes one switch");
      const std::string which = "--" + Lower(w[2]);
      c.kind = CommandKind::FullLook;
      if (which != "--full-look") {
        const auto names = LookOptionNames();
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&](const TLookOptionName& n) { return which == n.Switch; });
        if (found == names.end()) return fail("unknown look switch '" + w[2] + "'");
        c.kind = CommandKind::LevelLook;
        c.lookOption = static_cast<int>(found->Option);
      }
    } else {
      return fail("unknown command '" + w[1] + "'");
    }
    commands->push_back(c);
  }
  std::stable_sort(commands->begin(), commands->end(),
                   [](const PlayCommand& a, const PlayCommand& b) { return a.time < b.time; });
  return true;
}

}  // namespace kezplay
