// Test fixtures for the texture loaders: image files built in memory, a scratch folder, an
// off-screen GL context and texture read-back.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/OffscreenGL.h"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = v & 0xff;
  b[at + 1] = v >> 8;
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xff;
}
// A copy of b with a 32-bit (or 16-bit) little-endian value written at `at`.
inline Bytes Patched32(Bytes b, std::size_t at, std::uint32_t v) {
  Put32(b, at, v);
  return b;
}
inline Bytes Patched16(Bytes b, std::size_t at, std::uint16_t v) {
  Put16(b, at, v);
  return b;
}
inline void Append(Bytes& b, std::initializer_list<std::uint8_t> bytes) { b.insert(b.end(), bytes); }

// 18-byte TGA header; the caller appends the ID field and the pixel data.
inline Bytes TgaHeader(std::uint8_t imageType, std::uint8_t depth, std::uint16_t width, std::uint16_t height,
                       std::uint8_t idLength = 0, std::uint8_t colourMapType = 0) {
  Bytes b(18, 0);
  b[0] = idLength;
  b[1] = colourMapType;
  b[2] = imageType;
  Put16(b, 12, width);
  Put16(b, 14, height);
  b[16] = depth;
  return b;
}

// 24-bit BMP, 54-byte headers. `rows` are given bottom row first as R, G, B per pixel; they are
// stored B, G, R with rows padded to 4 bytes. A negative height stores them top row first.
inline Bytes Bmp(int width, int height, const std::vector<std::vector<Rgba>>& rowsBottomUp) {
  const int rows = height < 0 ? -height : height;
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(54 + rowBytes * rows));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  for (int i = 0; i < rows; ++i) {
    const auto& row = rowsBottomUp[height < 0 ? rows - 1 - i : i];
    Bytes stored(rowBytes, 0xEE);  // the padding carries a marker that must not show up
    for (int x = 0; x < width; ++x) {
      stored[x * 3] = row[x].b;
      stored[x * 3 + 1] = row[x].g;
      stored[x * 3 + 2] = row[x].r;
    }
    b.insert(b.end(), stored.begin(), stored.end());
  }
  return b;
}

// A JPEG made with libjpeg's compressor. `pixels` are top row first, `components` bytes each
// (1 grey, 3 RGB, 4 Adobe CMYK stored inverted).
inline Bytes Jpeg(int width, int height, int components, const Bytes& pixels, bool progressive = false,
                  int quality = 100) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (components == 4) jpeg_set_colorspace(&info, JCS_YCCK);
  if (progressive) jpeg_simple_progression(&info);
  // No chroma subsampling, so that colour edges stay sharp.
  for (int c = 0; c < info.num_components; ++c)
    info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<std::uint8_t*>(&pixels[static_cast<std::size_t>(info.next_scanline) * width * components]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes result(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return result;
}

// 128-byte DDS head with the caps and pixel-format flags set.
struct DdsHead {
  std::uint32_t flags = 0x1 | 0x1000 | 0x2 | 0x4;
  std::uint32_t width = 0, height = 0, pitch = 0, mipmapCount = 0;
  std::uint32_t pixelFlags = 0;
  const char* fourCC = "\0\0\0\0";
  std::uint32_t bitCount = 0, red = 0, green = 0, blue = 0, alpha = 0;

  Bytes Build() const {
    Bytes b(128, 0);
    b[0] = 'D';
    b[1] = 'D';
    b[2] = 'S';
    b[3] = ' ';
    Put32(b, 4, 124);
    Put32(b, 8, flags);
    Put32(b, 12, height);
    Put32(b, 16, width);
    Put32(b, 20, pitch);
    Put32(b, 28, mipmapCount);
    Put32(b, 76, 32);
    Put32(b, 80, pixelFlags);
    for (int i = 0; i < 4; ++i) b[84 + i] = static_cast<std::uint8_t>(fourCC[i]);
    Put32(b, 88, bitCount);
    Put32(b, 92, red);
    Put32(b, 96, green);
    Put32(b, 100, blue);
    Put32(b, 104, alpha);
    return b;
  }
};

// One DXT1 block of a single colour (RGB 5:6:5 in both end points, every index 0).
inline Bytes Dxt1Block(std::uint16_t colour565) {
  return {static_cast<std::uint8_t>(colour565 & 0xff),
          static_cast<std::uint8_t>(colour565 >> 8),
          static_cast<std::uint8_t>(colour565 & 0xff),
          static_cast<std::uint8_t>(colour565 >> 8),
          0,
          0,
          0,
          0};
}

// A fresh folder below the system's temporary folder (or /dev/shm), removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    // Memory-backed when the system has it: the damaged-file tests write thousands of files.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kez-textures-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // Writes bytes to Path()/name (folders created) and returns the full path.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::filesystem::path p = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

 private:
  std::string path_;
};

// One level of a texture as RGBA bytes, bottom row first (the GL's order).
struct Level {
  int width = 0, height = 0;
  std::vector<Rgba> texels;
  Rgba At(int x, int y) const { return texels[static_cast<std::size_t>(y) * width + x]; }
};

inline Level ReadLevel(GLuint texture, int level) {
  Level l;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &l.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &l.height);
  if (l.width <= 0 || l.height <= 0) return l;
  l.texels.resize(static_cast<std::size_t>(l.width) * l.height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, l.texels.data());
  return l;
}

inline GLint TexParameter(GLuint texture, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

// Number of levels with a non-zero size.
inline int LevelCount(GLuint texture) {
  int count = 0;
  while (count < 20 && ReadLevel(texture, count).width > 0) ++count;
  return count;
}

// What a test puts in a texture variable before a load that must fail and leave it alone.
constexpr GLuint kUntouched = 0xBADF00D;

// Shares one off-screen context across a test suite; captures messages and gives a scratch
// folder to each test.
class GLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    context() = platform::OffscreenGLContext::Create(16, 16, &error);
    if (!context()) GTEST_FAIL() << error;
  }
  static void TearDownTestSuite() { context().reset(); }
  void SetUp() override {
    ASSERT_TRUE(context()) << "no off-screen GL context";
    context()->MakeCurrent();
    ASSERT_FALSE(scratch.Path().empty());
  }
  void TearDown() override {
    if (!created.empty()) glDeleteTextures(static_cast<GLsizei>(created.size()), created.data());
  }
  // Remembers a texture for deletion at the end of the test.
  GLuint Keep(GLuint texture) {
    if (texture != 0 && texture != kUntouched) created.push_back(texture);
    return texture;
  }

  ScratchDir scratch;
  platform::MessageCapture messages;
  std::vector<GLuint> created;

 private:
  static std::unique_ptr<platform::OffscreenGLContext>& context() {
    static std::unique_ptr<platform::OffscreenGLContext> gl;
    return gl;
  }
};

}  // namespace fixtures
