// Scripts of timed inputs for the headless runner: one command per line, "<seconds> <command> ...".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kezplay {

enum class CommandKind {
  KeyDown,
  KeyUp,
  InVehicle,
  Look,
  Collision,
  // The sandbox's commands.
  Throw,
  Grab,
  Release,
  Wheel,
  Remove,
  PutBack,
  Freeze,
  Step,
  TimeScale,
  Steady,
  // The Level Look switches.
  LevelLook,
  FullLook
};

// Freeze and steady: set on, set off, or switch over.
enum class Switch { Toggle, On, Off };

struct PlayCommand {
  double time = 0;  // seconds from the start of the run
  CommandKind kind = CommandKind::KeyDown;
  int key = 0;           // virtual-key code (KeyDown, KeyUp)
  int dx = 0, dy = 0;    // mouse drag in pixels (Look): 3 pixels turn the view by one degree
  int throwKind = 0;     // Throw: index of the kind (football, bowlingball, pin, crate)
  double value = 0;      // Throw: speed in units/s, 0 for the current one; TimeScale: the scale
  int notches = 0;       // Wheel: positive pushes a held body away
  bool atMiddle = true;  // Grab: at the view's middle, else at (x, y) pixels
  double x = 0, y = 0;
  Switch state = Switch::Toggle;  // Freeze, Steady
  int line = 0;                   // script line, for messages
  int lookOption = 0;             // a TLookOption (LevelLook)
};

// Parses a whole script. Commands come back sorted by time, lines of equal time in script order.
// False with *error ("line N: ...") on the first bad line; *commands is then incomplete.
bool ParseScript(std::string_view text, std::vector<PlayCommand>* commands, std::string* error);

// Virtual-key code of a key written as a number (decimal or 0x hexadecimal), a single letter or
// a name (shift, ctrl, space, enter, left, right, up, down, delete, home, f1 to f12); -1 when it is
// none of them.
int ParseKey(std::string_view word);

// The script format, as printed by --help.
extern const char* const kScriptHelp;

}  // namespace kezplay
