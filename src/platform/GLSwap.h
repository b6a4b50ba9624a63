// The buffer swap that ends a frame: the on-screen view and the off-screen context each install
// their own, so the engine's frame code never knows which one it draws into.
#pragma once

#include <functional>

namespace platform {

using SwapHook = std::function<void()>;

// Installs the swap of the current drawing target; owner tags it for ClearSwapBuffersHook.
void SetSwapBuffersHook(SwapHook hook, const void* owner = nullptr);
// Removes the hook only when owner installed it (a later target may have replaced it).
void ClearSwapBuffersHook(const void* owner);
// Presents the finished frame; without a hook it only flushes the GL command stream.
void SwapGLBuffers();

}  // namespace platform
