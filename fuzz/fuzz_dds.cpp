// The DDS reader on the bytes of a whole file, every level uploaded, on the off-screen GL context.
#include <span>

#include "FuzzSupport.h"
#include "materials/DDS.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::EnsureGL();
  fuzzsupport::SilenceMessages();
  GLuint texture = 0;
  ReadDDSTexture(std::span<const std::uint8_t>(data, size), texture);
  fuzzsupport::Release(texture);
  return 0;
}
