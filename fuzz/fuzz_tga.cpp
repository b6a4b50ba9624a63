// The TGA decoder (uncompressed and run-length encoded) and the upload with the whole mipmap chain, on the
// off-screen GL context.
#include "FuzzSupport.h"
#include "materials/Textures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::LoadImageInput("input.tga", data, size, LoadTGATexture);
  return 0;
}
