// A desktop-GL compatibility context without any display (EGL, Mesa surfaceless), for the
// command-line tools and the tests. Rendering goes to an off-screen colour+depth buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class OffscreenGLContext {
 public:
  // Creates a width x height context, makes it current and installs its swap (GLSwap.h); null with *error set
  // on failure.
  static std::unique_ptr<OffscreenGLContext> Create(int width, int height, std::string* error = nullptr);
  ~OffscreenGLContext();
  OffscreenGLContext(const OffscreenGLContext&) = delete;
  OffscreenGLContext& operator=(const OffscreenGLContext&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Makes the context current and its swap the one the engine's frame ends with.
  void MakeCurrent();
  // Completes the frame (the buffer swap of an on-screen view): returns once every command drawn so
  // far has reached the buffer.
  void SwapBuffers();
  // RGBA pixels of the colour buffer, top row first.
  std::vector<std::uint8_t> ReadPixels() const;

 private:
  OffscreenGLContext() = default;
  void InstallSwapHook();
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
  unsigned framebuffer_ = 0, colour_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

// Writes RGBA pixels (top row first) as a PNG file; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace platform
