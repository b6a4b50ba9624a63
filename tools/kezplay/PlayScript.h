// Scripts of timed inputs for the headless runner: one command per line, "<seconds> <command> ...".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kezplay {

enum class CommandKind { KeyDown, KeyUp, InVehicle, Look, Collision, LevelLook, FullLook };

struct PlayCommand {
  double time = 0;  // seconds from the start of the run
  CommandKind kind = CommandKind::KeyDown;
  int key = 0;         // virtual-key code (KeyDown, KeyUp)
  int dx = 0, dy = 0;  // mouse drag in pixels (Look): 3 pixels turn the view by one degree
  int line = 0;        // script line, for messages
  int lookOption = 0;  // a TLookOption (LevelLook)
};

// Parses a whole script. Commands come back sorted by time, lines of equal time in script order.
// False with *error ("line N: ...") on the first bad line; *commands is then incomplete.
bool ParseScript(std::string_view text, std::vector<PlayCommand>* commands, std::string* error);

// Virtual-key code of a key written as a number (decimal or 0x hexadecimal), a single letter or
// a name (shift, ctrl, space, enter, left, right, up, down); -1 when it is none of them.
int ParseKey(std::string_view word);

// The script format, as printed by --help.
extern const char* const kScriptHelp;

}  // namespace kezplay
