// Shared pieces of the fuzz harnesses: a scratch folder for readers that take a file name, the
// off-screen GL context for the loaders that upload textures, and silenced messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "materials/ImageFixtures.h"
#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace fuzzsupport {

// One scratch folder per process (in memory when /dev/shm exists), removed at exit.
inline const fixtures::ScratchDir& Scratch() {
  static const fixtures::ScratchDir dir;
  return dir;
}

// Writes one input to Scratch()/name and returns its full path; the readers under test open it.
inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  return Scratch().Write(name, fixtures::Bytes(data, data + size));
}

// The context is made once: creating one costs milliseconds, an input a few microseconds.
inline void EnsureGL() {
  static std::unique_ptr<platform::OffscreenGLContext> context = [] {
    std::string error;
    auto c = platform::OffscreenGLContext::Create(64, 64, &error);
    if (!c) {
      std::fprintf(stderr, "fuzz: no off-screen GL context: %s\n", error.c_str());
      std::abort();
    }
    return c;
  }();
}

// Messages the readers show for refused input would flood the fuzzer's output.
inline void SilenceMessages() {
  static const bool installed = [] {
    platform::SetMessageHandler([](const std::string&, const std::string&) {});
    return true;
  }();
  (void)installed;
}

// Deletes a texture a loader made, so that a long run does not fill the GL with them.
inline void Release(GLuint& texture) {
  if (texture != 0) glDeleteTextures(1, &texture);
  texture = 0;
}

// Feeds one input to an image loader that takes a file name, then drops the texture it made.
template <typename Loader>
void LoadImageInput(const std::string& name, const std::uint8_t* data, std::size_t size, Loader load) {
  EnsureGL();
  SilenceMessages();
  const std::string path = WriteInput(name, data, size);
  GLuint texture = 0;
  load(path, texture, false, false, GL_TEXTURE_2D, GL_REPEAT);
  Release(texture);
}

}  // namespace fuzzsupport
