// DDS reader: header and pixel-format checks, level sizes, upload and the upright pass.
#define GL_GLEXT_PROTOTYPES 1
#include "materials/DDS.h"

#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "GlobalUnits/OpenGL15.h"
#include "materials/Textures.h"
#include "platform/FileSystem.h"

namespace {

constexpr std::size_t kHeadBytes = 128;
constexpr std::size_t kPaletteBytes = 1024;  // 256 entries of B, G, R, A

// Header flags.
constexpr std::uint32_t kFlagCaps = 0x1;
constexpr std::uint32_t kFlagPixelFormat = 0x1000;
constexpr std::uint32_t kFlagMipmapCount = 0x20000;
// Pixel-format flags.
constexpr std::uint32_t kPixelAlpha = 0x1;
constexpr std::uint32_t kPixelFourCC = 0x4;
constexpr std::uint32_t kPixelPaletted8 = 0x20;
constexpr std::uint32_t kPixelRGB = 0x40;

std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct PixelFormat {
  std::uint32_t flags, bitCount, red, green, blue, alpha;
  std::array<std::uint8_t, 4> fourCC;
  bool Has(std::uint32_t f) const { return (flags & f) == f; }
  bool Code(const char* code) const { return Has(kPixelFourCC) && std::memcmp(fourCC.data(), code, 4) == 0; }
  bool Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
    return red == r && green == g && blue == b;
  }
};

