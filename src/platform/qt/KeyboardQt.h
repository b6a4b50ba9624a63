// Qt key events to virtual-key codes, with the engine's auto-repeat rules.
#pragma once

#include <Qt>
#include <bitset>
#include <functional>
#include <unordered_map>

class QKeyEvent;

namespace platform::qt {

// Virtual-key code of a Qt key (Qt::Key_...); -1 for keys without one. keypad selects the numeric
// keypad codes for digits.
int VirtualKeyFromQtKey(int qtKey, bool keypad = false);

// Turns key events into key-downs and key-ups for the engine and the asynchronous key state
// (platform/Keyboard.h). Auto-repeat gives repeated key-downs and no key-ups in between.
class KeyEventRouter {
 public:
  using Handler = std::function<void(int virtualKey, bool down)>;
  explicit KeyEventRouter(Handler engine) : engine_(std::move(engine)) {}

  // True when the event was a key with a virtual-key code (the event is then handled).
  bool KeyPress(const QKeyEvent& event);
  bool KeyRelease(const QKeyEvent& event);
  // Key-ups for every key still down, and an empty asynchronous key state: called when the view
  // loses the keyboard, since the key-ups of keys released elsewhere never reach it.
  void ReleaseAll();

 private:
  int VirtualKeyOf(const QKeyEvent& event) const;

  Handler engine_;
  std::bitset<256> down_;  // keys the engine was given a key-down for and no key-up since
  // Code given at the press, by scan code: Shift may change the Qt key before the release.
  std::unordered_map<quint32, int> pressedByScanCode_;
};

}  // namespace platform::qt
