// An RGB or RGBA picture in memory and its writers: JPEG, TGA (plain or run-length), 24-bit BMP, PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keztex {

struct Image {
  int width = 0, height = 0;
  int channels = 3;                  // 3: R, G, B; 4: R, G, B, A
  std::vector<std::uint8_t> pixels;  // top row first

  Image() = default;
  Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(std::size_t(w) * h * c, 0) {}
  std::uint8_t* At(int x, int y) { return &pixels[(std::size_t(y) * width + x) * channels]; }
  const std::uint8_t* At(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * channels]; }
};

// Each writer returns false when the file cannot be written (or the image does not suit it).
bool WriteJpeg(const std::string& path, const Image& image, int quality = 90);  // RGB only
bool WriteTga(const std::string& path, const Image& image, bool runLength);     // 24 or 32 bit
bool WriteBmp(const std::string& path, const Image& image);                     // RGB only, 24 bit
bool WritePng(const std::string& path, const Image& image);                     // RGB or RGBA

// TGA bytes: type 2 (plain) or 10 (run-length), rows bottom first, B G R (A) order.
std::vector<std::uint8_t> EncodeTga(const Image& image, bool runLength);
// BMP bytes: 14 + 40 byte headers, bottom-up rows of B G R padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp(const Image& image);

}  // namespace keztex