// The descriptors in the order they are tested; the first that fits is taken.
std::optional<TDDSFormat> ChooseFormat(const PixelFormat& pf) {
  if (pf.Code("DXT1")) return TDDSFormat{true, false, false, 4, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
  if (pf.Code("DXT3")) return TDDSFormat{true, false, false, 4, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
  if (pf.Code("DXT5")) return TDDSFormat{true, false, false, 4, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
  const bool rgb = pf.Has(kPixelRGB), alpha = pf.Has(kPixelAlpha);
  if (rgb && alpha && pf.bitCount == 32 && pf.Masks(0xff0000, 0xff00, 0xff) && pf.alpha == 0xff000000)
    return TDDSFormat{false, false, false, 1, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
  if (rgb && !alpha && pf.bitCount == 24 && pf.Masks(0xff0000, 0xff00, 0xff))
    return TDDSFormat{false, false, false, 1, 3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
  if (rgb && alpha && pf.bitCount == 16 && pf.Masks(0x7c00, 0x3e0, 0x1f) && pf.alpha == 0x8000)
    return TDDSFormat{false, true, false, 1, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
  // 5:6:5 packs red in the top bits, which GL spells GL_RGB (it has no BGR form of this type).
  if (rgb && !alpha && pf.bitCount == 16 && pf.Masks(0xf800, 0x7e0, 0x1f))
    return TDDSFormat{false, true, false, 1, 2, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
  if (pf.Has(kPixelPaletted8) && pf.bitCount == 8)
    return TDDSFormat{false, false, true, 1, 1, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
  return std::nullopt;
}

// DXT1/3/5 need S3TC. (Mesa leaves the RGBA form of DXT1 out of GL_COMPRESSED_TEXTURE_FORMATS,
// so the extension is what tells.)
bool GLHasS3TC() {
  const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const std::string_view extensions(list), name("GL_EXT_texture_compression_s3tc");
  for (std::size_t at = extensions.find(name); at != std::string_view::npos;
       at = extensions.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || extensions[at - 1] == ' ') && (end == extensions.size() || extensions[end] == ' '))
      return true;
  }
  return false;
}

// Bytes of one level of x by y pixels. Compressed levels hold whole 4 x 4 blocks, so a side that is
// not a multiple of 4 rounds up. `rowPixels` is the stored row length (paletted level 0 may pad).
std::uint64_t LevelBytes(const TDDSFormat& format, std::uint64_t x, std::uint64_t y,
                         std::uint64_t rowPixels) {
  if (format.Compressed) {
    const std::uint64_t d = format.BlockDivisor;
    return ((x + d - 1) / d) * ((y + d - 1) / d) * format.BlockBytes;
  }
  return rowPixels * y * format.BlockBytes;
}

// The next mipmap side, as DDS writers and the GL count it: halved and rounded down, at least 1.
std::uint32_t Half(std::uint32_t side) { return std::max<std::uint32_t>(1, side / 2); }

}  // namespace

void FlipImageRows(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (std::uint32_t i = 0; i < height / 2; ++i) {
    std::uint8_t* top = pixels + rowBytes * i;
    std::uint8_t* bottom = pixels + rowBytes * (height - 1 - i);
    std::swap_ranges(top, top + rowBytes, bottom);
  }
}

bool LoadDDSTexture(std::string_view fileName, GLuint& texture) {
  const auto file = platform::ReadWholeFile(fileName);
  if (!file) return false;
  return ReadDDSTexture(*file, texture);
}

bool ReadDDSTexture(std::span<const std::uint8_t> file, GLuint& texture) {
  if (file.size() < kHeadBytes) return false;
  const std::uint8_t* head = file.data();
  if (std::memcmp(head, "DDS ", 4) != 0 || ReadU32(head + 4) != 124) return false;
  const std::uint32_t flags = ReadU32(head + 8);
  if ((flags & (kFlagCaps | kFlagPixelFormat)) != (kFlagCaps | kFlagPixelFormat)) return false;
  const std::uint32_t height = ReadU32(head + 12);
  const std::uint32_t width = ReadU32(head + 16);
  const std::uint32_t pitch = ReadU32(head + 20);
  const std::uint32_t mipmapCount = ReadU32(head + 28);
  PixelFormat pf{ReadU32(head + 80),
                 ReadU32(head + 88),
                 ReadU32(head + 92),
                 ReadU32(head + 96),
                 ReadU32(head + 100),
                 ReadU32(head + 104),
                 {head[84], head[85], head[86], head[87]}};

  for (const char* entry : {"glTexParameteri", "glCompressedTexImage2D", "glPixelStorei"})
    if (!GLProcAddress(entry)) return false;
  const std::optional<TDDSFormat> chosen = ChooseFormat(pf);
  if (!chosen) return false;
  const TDDSFormat& format = *chosen;
  if (format.Compressed && !GLHasS3TC()) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(maxSize) ||
      height > static_cast<std::uint32_t>(maxSize))
    return false;

  // A count of 0 still means the one level the file must hold; counts beyond the chain down to
  // 1 x 1 are ignored.
  const std::uint32_t chain = std::bit_width(std::max(width, height));
  const std::uint32_t levels =
      (flags & kFlagMipmapCount) ? std::clamp<std::uint32_t>(mipmapCount, 1, chain) : 1;
  // Paletted level 0 rows are `pitch` indices long; a pitch below the width means tight rows.
  const std::uint32_t rowPixels0 = format.Paletted ? std::max(pitch, width) : width;

  // Refuse a file shorter than its levels before anything reaches the GL.
  std::uint64_t needed = kHeadBytes + (format.Paletted ? kPaletteBytes : 0);
  for (std::uint32_t level = 0, x = width, y = height; level < levels; ++level, x = Half(x), y = Half(y))
    needed += LevelBytes(format, x, y, level == 0 ? rowPixels0 : x);
  if (needed > file.size()) return false;

  const std::size_t levelZeroBytes = LevelBytes(format, width, height, rowPixels0);
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * height * 4);
  std::vector<std::uint8_t> expanded(format.Paletted ? levelZeroBytes * 4 : 0);
  const std::uint8_t* palette = file.data() + kHeadBytes;
  std::size_t offset = kHeadBytes + (format.Paletted ? kPaletteBytes : 0);

  // The file's rows are tightly packed and its 16-bit pixels little-endian.
  const bool swap = format.SwapBytes && std::endian::native == std::endian::big;
  ScopedPixelStore unpackAlignment(GL_UNPACK_ALIGNMENT, 1);
  ScopedPixelStore unpackSwap(GL_UNPACK_SWAP_BYTES, swap ? GL_TRUE : GL_FALSE);
  ScopedPixelStore unpackRowLength(GL_UNPACK_ROW_LENGTH, 0);
  ScopedPixelStore unpackSkipRows(GL_UNPACK_SKIP_ROWS, 0);
  ScopedPixelStore unpackSkipPixels(GL_UNPACK_SKIP_PIXELS, 0);
  ScopedPixelStore packAlignment(GL_PACK_ALIGNMENT, 4);
  ScopedPixelStore packRowLength(GL_PACK_ROW_LENGTH, 0);
  while (glGetError() != GL_NO_ERROR) {
  }

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

  std::uint32_t x = width, y = height;
  for (std::uint32_t level = 0; level < levels; ++level) {
    const GLint glLevel = static_cast<GLint>(level);
    const std::uint32_t rowPixels = level == 0 ? rowPixels0 : x;
    const std::size_t size = LevelBytes(format, x, y, rowPixels);
    const std::uint8_t* data = file.data() + offset;
    offset += size;
    if (format.Compressed) {
      glCompressedTexImage2D(GL_TEXTURE_2D, glLevel, format.InternalFormat, static_cast<GLsizei>(x),
                             static_cast<GLsizei>(y), 0, static_cast<GLsizei>(size), data);
    } else {
      if (format.Paletted) {
        for (std::size_t i = 0; i < size; ++i) std::memcpy(&expanded[i * 4], palette + data[i] * 4, 4);
        data = expanded.data();
      }
      glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPixels));
      glTexImage2D(GL_TEXTURE_2D, glLevel, static_cast<GLint>(format.InternalFormat), static_cast<GLsizei>(x),
                   static_cast<GLsizei>(y), 0, format.ExternalFormat, format.PixelType, data);
    }
    // Upright: the file stores the top row first, the GL wants the bottom row first. The level is
    // stored again as plain RGBA bytes.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glGetTexImage(GL_TEXTURE_2D, glLevel, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
    FlipImageRows(scratch.data(), x, y);
    glTexImage2D(GL_TEXTURE_2D, glLevel, GL_RGBA, static_cast<GLsizei>(x), static_cast<GLsizei>(y), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
    x = Half(x);
    y = Half(y);
  }
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return false;
  }
  texture = name;
  return true;
}
