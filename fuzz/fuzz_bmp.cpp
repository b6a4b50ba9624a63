// The BMP decoder and the upload with the whole mipmap chain, on the off-screen GL context.
#include "FuzzSupport.h"
#include "materials/Textures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::LoadImageInput("input.bmp", data, size, LoadBMPTexture);
  return 0;
}
