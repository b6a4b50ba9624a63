// Table of physically held keys.
#include "platform/Keyboard.h"

#include <array>

namespace platform {
namespace {

// One flag per code 0..255, all released at start; the three functions share it.
std::array<bool, 256>& Held() {
  static std::array<bool, 256> held{};
  return held;
}

}  // namespace

void SetAsyncKeyState(int virtualKey, bool down) {
  // The range check keeps negative or large codes from indexing past the array.
  if (virtualKey < 0 || virtualKey > 255) return;
  Held()[static_cast<std::size_t>(virtualKey)] = down;
}

bool GetAsyncKeyDown(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return false;
  return Held()[static_cast<std::size_t>(virtualKey)];
}

void ClearAsyncKeyState() { Held().fill(false); }

}  // namespace platform
