// Image header readers: JPEG frame marker, TGA and BMP header fields.
#include "ImageSize.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "GlobalUnits/AsciiText.h"

namespace kezmap {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Accepts a size only when both sides lie in 1 to 65535, so a zero, negative or oversized header
// field yields no size.
std::optional<std::pair<int, int>> Positive(long w, long h) {
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(w), static_cast<int>(h));
}

// Walks the segments that follow the start marker FF D8; a segment is FF, a marker byte and a
// big-endian length that counts its own two bytes, so a length of 16 at position 2 moves on to 20.
std::optional<std::pair<int, int>> JpegSize(const Bytes& b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  std::size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (b[pos] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    const std::size_t length = (std::size_t{b[pos + 2]} << 8) | b[pos + 3];
    // Start-of-frame markers; C4, C8 and CC share the range but carry no frame header.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (pos + 9 > b.size()) return std::nullopt;
      // After the length come one precision byte, then height at offsets 5 and 6 and width at 7
      // and 8, so width is passed first.
      return Positive((long{b[pos + 7]} << 8) | b[pos + 8], (long{b[pos + 5]} << 8) | b[pos + 6]);
    }
    // A length under 2 would never advance the walk.
    if (marker == 0xD9 || marker == 0xDA || length < 2) return std::nullopt;  // no frame before the data
    pos += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> TgaSize(const Bytes& b) {
  if (b.size() < 18) return std::nullopt;
  // The 18-byte header holds width at offsets 12–13 and height at 14–15, little-endian.
  return Positive(b[12] | (b[13] << 8), b[14] | (b[15] << 8));
}

std::optional<std::pair<int, int>> BmpSize(const Bytes& b) {
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  auto i32 = [&](std::size_t o) {
    return static_cast<std::int32_t>(b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) |
                                     (std::uint32_t{b[o + 3]} << 24));
  };
  // Width and height are signed 32-bit little-endian at offsets 18 and 22; a negative height marks
  // rows stored top-down, so its magnitude is used, while a negative width is rejected.
  return Positive(i32(18), std::labs(i32(22)));
}

}  // namespace

// Extension match ignores letter case; any other extension yields no size.
std::optional<std::pair<int, int>> ImageSizeFromBytes(const Bytes& bytes, const std::string& extension) {
  const std::string ext = asciitext::Lower(extension);
  if (ext == ".jpg" || ext == ".jpeg") return JpegSize(bytes);
  if (ext == ".tga") return TgaSize(bytes);
  if (ext == ".bmp") return BmpSize(bytes);
  return std::nullopt;
}

}  // namespace kezmap
