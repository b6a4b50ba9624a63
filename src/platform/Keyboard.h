// Physical key state in virtual-key codes, for the asynchronous key-state query. The window shell
// (or a scripted runner) reports key changes here; the engine's own KeyState is separate.
#pragma once

namespace platform {

// Virtual-key codes the engine uses.
enum VirtualKey : int {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
};

// Records a key as held or released; codes outside 0..255 are ignored.
void SetAsyncKeyState(int virtualKey, bool down);
// True while the key is held.
bool GetAsyncKeyDown(int virtualKey);
// Releases every key (focus lost, tests).
void ClearAsyncKeyState();

}  // namespace platform
