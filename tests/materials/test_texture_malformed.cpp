// Damaged image files: cut at every length and with bytes changed at random, every loader ends in
// a texture, or a refusal with its message (none for DDS), and never touches memory it does not
// own (run these under AddressSanitizer).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "materials/Textures.h"

using namespace fixtures;

namespace {

class MalformedImages : public GLTest {
 protected:
  // Loads one damaged file and checks that the outcome is consistent: a texture on success;
  // otherwise the variable untouched and exactly one message (DDS: none).
  void LoadAndCheck(const std::string& name, const Bytes& bytes) {
    const std::string path = scratch.Write(name, bytes);
    const bool dds = name.ends_with(".dds");
    messages.Clear();
    GLuint texture = kUntouched;
    const bool ok = LoadTexture(path, texture, false, true);
    if (ok) {
      EXPECT_NE(texture, kUntouched);
      EXPECT_TRUE(glIsTexture(texture));
      glDeleteTextures(1, &texture);
    } else {
      EXPECT_EQ(texture, kUntouched);
      EXPECT_EQ(messages.Messages().size(), dds ? 0u : 1u);
    }
    while (glGetError() != GL_NO_ERROR) {
    }
  }
};

struct Sample {
  std::string name;
  Bytes bytes;
};

std::vector<Sample> Samples() {
  std::vector<Sample> samples;
  {
    Bytes f = TgaHeader(2, 32, 4, 4, 2);
    Append(f, {'i', 'd'});
    for (int i = 0; i < 16 * 4; ++i) f.push_back(static_cast<std::uint8_t>(i * 5));
    samples.push_back({"plain32.tga", f});
  }
  {
    Bytes f = TgaHeader(10, 24, 5, 3);
    Append(f, {0x84, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x85, 13, 14, 15});
    samples.push_back({"rle24.tga", f});
  }
  {
    std::vector<std::vector<Rgba>> rows(3, std::vector<Rgba>(5, Rgba{10, 20, 30, 255}));
    samples.push_back({"picture.bmp", Bmp(5, 3, rows)});
  }
  {
    Bytes pixels;
    for (int i = 0; i < 16 * 16; ++i)
      Append(pixels, {static_cast<std::uint8_t>(i), 100, static_cast<std::uint8_t>(255 - i)});
    samples.push_back({"baseline.jpg", Jpeg(16, 16, 3, pixels, false, 90)});
    samples.push_back({"progressive.jpg", Jpeg(16, 16, 3, pixels, true, 90)});
  }
  {
    DdsHead head;
    head.flags |= 0x20000;
    head.width = head.height = 8;
    head.mipmapCount = 4;
    head.pixelFlags = 0x4;
    head.fourCC = "DXT1";
    Bytes f = head.Build();
    for (int blocks : {4, 1, 1, 1})
      for (int i = 0; i < blocks; ++i) {
        const Bytes b = Dxt1Block(0xF800);
        f.insert(f.end(), b.begin(), b.end());
      }
    samples.push_back({"dxt1.dds", f});
  }
  {
    DdsHead head;
    head.flags |= 0x20000;
    head.width = head.height = 4;
    head.mipmapCount = 2;
    head.pixelFlags = 0x20;
    head.bitCount = 8;
    head.pitch = 4;
    Bytes f = head.Build();
    for (int i = 0; i < 1024 + 16 + 4; ++i) f.push_back(static_cast<std::uint8_t>(i * 3));
    samples.push_back({"paletted.dds", f});
  }
  {
    DdsHead head;
    head.width = 3;
    head.height = 2;
    head.pixelFlags = 0x40;
    head.bitCount = 16;
    head.red = 0xf800, head.green = 0x7e0, head.blue = 0x1f;
    Bytes f = head.Build();
    f.resize(f.size() + 3 * 2 * 2, 0x5A);
    samples.push_back({"rgb565.dds", f});
  }
  return samples;
}

TEST_F(MalformedImages, CutAtEveryLength) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    // The whole file loads...
    GLuint texture = kUntouched;
    ASSERT_TRUE(LoadTexture(scratch.Write(s.name, s.bytes), texture, false, true));
    glDeleteTextures(1, &texture);
    // ...and every shorter piece of it is handled.
    for (std::size_t length = 0; length < s.bytes.size(); ++length) {
      SCOPED_TRACE(length);
      LoadAndCheck(s.name, Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(MalformedImages, RandomlyChangedBytes) {
  std::mt19937 random(20261216);
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = s.bytes;
      // Mostly in the headers, where sizes and offsets live.
      const std::size_t span = round % 3 == 0 ? damaged.size() : std::min<std::size_t>(damaged.size(), 128);
      const int changes = 1 + round % 3;
      for (int c = 0; c < changes; ++c) {
        const std::size_t at = random() % span;
        const unsigned pick = random() % 4;
        damaged[at] = pick == 0 ? 0x00 : pick == 1 ? 0xFF : static_cast<std::uint8_t>(random());
      }
      SCOPED_TRACE(round);
      LoadAndCheck(s.name, damaged);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
