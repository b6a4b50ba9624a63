// The installed buffer-swap hook.
#include "platform/GLSwap.h"

#include <GL/gl.h>

#include <utility>

namespace platform {
namespace {

// owner is compared by address only, in ClearSwapBuffersHook; nullptr marks an untagged hook.
struct Installed {
  SwapHook hook;
  const void* owner = nullptr;
};

// Created on first use and shared by all three functions below.
Installed& Current() {
  static Installed installed;
  return installed;
}

}  // namespace

void SetSwapBuffersHook(SwapHook hook, const void* owner) {
  Current().hook = std::move(hook);
  Current().owner = owner;
}

void ClearSwapBuffersHook(const void* owner) {
  // A clear from a replaced owner leaves the newer target's hook in place.
  if (Current().owner != owner) return;
  Current().hook = nullptr;
  Current().owner = nullptr;
}

void SwapGLBuffers() {
  if (Current().hook)
    Current().hook();
  else
    glFlush();
}

}  // namespace platform
