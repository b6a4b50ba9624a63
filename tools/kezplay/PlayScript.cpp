// Reads the runner's scripts of timed inputs.
#include "PlayScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "GlobalUnits/AsciiText.h"
#include "level/LevelLook.h"
#include "physics/SimulationClock.h"
#include "platform/Keyboard.h"
#include "rules/Kez_Sandbox.h"

namespace kezplay {

// Printed as the script part of the program's help text; the command words and argument counts it
// lists are the ones ParseScript and ParseSandboxCommand accept, so a change to either parser
// should be mirrored here.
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
    "  <seconds> throw <kind> [speed]  throws football, bowlingball, pin or crate from the eye\n"
    "                               along the view (speed in units/s; 400 unless set)\n"
    "  <seconds> grab [x y]         grabs the body at the view's middle (or at pixel x, y)\n"
    "  <seconds> release            lets the grabbed body go\n"
    "  <seconds> wheel <notches>    moves the grabbed body away (positive) or nearer\n"
    "  <seconds> remove             removes the thrown bodies\n"
    "  <seconds> putback            puts the level's objects back at their spawns\n"
    "  <seconds> freeze [on|off]    freezes the physics or lets it run (no argument: switches)\n"
    "  <seconds> step               one 1/60 s step while frozen\n"
    "  <seconds> timescale <f>      physics time scale: 1, 1/2, 1/4 or 1/8 (or 0.5, 0.25, 0.125)\n"
    "  <seconds> steady on|off      walking speed independent of the frame rate\n"
    "A command acts before the first frame that starts at or after its time; lines of equal time\n"
    "act in script order. <key> is a virtual-key code (87 or 0x57), a letter (W), or one\n"
    "of shift, ctrl, space, enter, left, right, up, down, delete, home, f1 to f12.\n"
    "Keys: W A S D walk, X crouch, shift run, Z jump, R reset the bowling lane, P pause;\n"
    "riding: arrows drive and steer, space brakes, enter resets the vehicle.\n"
    "Sandbox keys: T throw, 1-4 kind, +/- speed, delete remove, home put back, F freeze,\n"
    "N step, M slow motion, V steady speed, F1 help, F12 screenshot.\n"
    "Example:\n"
    "  0    keydown W\n"
    "  0.5  turn 45\n"
    "  2    keyup W\n";

namespace {

// Largest turn a script may ask for in one command (degrees), and the same as a drag (pixels, three
// to the degree): the drag then stays far inside the range of the view's pixel coordinates.
constexpr double kMaxTurnDegrees = 1e6;
// Equal to kMaxTurnDegrees times three, so a turn at its limit converts to a drag at this limit,
// and both fit easily in an int; ParseScript checks look against this bound and turn against
// kMaxTurnDegrees.
constexpr int kMaxLookPixels = 3'000'000;

using asciitext::Lower;

// Accepts a word only when from_chars consumes all of it and the result is finite: "2.5" passes,
// while "2.5s", "+1", " 3" and an empty word fail, and "inf" or "nan" are stopped by the isfinite
// test; *value may be written even when false is returned.
bool ParseNumber(const std::string& word, double* value) {
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, *value);
  return ec == std::errc() && ptr == end && std::isfinite(*value);
}

// The same whole-word rule for an int: "12" passes, "1.5" fails because parsing stops at the dot,
// and a value beyond int's range fails with result_out_of_range.
bool ParseWholeInt(const std::string& word, int* value) {
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

// Case-insensitive, so "ON" and "Off" both match; any other word leaves *state untouched and
// returns false.
bool ParseSwitch(const std::string& word, Switch* state) {
  const std::string w = Lower(word);
  if (w == "on")
    *state = Switch::On;
  else if (w == "off")
    *state = Switch::Off;
  else
    return false;
  return true;
}

// "1", "0.25" or "1/4".
bool ParseScale(const std::string& word, double* scale) {
  // Only the first slash splits: "1/4" gives 1 divided by 4 = 0.25, while "1/2/3" fails because
  // "2/3" is not a number; a zero denominator is refused before dividing.
  const std::size_t slash = word.find('/');
  if (slash == std::string::npos) return ParseNumber(word, scale);
  double a = 0, b = 0;
  if (!ParseNumber(word.substr(0, slash), &a) || !ParseNumber(word.substr(slash + 1), &b) || b == 0)
    return false;
  *scale = a / b;
  return true;
}

// The sandbox's commands; false with *why for a bad or unknown one.
bool ParseSandboxCommand(const std::string& name, const std::vector<std::string>& w, PlayCommand* c,
                         std::string* why) {
  // The caller has already required the time and the command word, so this cannot wrap; w[2]
  // onward are the arguments.
  const std::size_t args = w.size() - 2;
  // Stores the message and yields false, so each refusal is a single return statement.
  auto refuse = [why](std::string text) {
    *why = std::move(text);
    return false;
  };
  struct Plain {
    const char* name;
    CommandKind kind;
  };
  // Commands that take no arguments and only set the kind.
  static const Plain kPlain[] = {{"release", CommandKind::Release},
                                 {"remove", CommandKind::Remove},
                                 {"putback", CommandKind::PutBack},
                                 {"step", CommandKind::Step}};
  for (const Plain& p : kPlain)
    if (name == p.name) {
      if (args != 0) return refuse(name + " takes no arguments");
      c->kind = p.kind;
      return true;
    }
  if (name == "throw") {
    TThrowKind kind{};
    // With only a kind given, c->value stays 0, which the PlayCommand field marks as the current
    // speed.
    if (args < 1 || args > 2 || !ParseThrowKind(w[2], &kind))
      return refuse("throw takes a kind (football, bowlingball, pin, crate) and an optional speed");
    // An explicit speed must lie within MinThrowSpeed and MaxThrowSpeed, both inclusive.
    if (args == 2 && (!ParseNumber(w[3], &c->value) || c->value < MinThrowSpeed || c->value > MaxThrowSpeed))
      return refuse("throw speed must lie between 50 and 2000 units/s");
    c->kind = CommandKind::Throw;
    c->throwKind = static_cast<int>(kind);
  } else if (name == "grab") {
    // Zero or exactly two arguments pass, as in "grab" or "grab 160 120"; one or three arguments,
    // or a non-numeric coordinate, are refused.
    if (args != 0 && (args != 2 || !ParseNumber(w[2], &c->x) || !ParseNumber(w[3], &c->y)))
      return refuse("grab takes no arguments or the pixel x y");
    c->kind = CommandKind::Grab;
    c->atMiddle = args == 0;
  } else if (name == "wheel") {
    // The notches must be a whole int within -1000..1000; "wheel 2.5" fails the whole-word parse.
    if (args != 1 || !ParseWholeInt(w[2], &c->notches) || std::abs(c->notches) > 1000)
      return refuse("wheel takes a whole number of notches (at most 1000 each way)");
    c->kind = CommandKind::Wheel;
  } else if (name == "freeze") {
    // With no argument, state keeps its default Toggle, so a bare "freeze" switches; steady below
    // demands on or off.
    if (args > 1 || (args == 1 && !ParseSwitch(w[2], &c->state)))
      return refuse("freeze takes on, off or nothing");
    c->kind = CommandKind::Freeze;
  } else if (name == "steady") {
    if (args != 1 || !ParseSwitch(w[2], &c->state)) return refuse("steady takes on or off");
    c->kind = CommandKind::Steady;
  } else if (name == "timescale") {
    // The word may be a fraction or a decimal, so "1/4" and "0.25" give the same command; the
    // value is narrowed to float and kept only if IsSimulationTimeScale accepts it.
    if (args != 1 || !ParseScale(w[2], &c->value) || !IsSimulationTimeScale(static_cast<float>(c->value)))
      return refuse("timescale takes 1, 1/2, 1/4 or 1/8");
    c->kind = CommandKind::TimeScale;
  } else {
    // w[1] is quoted as written, before lowering, so the message shows the script's own spelling.
    return refuse("unknown command '" + w[1] + "'");
  }
  return true;
}

}  // namespace

// Tried in order: names, function keys, a single letter, then a number; the word is lowered first,
// so "Shift", "F5" and "w" all match.
int ParseKey(std::string_view word) {
  const std::string w = Lower(word);
  // An empty word is refused here rather than reaching the number parse.
  if (w.empty()) return -1;
  struct Named {
    const char* name;
    int code;
  };
  static const Named kNames[] = {
      {"shift", platform::VK_SHIFT},
      {"ctrl", platform::VK_CONTROL},
      {"space", platform::VK_SPACE},
      {"enter", platform::VK_RETURN},
      {"return", platform::VK_RETURN},
      {"left", platform::VK_LEFT},
      {"right", platform::VK_RIGHT},
      {"up", platform::VK_UP},
      {"down", platform::VK_DOWN},
      {"delete", 0x2E},
      {"home", 0x24},
  };
  // Linear scan over the short name table; "enter" and "return" give the same code.
  for (const Named& n : kNames)
    if (w == n.name) return n.code;
  // Function keys: F1 is 0x70, F12 0x7B.
  if (w.size() >= 2 && w.size() <= 3 && w[0] == 'f' && std::isdigit(static_cast<unsigned char>(w[1]))) {
    int n = 0;
    const auto [ptr, ec] = std::from_chars(w.data() + 1, w.data() + w.size(), n);
    if (ec == std::errc() && ptr == w.data() + w.size() && n >= 1 && n <= 12) return 0x6F + n;
  }
  // The letter is uppercased back because letter keys use the uppercase character code: "w" gives
  // 87.
  if (w.size() == 1 && std::isalpha(static_cast<unsigned char>(w[0])))
    return std::toupper(static_cast<unsigned char>(w[0]));
  int code = -1;
  // "0x" needs at least one digit after it to count as hex: "0x57" parses "57" in base 16, giving
  // 87, while "0x" alone is read as decimal and fails at the x.
  const bool hex = w.size() > 2 && w[0] == '0' && w[1] == 'x';
  const char* begin = w.data() + (hex ? 2 : 0);
  const char* end = w.data() + w.size();
  const auto [ptr, ec] = std::from_chars(begin, end, code, hex ? 16 : 10);
  // Negative numbers and anything above 255 are refused, so every code returned fits a byte.
  if (ec != std::errc() || ptr != end || code < 0 || code > 255) return -1;
  return code;  // a lone digit is a code too: "1" is code 1, the digit key is 0x31
}

// Long on purpose: one branch per command word, in a flat dispatch.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool ParseScript(std::string_view text, std::vector<PlayCommand>* commands, std::string* error) {
  // Cleared first so the vector holds only this script's commands; on failure it keeps the lines
  // accepted before the bad one.
  commands->clear();
  // getline splits at '\n'; lineNumber counts every raw line, blank and comment lines included, so
  // messages point at the script's own line.
  std::istringstream in{std::string(text)};
  std::string rawLine;
  int lineNumber = 0;
  // Captures lineNumber by reference, so the message carries the line being parsed when fail is
  // called.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(in, rawLine)) {
    ++lineNumber;
    // Everything from the first '#' on is dropped, even mid-line: "1 keydown W # walk" keeps "1
    // keydown W".
    const std::string line = rawLine.substr(0, rawLine.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;

    PlayCommand c;
    c.line = lineNumber;
    std::string reason;
    // The time must be a finite, non-negative number of seconds; "-1" and "1s" are both refused.
    if (!ParseNumber(w[0], &c.time) || c.time < 0) return fail("'" + w[0] + "' is not a time in seconds");
    if (w.size() < 2) return fail("a command must follow the time");
    // Command words match case-insensitively; arguments keep their case until their own parser
    // lowers them.
    const std::string name = Lower(w[1]);
    const std::size_t args = w.size() - 2;
    if (name == "keydown" || name == "keyup") {
      if (args != 1) return fail(name + " takes one key");
      c.kind = name == "keydown" ? CommandKind::KeyDown : CommandKind::KeyUp;
      // ParseKey signals an unknown key with -1, which is checked right after.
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
      // Three pixels per degree, rounded to the nearest: "turn 45" gives dx 135, and "turn 0.5"
      // gives lround(1.5) = 2; pitch defaults to 0, so "turn 45" only turns sideways.
      c.dx = static_cast<int>(std::lround(yaw * 3));
      c.dy = static_cast<int>(std::lround(pitch * 3));
    } else if (name == "levellook") {
      if (args != 1) return fail("levellook takes one switch");
      // Look options are matched by their command-line spelling, so the word gets a "--" prefix:
      // "levellook models" looks for "--models".
      const std::string which = "--" + Lower(w[2]);
      // Set first so that full-look, which is not looked up in LookOptionNames, needs no search;
      // any other switch overwrites this with LevelLook.
      c.kind = CommandKind::FullLook;
      if (which != "--full-look") {
        const auto names = LookOptionNames();
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&](const TLookOptionName& n) { return which == n.Switch; });
        if (found == names.end()) return fail("unknown look switch '" + w[2] + "'");
        c.kind = CommandKind::LevelLook;
        // Keeps the found TLookOption as an int.
        c.lookOption = static_cast<int>(found->Option);
      }
    } else if (!ParseSandboxCommand(name, w, &c, &reason)) {
      return fail(reason);
    }
    // Only a fully parsed command is kept; every failure has returned before this point.
    commands->push_back(c);
  }
  // stable_sort keeps lines of equal time in script order: "0 keydown W" written after "0 keydown
  // shift" still acts after it.
  std::stable_sort(commands->begin(), commands->end(),
                   [](const PlayCommand& a, const PlayCommand& b) { return a.time < b.time; });
  return true;
}

}  // namespace kezplay
