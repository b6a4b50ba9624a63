// The JPEG decoder (libjpeg behind the program's error handling) and the upload with the whole
// mipmap chain, on the off-screen GL context.
#include "FuzzSupport.h"
#include "materials/Textures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::LoadImageInput("input.jpg", data, size, LoadJPGTexture);
  return 0;
}
