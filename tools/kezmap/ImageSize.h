// Width and height of an image file (JPEG, TGA, BMP) read from its header only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kezmap {

// Size in texels from the file's bytes; the format is told by the extension (".jpg", ".tga",
// ".bmp", any case). Empty when the header is short or malformed.
std::optional<std::pair<int, int>> ImageSizeFromBytes(const std::vector<std::uint8_t>& bytes,
                                                      const std::string& extension);

}  // namespace kezmap
