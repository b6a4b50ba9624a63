// DDS files: the eight pixel formats, level sizes and offsets, the upright pass and the refusals.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "materials/DDS.h"
#include "materials/Textures.h"

using namespace fixtures;

namespace {

// Every DDS test shares the suite's off-screen GL context and gets its own scratch folder and
// message capture from GLTest; any texture passed to Keep is deleted when the test ends.
class DDS : public GLTest {};

// Colours with every channel 0 or 255: exact in 5:5:5 and 5:6:5 too.
constexpr std::array<Rgba, 8> kColours = {{{0, 0, 0, 255},
                                           {255, 0, 0, 255},
                                           {0, 255, 0, 255},
                                           {0, 0, 255, 255},
                                           {255, 255, 0, 255},
                                           {0, 255, 255, 255},
                                           {255, 0, 255, 255},
                                           {255, 255, 255, 255}}};

// The uncompressed layouts that UncompressedFile can write: HeadFor sets each one's masks and
// flags, and AppendPixel packs its bytes.
enum class Kind { Bgra32, Bgr24, Argb1555, Rgb565, Paletted8 };

// Only a chain of more than one level sets the mipmap-count flag and count, so a single-level file
// carries neither.
DdsHead HeadFor(Kind kind, std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  DdsHead h;
  h.width = width;
  h.height = height;
  if (levels > 1) {
    // 0x20000 is the mipmap-count flag; Dxt1ChainReadsEachLevelFromItsOwnBytes shows that without
    // it only level 0 is read.
    h.flags |= 0x20000;
    h.mipmapCount = levels;
  }
  switch (kind) {
    case Kind::Bgra32:
      // 0x41 is RGB plus alpha pixels; with red in bits 16 to 23 each pixel lies in memory as B,
      // G, R, A, as AppendPixel writes it.
      h.pixelFlags = 0x41, h.bitCount = 32, h.red = 0xff0000, h.green = 0xff00, h.blue = 0xff,
      h.alpha = 0xff000000;
      break;
    case Kind::Bgr24:
      h.pixelFlags = 0x40, h.bitCount = 24, h.red = 0xff0000, h.green = 0xff00, h.blue = 0xff;
      break;
    case Kind::Argb1555:
      // Alpha is only the top bit, with five bits per colour below it.
      h.pixelFlags = 0x41, h.bitCount = 16, h.red = 0x7c00, h.green = 0x3e0, h.blue = 0x1f, h.alpha = 0x8000;
      break;
    case Kind::Rgb565:
      h.pixelFlags = 0x40, h.bitCount = 16, h.red = 0xf800, h.green = 0x7e0, h.blue = 0x1f;
      break;
    case Kind::Paletted8:
      // One palette index byte per pixel, so the pitch equals the width.
      h.pixelFlags = 0x20, h.bitCount = 8, h.pitch = width;
      break;
  }
  return h;
}

// The colour index of pixel x of file row r (top row first) in level L.
int IndexAt(int x, int r, int level) { return (x + 3 * r + level) % 8; }

// The alpha each kind keeps for colour index i.
std::uint8_t AlphaOf(Kind kind, int i) {
  // A distinct alpha for each index, from 5 to 75, so a dropped or misplaced alpha channel shows;
  // for example index 3 keeps 35.
  if (kind == Kind::Bgra32) return static_cast<std::uint8_t>(10 * i + 5);
  // 1:5:5:5 keeps a single alpha bit, so odd indices are opaque and even ones fully transparent.
  if (kind == Kind::Argb1555) return i % 2 ? 255 : 0;
  return 255;
}

void AppendPixel(Bytes& b, Kind kind, int i) {
  const Rgba c = kColours[i];
  const std::uint8_t a = AlphaOf(kind, i);
  switch (kind) {
    case Kind::Bgra32:
      Append(b, {c.b, c.g, c.r, a});
      break;
    case Kind::Bgr24:
      Append(b, {c.b, c.g, c.r});
      break;
    case Kind::Argb1555: {
      // Index 1 (red, odd, so opaque) gives 0x8000 | (31 << 10) = 0xFC00, stored low byte first as
      // 0x00, 0xFC.
      const int v = (a ? 0x8000 : 0) | (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
      Append(b, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
      break;
    }
    case Kind::Rgb565: {
      // Index 2 (green) gives 63 << 5 = 0x07E0, stored as 0xE0, 0x07.
      const int v = (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
      Append(b, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
      break;
    }
    case Kind::Paletted8:
      // Index 4 stores 4 + 8 = 12, and palette entry 12 holds kColours[4]. The colour must
      // therefore come from the palette lookup and not from the index itself. The largest stored
      // value is 21.
      b.push_back(static_cast<std::uint8_t>(i + 8 * (i % 3)));
      break;  // entries repeat every 8
  }
}

// A file of `levels` levels; pixel (x, r) of level L has colour IndexAt(x, r, L).
Bytes UncompressedFile(Kind kind, std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  // A paletted file puts 256 four-byte entries, 1024 bytes, between the 128-byte head and the
  // pixels.
  Bytes b = HeadFor(kind, width, height, levels).Build();
  if (kind == Kind::Paletted8)
    for (int e = 0; e < 256; ++e) {
      const Rgba c = kColours[e % 8];
      Append(b, {c.b, c.g, c.r, 255});
    }
  // Each level's sides halve, rounding down but never below 1: 5 x 3 becomes 2 x 1 and then 1 x 1.
  for (std::uint32_t level = 0, x = width, y = height; level < levels; ++level) {
    for (std::uint32_t r = 0; r < y; ++r)
      for (std::uint32_t px = 0; px < x; ++px) AppendPixel(b, kind, IndexAt(px, r, level));
    x = std::max(1u, x / 2), y = std::max(1u, y / 2);
  }
  return b;
}

TEST_F(DDS, UncompressedFormatsArriveUprightAtEveryLevel) {
  struct Case {
    const char* label;
    Kind kind;
    std::uint32_t width, height, levels;
  };
  const std::vector<Case> cases = {
      {"32 bit BGRA", Kind::Bgra32, 64, 32, 2},       {"24 bit BGR", Kind::Bgr24, 64, 32, 2},
      {"16 bit 1:5:5:5", Kind::Argb1555, 64, 32, 2},  {"16 bit 5:6:5", Kind::Rgb565, 64, 32, 2},
      {"8 bit paletted", Kind::Paletted8, 64, 32, 2}, {"odd sides, 3 levels", Kind::Bgr24, 5, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GLuint texture = kUntouched;
    // The bytes are loaded straight from memory, with no file written.
    ASSERT_TRUE(ReadDDSTexture(UncompressedFile(c.kind, c.width, c.height, c.levels), texture));
    Keep(texture);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    for (std::uint32_t level = 0, x = c.width, y = c.height; level < c.levels; ++level) {
      SCOPED_TRACE(level);
      const Level l = ReadLevel(texture, static_cast<int>(level));
      ASSERT_EQ(l.width, static_cast<int>(x));
      ASSERT_EQ(l.height, static_cast<int>(y));
      // wrong++ == 0 reports only the first bad texel of a level but still counts all of them for
      // the check below.
      int wrong = 0;
      for (std::uint32_t ty = 0; ty < y; ++ty)
        for (std::uint32_t tx = 0; tx < x; ++tx) {
          // Texture row 0 is the file's last row of the level.
          const int i = IndexAt(static_cast<int>(tx), static_cast<int>(y - 1 - ty), static_cast<int>(level));
          // The alpha comes from AlphaOf, because each kind keeps a different alpha for the same
          // colour.
          Rgba expected = kColours[i];
          expected.a = AlphaOf(c.kind, i);
          if (l.At(static_cast<int>(tx), static_cast<int>(ty)) != expected && wrong++ == 0)
            ADD_FAILURE() << "texel " << tx << ", " << ty << ": "
                          << l.At(static_cast<int>(tx), static_cast<int>(ty)) << " instead of " << expected;
        }
      EXPECT_EQ(wrong, 0);
      x = std::max(1u, x / 2), y = std::max(1u, y / 2);
    }
  }
  // A single check after all cases catches a GL error raised by any load or read-back.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// 5:6:5 values of colours whose channels are 0 or 255.
constexpr std::array<std::uint16_t, 9> kDxtColours = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF,
                                                      0xF81F, 0xFFFF, 0x0000, 0xF800};
// A channel becomes 255 if any of its bits are set and 0 otherwise. This is exact only because
// every kDxtColours channel is all ones or all zeros: 0xFFE0 gives (255, 255, 0, 255).
Rgba Expand565(std::uint16_t v) {
  return {static_cast<std::uint8_t>((v >> 11) ? 255 : 0),
          static_cast<std::uint8_t>(((v >> 5) & 63) ? 255 : 0), static_cast<std::uint8_t>((v & 31) ? 255 : 0),
          255};
}

// 256 x 256 DXT1 with 9 levels, each a single colour: the levels hold 32768, 8192, 2048, 512, 128,
// 32, 8, 8 and 8 bytes.
Bytes Dxt1Chain(std::uint32_t flags) {
  DdsHead head;
  head.flags |= flags;
  head.width = head.height = 256;
  head.mipmapCount = 9;
  // 0x4 marks the pixel format as given by the four-character code.
  head.pixelFlags = 0x4;
  head.fourCC = "DXT1";
  Bytes b = head.Build();
  for (int level = 0; level < 9; ++level) {
    const int side = 256 >> level;
    // A level's block count is never below one block. Level 0 has 64 x 64 blocks of 8 bytes, 32768
    // bytes, while the 2 x 2 and 1 x 1 levels each still take one 8-byte block.
    const int blocks = std::max(1, side / 4) * std::max(1, side / 4);
    // Each level gets its own colour, so a level read from the wrong offset shows the wrong
    // colour.
    const Bytes block = Dxt1Block(kDxtColours[level]);
    for (int i = 0; i < blocks; ++i) b.insert(b.end(), block.begin(), block.end());
  }
  return b;
}

TEST_F(DDS, Dxt1ChainReadsEachLevelFromItsOwnBytes) {
  const Bytes file = Dxt1Chain(0x20000);
  ASSERT_EQ(file.size(), 128u + 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8);
  GLuint texture = kUntouched;
  ASSERT_TRUE(LoadTexture(scratch.Write("chain.DDS", file), texture, false, false));
  Keep(texture);
  // LevelCount stops at the first level with zero width, giving up after 20.
  EXPECT_EQ(LevelCount(texture), 9);
  for (int level = 0; level < 9; ++level) {
    SCOPED_TRACE(level);
    const Level l = ReadLevel(texture, level);
    ASSERT_EQ(l.width, 256 >> level);
    ASSERT_EQ(l.height, 256 >> level);
    const Rgba expected = Expand565(kDxtColours[level]);
    // Every texel of the level must be the level's single colour.
    EXPECT_EQ(std::count(l.texels.begin(), l.texels.end(), expected), static_cast<long>(l.texels.size()));
  }

  // Without the mipmap-count flag only level 0 is read, whatever the count says.
  GLuint single = kUntouched;
  ASSERT_TRUE(ReadDDSTexture(Dxt1Chain(0), single));
  Keep(single);
  EXPECT_EQ(LevelCount(single), 1);

  // One byte short of the last level: refused.
  GLuint shortFile = kUntouched;
  EXPECT_FALSE(ReadDDSTexture(std::span(file).first(file.size() - 1), shortFile));
  EXPECT_EQ(shortFile, kUntouched);
  // Refusing the short file must show no message.
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(DDS, Dxt3AndDxt5KeepTheirAlpha) {
  struct Case {
    const char* code;
    Bytes alphaBlock;
    std::uint8_t alpha;
  };
  // DXT1 has no alpha block and comes out opaque.
  const std::vector<Case> cases = {
      {"DXT1", {}, 255},
      {"DXT3", Bytes(8, 0x88), 0x88},             // explicit 4-bit alpha 8 everywhere
      {"DXT5", {100, 0, 0, 0, 0, 0, 0, 0}, 100},  // every index 0: alpha0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DdsHead head;
    head.width = head.height = 4;
    head.pixelFlags = 0x4;
    head.fourCC = c.code;
    Bytes file = head.Build();
    file.insert(file.end(), c.alphaBlock.begin(), c.alphaBlock.end());
    // DXT3 and DXT5 colour blocks always use four colours; end point 0 above end point 1 keeps
    // DXT1 in that mode too.
    Append(file, {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0});
    GLuint texture = kUntouched;
    // Each case is a single 4 x 4 block, so one texel at each of two corners covers the whole
    // block.
    ASSERT_TRUE(ReadDDSTexture(file, texture));
    const Level l = ReadLevel(Keep(texture), 0);
    ASSERT_EQ(l.texels.size(), 16u);
    EXPECT_EQ(l.At(0, 0), (Rgba{255, 0, 0, c.alpha}));
    EXPECT_EQ(l.At(3, 3), (Rgba{255, 0, 0, c.alpha}));
  }
}

TEST_F(DDS, RefusedFilesLeaveTheTextureAndShowNothing) {
  const Bytes good = UncompressedFile(Kind::Bgra32, 4, 4, 1);
  // Each patched case is a copy of the valid file with one 32-bit field replaced.
  const auto patched = [&](std::size_t at, std::uint32_t value) { return Patched32(good, at, value); };
  Bytes badMagic = good;
  badMagic[3] = 'X';
  Bytes dxt2 = good;
  // 0x4 makes the loader read the four-character code, and DXT2 is one it must refuse.
  Put32(dxt2, 80, 0x4);
  std::copy_n("DXT2", 4, dxt2.begin() + 84);
  // The head and the 1024-byte palette come first, so cutting at 128 + 1000 leaves the palette 24
  // bytes short.
  const Bytes paletted = UncompressedFile(Kind::Paletted8, 4, 4, 1);
  struct Case {
    const char* label;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"bad magic", badMagic},
      {"header size 123", patched(4, 123)},
      {"no pixel-format flag", patched(8, 0x1 | 0x2 | 0x4)},
      {"four-character code DXT2", dxt2},
      {"32 bit without an alpha mask", patched(104, 0)},
      {"24 bit with the alpha flag", patched(88, 24)},
      {"level data one byte short", Bytes(good.begin(), good.end() - 1)},
      {"palette cut", Bytes(paletted.begin(), paletted.begin() + 128 + 1000)},
      {"two levels promised, one there", patched(28, 2)},
      {"width 0", patched(16, 0)},
      {"width 2^31", patched(16, 0x80000000u)},
      {"head cut", Bytes(good.begin(), good.begin() + 100)},
  };
  // Each case is taken by copy so that the line below can patch it.
  for (Case c : cases) {
    SCOPED_TRACE(c.label);
    // A mipmap count is only used when 0x20000 is set, so the flags are rewritten to make the
    // loader look for the missing second level.
    if (std::string(c.label) == "two levels promised, one there") Put32(c.file, 8, 0x1 | 0x1000 | 0x20000);
    GLuint texture = kUntouched;
    EXPECT_FALSE(ReadDDSTexture(c.file, texture));
    EXPECT_EQ(texture, kUntouched);
  }
  GLuint texture = kUntouched;
  // A file that is not there is refused in the same way.
  EXPECT_FALSE(LoadTexture(scratch.Path() + "/missing.dds", texture, false, false));
  EXPECT_EQ(texture, kUntouched);
  // None of the refusals above may show a message or leave a GL error.
  EXPECT_TRUE(messages.Messages().empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The cases cover an even height, an odd height with a middle row that must stay put, a single
// row, and a single column.
TEST(FlipImageRows, ReversesRowsAndKeepsTheMiddleOne) {
  struct Case {
    std::uint32_t width, height;
  };
  for (const Case c : {Case{64, 32}, Case{3, 3}, Case{2, 1}, Case{1, 4}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<std::uint8_t> pixels(c.width * c.height * 4);
    // With i * 7 alone the bytes would repeat every 256, so two rows of a 64-pixel-wide image
    // would be identical; adding i / 256 keeps them apart.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    const std::vector<std::uint8_t> original = pixels;
    FlipImageRows(pixels.data(), c.width, c.height);
    const std::size_t row = c.width * 4;
    // Row y must now hold what row height - 1 - y held before.
    for (std::uint32_t y = 0; y < c.height; ++y)
      EXPECT_TRUE(std::equal(pixels.begin() + y * row, pixels.begin() + (y + 1) * row,
                             original.begin() + (c.height - 1 - y) * row))
          << "row " << y;
  }
}

}  // namespace
