// Qt keys to virtual-key codes and the key-event rules.
#include "platform/qt/KeyboardQt.h"

#include <QKeyEvent>

#include "platform/Keyboard.h"

namespace platform::qt {
namespace {

struct KeyCode {
  int qtKey;
  int virtualKey;
};

constexpr KeyCode kKeys[] = {
    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},
    {Qt::Key_AltGr, 0x12},
    {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
    {Qt::Key_Meta, 0x5B},
    {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Colon, 0xBA},
    {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},
    {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},
    {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},
    {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},
    // Shifted digits on a US layout: the key is still the digit's key.
    {Qt::Key_Exclam, 0x31},
    {Qt::Key_At, 0x32},
    {Qt::Key_NumberSign, 0x33},
    {Qt::Key_Dollar, 0x34},
    {Qt::Key_Percent, 0x35},
    {Qt::Key_AsciiCircum, 0x36},
    {Qt::Key_Ampersand, 0x37},
    {Qt::Key_Asterisk, 0x38},
    {Qt::Key_ParenLeft, 0x39},
    {Qt::Key_ParenRight, 0x30},
};

}  // namespace

int VirtualKeyFromQtKey(int qtKey, bool keypad) {
  // Letters, digits and F1 to F24 lie in unbroken runs in Qt's key enum and map by offset: Key_C
  // gives 0x41 + 2 = 0x43, Key_5 with keypad gives 0x60 + 5 = 0x65, Key_F3 gives 0x70 + 2 = 0x72.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x41 + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return (keypad ? 0x60 : 0x30) + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
  // Checked before the table, which gives the same Qt keys their main-keyboard codes: Key_Asterisk
  // is 0x6A here but 0x38 there.
  if (keypad) {
    switch (qtKey) {
      case Qt::Key_Asterisk:
        return 0x6A;
      case Qt::Key_Plus:
        return 0x6B;
      case Qt::Key_Minus:
        return 0x6D;
      case Qt::Key_Period:
        return 0x6E;
      case Qt::Key_Slash:
        return 0x6F;
      default:
        break;
    }
  }
  // A linear search where the first row with the Qt key wins; keys found nowhere give -1, which
  // the router treats as an unhandled event.
  for (const KeyCode& k : kKeys)
    if (k.qtKey == qtKey) return k.virtualKey;
  return -1;
}

int KeyEventRouter::VirtualKeyOf(const QKeyEvent& event) const {
  return VirtualKeyFromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

bool KeyEventRouter::KeyPress(const QKeyEvent& event) {
  const int key = VirtualKeyOf(event);
  if (key < 0) return false;
  // A repeat sends the engine another key-down, but leaves the asynchronous state and the
  // scan-code record as the first press set them.
  if (!event.isAutoRepeat()) {
    SetAsyncKeyState(key, true);
    // Scan code 0 means the platform gave none; such a key is released by the code of its release
    // event's own Qt key.
    if (event.nativeScanCode() != 0) pressedByScanCode_[event.nativeScanCode()] = key;
  }
  // Every code VirtualKeyFromQtKey returns is below 256, so this bound check never drops a key.
  if (key < static_cast<int>(down_.size())) down_.set(static_cast<std::size_t>(key));
  if (engine_) engine_(key, true);
  return true;
}

bool KeyEventRouter::KeyRelease(const QKeyEvent& event) {
  int key = VirtualKeyOf(event);
  // The Qt key at release may differ from the one at press, so the code recorded at the press is
  // used, and the engine gets its key-up for the same code it got the key-down for.
  if (auto pressed = pressedByScanCode_.find(event.nativeScanCode());
      event.nativeScanCode() != 0 && pressed != pressedByScanCode_.end()) {
    key = pressed->second;
    // An auto-repeat release is followed by a fresh press of the same key, so its record stays for
    // the final release.
    if (!event.isAutoRepeat()) pressedByScanCode_.erase(pressed);
  }
  if (key < 0) return false;
  // X11 turns a held key into release/press pairs: the key is still down.
  if (event.isAutoRepeat()) return true;
  SetAsyncKeyState(key, false);
  if (key < static_cast<int>(down_.size())) down_.reset(static_cast<std::size_t>(key));
  if (engine_) engine_(key, false);
  return true;
}

void KeyEventRouter::ReleaseAll() {
  pressedByScanCode_.clear();
  ClearAsyncKeyState();
  // Key-ups go out in ascending code order for the keys still marked down; the scan-code map and
  // asynchronous state are emptied at once, before them.
  for (std::size_t key = 0; key < down_.size(); ++key)
    if (down_.test(key)) {
      down_.reset(key);
      if (engine_) engine_(static_cast<int>(key), false);
    }
}

}  // namespace platform::qt
