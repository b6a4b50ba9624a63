// TGA, BMP and JPEG loading, the extension dispatch, the file probing and the texture parameters.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "materials/Textures.h"

using namespace fixtures;

namespace {

// Opaque primary colours and white, so that one sampled texel tells which file, or which block of
// a picture, it came from.
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// True only when every channel, alpha included, differs by at most `tolerance`. With 4, {255, 0,
// 0, 255} against {252, 3, 0, 255} passes, since the largest difference is 3. It is used for JPEG,
// whose decoding is lossy.
bool Near(const Rgba& a, const Rgba& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// A 1 x 1 picture of one colour in each of the four formats.
Bytes OnePixelTga(Rgba c) {
  // Type 2 is uncompressed true colour. The image ID length and colour map arguments keep their
  // defaults.
  Bytes b = TgaHeader(2, 24, 1, 1);
  // TGA stores each pixel as blue, green, red, so the loader must reverse these three bytes.
  Append(b, {c.b, c.g, c.r});
  return b;
}
Bytes OnePixelBmp(Rgba c) { return Bmp(1, 1, {{c}}); }
// The pixel-format flags 0x40 and 0x1 mark uncompressed RGB with alpha. Read as a little-endian
// 32-bit word, the masks put the bytes in the order blue, green, red, alpha, which is the order
// appended below.
Bytes OnePixelDds(Rgba c) {
  DdsHead head;
  head.width = head.height = 1;
  head.pixelFlags = 0x40 | 0x1;
  head.bitCount = 32;
  head.red = 0xff0000, head.green = 0xff00, head.blue = 0xff, head.alpha = 0xff000000;
  Bytes b = head.Build();
  Append(b, {c.b, c.g, c.r, c.a});
  return b;
}
// The default 8 x 8 is a single JPEG block of one colour. Callers compare its texels with a
// tolerance.
Bytes SolidJpeg(Rgba c, int width = 8, int height = 8) {
  Bytes pixels;
  for (int i = 0; i < width * height; ++i) Append(pixels, {c.r, c.g, c.b});
  return Jpeg(width, height, 3, pixels);
}

class Textures : public GLTest {};

// ---- TGA ------------------------------------------------------------------------------------------

struct TgaCase {
  const char* label;
  Bytes file;
  // The size of level 0 that the loader must report.
  int width, height;
  std::vector<Rgba> expected;  // bottom row first
};

// Each case pairs a hand-made file with its exact level-0 texels. TGA stores the bottom row first,
// so the expected list follows file order, with B, G, R turned into R, G, B.
std::vector<TgaCase> TgaCases() {
  std::vector<TgaCase> cases;
  {  // 32-bit: B, G, R, A in the file; the file's first row is the bottom row.
    Bytes f = TgaHeader(2, 32, 2, 2);
    Append(f, {10, 20, 30, 40, 1, 2, 3, 4, 50, 60, 70, 80, 5, 6, 7, 8});
    // Trace of the first pixel: file bytes 10, 20, 30, 40 are B, G, R, A, so the texel is {30, 20,
    // 10, 40}.
    cases.push_back(
        {"type 2, 32 bit", f, 2, 2, {{30, 20, 10, 40}, {3, 2, 1, 4}, {70, 60, 50, 80}, {7, 6, 5, 8}}});
  }
  {  // 24-bit rows of 9 bytes: not a multiple of 4.
    Bytes f = TgaHeader(2, 24, 3, 2);
    Append(f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    // 24-bit pixels gain alpha 255. The second row starts at file byte 9 (11, 12, 13), so any
    // skipping for row alignment would shift it.
    cases.push_back({"type 2, 24 bit, odd row length",
                     f,
                     3,
                     2,
                     {{3, 2, 1, 255},
                      {6, 5, 4, 255},
                      {9, 8, 7, 255},
                      {13, 12, 11, 255},
                      {16, 15, 14, 255},
                      {19, 18, 17, 255}}});
  }
  {  // The image ID field is skipped.
    // The fifth argument, 3, is the length of the ID field, and its three bytes come before the
    // single pixel.
    Bytes f = TgaHeader(2, 24, 1, 1, 3);
    Append(f, {'i', 'd', '!', 1, 2, 3});
    cases.push_back({"type 2 with image ID", f, 1, 1, {{3, 2, 1, 255}}});
  }
  {  // A run of 4 then a raw packet of 3.
    // An RLE packet header with the top bit set is a run of (low seven bits + 1) copies of one
    // pixel. Without that bit it is a raw packet of that many pixels. Here 0x83 gives 4 copies and
    // 0x02 gives three raw pixels, 7 in all.
    Bytes f = TgaHeader(10, 32, 7, 1);
    Append(f, {0x83, 10, 20, 30, 40, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const Rgba a{30, 20, 10, 40};
    cases.push_back(
        {"type 10, run and raw packets", f, 7, 1, {a, a, a, a, {3, 2, 1, 4}, {7, 6, 5, 8}, {11, 10, 9, 12}}});
  }
  {  // A run of 8 into a picture of 6 pixels is cut at the end.
    // 0x87 asks for 8 copies, but the picture holds 3 x 2 = 6, so the loader must stop at the
    // pixel count. The expectation has exactly 6 texels.
    Bytes f = TgaHeader(10, 24, 3, 2);
    Append(f, {0x87, 1, 2, 3});
    cases.push_back({"type 10, run cut at the end", f, 3, 2, std::vector<Rgba>(6, Rgba{3, 2, 1, 255})});
  }
  {  // Data end after two pixels: the rest stays black.
    // 0x01 gives two raw pixels, and the run header 0x81 has no pixel bytes after it. The last two
    // texels are expected as black with alpha 255, not a refusal.
    Bytes f = TgaHeader(10, 24, 2, 2);
    Append(f, {0x01, 1, 2, 3, 4, 5, 6, 0x81});
    cases.push_back(
        {"type 10, data run out", f, 2, 2, {{3, 2, 1, 255}, {6, 5, 4, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}});
  }
  return cases;
}

// Every case is loaded through LoadTexture and read back from level 0. The size is asserted first
// so that the texel comparison is meaningful.
TEST_F(Textures, TgaPixelsArriveAsRgbBottomRowFirst) {
  for (const TgaCase& c : TgaCases()) {
    SCOPED_TRACE(c.label);
    const std::string path = scratch.Write("picture.tga", c.file);
    GLuint texture = kUntouched;
    ASSERT_TRUE(LoadTexture(path, texture, false, true));
    Keep(texture);
    const Level level = ReadLevel(texture, 0);
    ASSERT_EQ(level.width, c.width);
    ASSERT_EQ(level.height, c.height);
    EXPECT_EQ(level.texels, c.expected);
  }
  // None of the successful loads may show a message.
  EXPECT_TRUE(messages.Messages().empty());
}

struct RefusalCase {
  const char* label;
  std::string fileName;
  Bytes file;                // empty: the file is not written
  std::string expectedText;  // "@" stands for the full path
  std::string expectedCaption;
};

// For each case, writes the file, or with no bytes only forms the path so the file is missing.
// Puts the full path where the expected text has '@'. Then it demands a false result, the variable
// left at kUntouched, and exactly one new message with that text and caption.
void ExpectRefusals(const ScratchDir& scratch, const platform::MessageCapture& messages,
                    const std::vector<RefusalCase>& cases) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    // An empty byte list cannot stand for an empty file here; it always means no file.
    const std::string path =
        c.file.empty() ? scratch.Path() + "/" + c.fileName : scratch.Write(c.fileName, c.file);
    std::string text = c.expectedText;
    // Only the first '@' is replaced, which is enough because each expected text names the path at
    // most once.
    if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, path);
    // Messages are counted from this point, so those left by earlier cases in the loop do not
    // count.
    const std::size_t before = messages.Messages().size();
    GLuint texture = kUntouched;
    EXPECT_FALSE(LoadTexture(path, texture, false, false));
    EXPECT_EQ(texture, kUntouched);
    // This is an assertion so that back() is never read from a list that received no message.
    ASSERT_EQ(messages.Messages().size(), before + 1);
    EXPECT_EQ(messages.Messages().back().text, text);
    EXPECT_EQ(messages.Messages().back().caption, c.expectedCaption);
  }
}

TEST_F(Textures, TgaRefusalsShowTheirMessageAndLeaveTheTexture) {
  // 4 x 4 pixels of 3 bytes need 48 bytes, and only 10 are given.
  Bytes shortPixels = TgaHeader(2, 24, 4, 4);
  Append(shortPixels, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The header claims 65535 x 65535. Each 0xFF packet is a run of 128, so the data covers only 256
  // pixels of that size.
  Bytes lyingRle = TgaHeader(10, 32, 65535, 65535);
  Append(lyingRle, {0xFF, 1, 2, 3, 4, 0xFF, 1, 2, 3, 4});
  // A TGA header is 18 bytes, so cutting the file to 10 leaves no complete header.
  Bytes truncatedHeader = TgaHeader(2, 24, 1, 1);
  truncatedHeader.resize(10);
  // Texts are compared exactly, \r pairs included. The missing file gets a different caption from
  // the other refusals.
  const std::vector<RefusalCase> cases = {
      {"colour-mapped type 1", "a.tga", TgaHeader(1, 8, 1, 1, 0, 1),
       "Couldn't load \"@\". Only TGA type 2 and 10 supported.\r\rTGA Type: 1", "TGA File Error"},
      {"16 bit", "b.tga", TgaHeader(2, 16, 1, 1),
       "Couldn't load \"@\". Only 24 and 32 bit TGA files supported.\r\rColour Depth: 16", "TGA File Error"},
      {"48 bit", "c.tga", TgaHeader(10, 48, 1, 1),
       "Couldn't load \"@\". Only 24 and 32 bit TGA files supported.\r\rColour Depth: 48", "TGA File Error"},
      {"colour map on a true-colour picture", "d.tga", TgaHeader(2, 24, 1, 1, 0, 1),
       "Couldn't load \"@\". Colormapped TGA files not supported.", "TGA File Error"},
      {"pixel data short", "e.tga", shortPixels, "Couldn't read file \"@\".", "TGA File Error"},
      {"header short", "f.tga", truncatedHeader, "Couldn't read file \"@\".", "TGA File Error"},
      {"RLE size beyond any data", "g.tga", lyingRle, "Couldn't read file \"@\".", "TGA File Error"},
      {"missing file", "missing.tga", {}, "File not found  - @", "TGA Texture"},
  };
  ExpectRefusals(scratch, messages, cases);
}

// ---- BMP ------------------------------------------------------------------------------------------

TEST_F(Textures, BmpRowsKeepFileOrderAndLoseTheirPadding) {
  // 3 x 2 pixels: rows of 9 bytes padded to 12.
  const std::vector<std::vector<Rgba>> rows = {{{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}},
                                               {{11, 12, 13, 255}, {14, 15, 16, 255}, {17, 18, 19, 255}}};
  // Both heights below expect the same texels: the rows in the order they are passed to Bmp,
  // flattened.
  std::vector<Rgba> expected;
  for (const auto& row : rows) expected.insert(expected.end(), row.begin(), row.end());
  for (int height : {2, -2}) {  // bottom-up, and top-down as a negative height
    SCOPED_TRACE(height);
    GLuint texture = kUntouched;
    ASSERT_TRUE(LoadTexture(scratch.Write("picture.bmp", Bmp(3, height, rows)), texture, false, true));
    Keep(texture);
    const Level level = ReadLevel(texture, 0);
    ASSERT_EQ(level.width, 3);
    ASSERT_EQ(level.height, 2);
    EXPECT_EQ(level.texels, expected);
  }
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(Textures, BmpPixelsStartWhereTheFileHeaderSays) {
  // A larger information header (as newer writers put out) moves the pixels to offset 138.
  Bytes f = Bmp(1, 1, {{{200, 100, 50, 255}}});
  // Keeps the 14-byte file header and the 40-byte information header, 54 bytes in all.
  Bytes moved(f.begin(), f.begin() + 54);
  // Pads with zeros up to 138 = 14 + 124, the room a 124-byte information header takes.
  moved.resize(138, 0);
  // The file header's pixel-offset field, at byte 10, now points past the padding.
  Put32(moved, 10, 138);
  // The information-header size field, at byte 14, is set to 124 to match.
  Put32(moved, 14, 124);
  // The pixel rows follow at offset 138, so a loader that assumed offset 54 would read zeros.
  moved.insert(moved.end(), f.begin() + 54, f.end());
  GLuint texture = kUntouched;
  ASSERT_TRUE(LoadTexture(scratch.Write("v5.bmp", moved), texture, false, true));
  Keep(texture);
  EXPECT_EQ(ReadLevel(texture, 0).At(0, 0), (Rgba{200, 100, 50, 255}));
}

TEST_F(Textures, BmpRefusalsShowTheirMessageAndLeaveTheTexture) {
  // 4 x 4 at 24 bit gives rows of 12 bytes with no row padding, so each patch below changes only
  // one header field.
  const Bytes good = Bmp(4, 4, std::vector<std::vector<Rgba>>(4, std::vector<Rgba>(4, kRed)));
  // Cutting 5 bytes leaves the pixel block short of the 48 bytes the header promises.
  Bytes shortPixels(good.begin(), good.end() - 5);
  const std::string unsupported = "Couldn't load \"@\". Only uncompressed 24 bit BMP files supported.";
  // The patched offsets are fields of the BMP information header: 18 width, 22 height, 28 bit
  // count, 30 compression, 34 image size, 46 palette colours used. 1000 palette entries cannot fit
  // in this file.
  const std::vector<RefusalCase> cases = {
      {"missing file", "missing.bmp", {}, "Error opening @", "BMP Unit"},
      {"headers short", "a.bmp", Bytes(good.begin(), good.begin() + 30), "Error reading bitmap header",
       "BMP Unit"},
      {"palette block short", "b.bmp", Patched32(good, 46, 1000), "Error reading palette", "BMP Unit"},
      {"pixel block short", "c.bmp", shortPixels, "Error reading bitmap data", "BMP Unit"},
      {"image size beyond the file", "d.bmp", Patched32(good, 34, 100000), "Error reading bitmap data",
       "BMP Unit"},
      {"8 bit", "e.bmp", Patched16(good, 28, 8), unsupported, "BMP Unit"},
      {"compressed", "f.bmp", Patched32(good, 30, 1), unsupported, "BMP Unit"},
      {"absurd width", "g.bmp", Patched32(good, 18, 0x7FFFFFFF),
       "Couldn't load \"@\". Unsupported picture size 2147483647 x 4.", "BMP Unit"},
      {"zero height", "h.bmp", Patched32(good, 22, 0), "Couldn't load \"@\". Unsupported picture size 4 x 0.",
       "BMP Unit"},
  };
  ExpectRefusals(scratch, messages, cases);
}

// ---- JPEG -----------------------------------------------------------------------------------------

// A 24 x 16 picture of 8 x 8 blocks: top-left red, top-right green, bottom-left blue, the rest
// white. In `components` bytes per pixel (grey pictures use grey levels of those colours).
Bytes BlockPicture(int components) {
  // The picture is 3 x 2 blocks of 8 x 8, and only three blocks get a colour. Each corner sampled
  // later therefore falls in a different colour.
  const auto colourAt = [](int x, int y) {
    const int bx = x / 8, by = y / 8;
    if (bx == 0 && by == 0) return kRed;
    if (bx == 2 && by == 0) return kGreen;
    if (bx == 0 && by == 1) return kBlue;
    return kWhite;
  };
  Bytes pixels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      const Rgba c = colourAt(x, y);
      // The grey level is (r + 2g + b) / 4: red and blue give 63, green 127 and white 255, so the
      // grey of each colour can still be told from the others.
      if (components == 1) pixels.push_back(static_cast<std::uint8_t>((c.r + 2 * c.g + c.b) / 4));
      if (components == 3) Append(pixels, {c.r, c.g, c.b});
      if (components == 4) Append(pixels, {c.r, c.g, c.b, 255});  // inverted CMYK of an ink-free picture
    }
  return pixels;
}

// Each kind of JPEG must load as 24 x 16, with the picture's top row in the texture's last row.
TEST_F(Textures, JpegTopLeftPixelEndsUpInTheLastRow) {
  struct Case {
    const char* label;
    int components;
    bool progressive;
  };
  for (const Case& c : {Case{"baseline", 3, false}, Case{"progressive", 3, true},
                        Case{"grey-scale", 1, false}, Case{"Adobe CMYK", 4, false}}) {
    SCOPED_TRACE(c.label);
    const Bytes file = Jpeg(24, 16, c.components, BlockPicture(c.components), c.progressive);
    GLuint texture = kUntouched;
    ASSERT_TRUE(LoadTexture(scratch.Write("picture.jpg", file), texture, false, true));
    Keep(texture);
    const Level level = ReadLevel(texture, 0);
    ASSERT_EQ(level.width, 24);
    ASSERT_EQ(level.height, 16);
    // Colour pictures, the CMYK one included, must come out as the original RGB. Grey ones come
    // out as the grey level from the same formula as BlockPicture.
    const auto expected = [&](Rgba colour) {
      if (c.components != 1) return colour;
      const auto grey = static_cast<std::uint8_t>((colour.r + 2 * colour.g + colour.b) / 4);
      return Rgba{grey, grey, grey, 255};
    };
    // Picture pixel (x, y) from the top is texel (x, 15 - y).
    EXPECT_TRUE(Near(level.At(0, 15), expected(kRed), 4)) << level.At(0, 15);
    EXPECT_TRUE(Near(level.At(23, 15), expected(kGreen), 4)) << level.At(23, 15);
    EXPECT_TRUE(Near(level.At(0, 0), expected(kBlue), 4)) << level.At(0, 0);
    EXPECT_TRUE(Near(level.At(23, 0), expected(kWhite), 4)) << level.At(23, 0);
  }
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(Textures, CorruptJpegGivesTheJpegMessage) {
  const Bytes good = SolidJpeg(kGreen, 16, 16);
  Bytes hugeFrame = good;
  // Stops eight bytes before the end so that the writes at i + 5 to i + 8 stay inside the buffer.
  // Only the first SOF0 marker is patched.
  for (std::size_t i = 0; i + 8 < hugeFrame.size(); ++i)
    if (hugeFrame[i] == 0xFF && hugeFrame[i + 1] == 0xC0) {  // SOF0: height and width at +5 and +7
      // Height and width are big-endian 16-bit values. The pair 0xEA, 0x60 sets both to the 60000
      // in the case label.
      hugeFrame[i + 5] = hugeFrame[i + 7] = 0xEA;
      hugeFrame[i + 6] = hugeFrame[i + 8] = 0x60;
      break;
    }
  const std::string message = "Couldn't load JPG - \"@\"";
  // Every JPEG failure, a missing file included, gives one and the same text and caption.
  const std::vector<RefusalCase> cases = {
      {"not a JPEG", "a.jpg", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, message,
       "BMP Unit"},
      {"start marker only", "b.jpg", Bytes{0xFF, 0xD8}, message, "BMP Unit"},
      {"cut inside the headers", "c.jpg", Bytes(good.begin(), good.begin() + 40), message, "BMP Unit"},
      {"60000 x 60000 frame", "d.jpg", hugeFrame, message, "BMP Unit"},
      {"missing file", "missing.jpg", {}, message, "BMP Unit"},
  };
  ExpectRefusals(scratch, messages, cases);
}

// ---- Dispatch, probing, parameters ---------------------------------------------------------------

TEST_F(Textures, ExtensionChoosesTheLoaderWhateverItsCase) {
  // The same JPEG bytes go into every file, so only the name decides whether the JPEG loader is
  // used.
  const Bytes jpeg = SolidJpeg(kGreen);
  struct Case {
    const char* name;
    bool loads;
  };
  // The case of the extension does not matter, but only ".jpg" at the very end counts. ".jpeg", no
  // extension, ".png" and ".jpg.bak" are all declined without a message.
  for (const Case& c : {Case{"a.Jpg", true}, Case{"b.JPG", true}, Case{"c.jpeg", false}, Case{"d", false},
                        Case{"e.png", false}, Case{"f.jpg.bak", false}}) {
    SCOPED_TRACE(c.name);
    GLuint texture = kUntouched;
    EXPECT_EQ(LoadTexture(scratch.Write(c.name, jpeg), texture, false, false), c.loads);
    if (c.loads) {
      EXPECT_TRUE(Near(ReadLevel(Keep(texture), 0).At(0, 0), kGreen, 4));
    } else {
      EXPECT_EQ(texture, kUntouched);
    }
  }
  EXPECT_TRUE(messages.Messages().empty());
}

// Each case writes its files to its own folder setN/, so files from earlier cases cannot be found.
TEST_F(Textures, FindAndLoadProbesBmpDdsTgaJpgInThatOrder) {
  struct Case {
    std::vector<std::string> present;
    const char* name;
    Rgba expected;
  };
  // The extension in the name, in any case, is set aside. With all four present, BMP wins even for
  // "wall.jpg", and "wall.TGA" with only a JPEG present still finds the JPEG.
  const std::vector<Case> cases = {
      {{"bmp", "dds", "tga", "jpg"}, "wall.jpg", kRed},
      {{"dds", "tga", "jpg"}, "wall", kGreen},
      {{"tga", "jpg"}, "wall.jpg", kBlue},
      {{"jpg"}, "wall.TGA", kWhite},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string dir = "set" + std::to_string(i) + "/";
    for (const std::string& kind : cases[i].present) {
      if (kind == "bmp") scratch.Write(dir + "wall.bmp", OnePixelBmp(kRed));
      if (kind == "dds") scratch.Write(dir + "wall.dds", OnePixelDds(kGreen));
      if (kind == "tga") scratch.Write(dir + "wall.tga", OnePixelTga(kBlue));
      if (kind == "jpg") scratch.Write(dir + "wall.jpg", SolidJpeg(kWhite));
    }
    GLuint texture = kUntouched;
    ASSERT_TRUE(FindAndLoadTexture(scratch.Path() + "/" + dir, cases[i].name, texture, false, false));
    EXPECT_TRUE(Near(ReadLevel(Keep(texture), 0).At(0, 0), cases[i].expected, 4));
  }
  // The shader manager's form: no folder, the whole path as the name.
  GLuint texture = kUntouched;
  // set2 holds a TGA and a JPEG, so blue shows that the TGA was probed first, although the path
  // ends in .jpg.
  ASSERT_TRUE(FindAndLoadTexture("", scratch.Path() + "/set2/wall.jpg", texture, false, false));
  EXPECT_TRUE(Near(ReadLevel(Keep(texture), 0).At(0, 0), kBlue, 4));
  EXPECT_TRUE(messages.Messages().empty());
}

// Here a failure sets the variable to 0, while LoadTexture's refusals leave it untouched. Names
// whose ".." climbs out of inside/ are refused even though outside/wall.tga exists.
TEST_F(Textures, FindAndLoadGivesZeroWhenNothingIsThereOrTheNameLeavesTheFolder) {
  scratch.Write("outside/wall.tga", OnePixelTga(kRed));
  scratch.Write("inside/other.tga", OnePixelTga(kRed));
  for (const char* name : {"wall", "../outside/wall", "sub/../../outside/wall.tga"}) {
    SCOPED_TRACE(name);
    GLuint texture = kUntouched;
    EXPECT_FALSE(FindAndLoadTexture(scratch.Path() + "/inside/", name, texture, false, false));
    EXPECT_EQ(texture, 0u);
  }
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(Textures, FlagsChooseFiltersAndMipmapChain) {
  // 8 x 4 has the chain 8 x 4, 4 x 2, 2 x 1, 1 x 1, which is four levels.
  Bytes eightByFour = TgaHeader(2, 32, 8, 4);
  eightByFour.resize(eightByFour.size() + 8 * 4 * 4, 0x80);
  // Neither side of 5 x 3 is a power of two, so its level count is left unchecked (levels -1) and
  // only the 1 x 1 end is tested.
  Bytes fiveByThree = TgaHeader(2, 24, 5, 3);
  fiveByThree.resize(fiveByThree.size() + 5 * 3 * 3, 0x40);
  struct Case {
    const char* label;
    const Bytes& file;
    bool nearestMag, noMipmaps;
    GLenum wrap;
    GLint mag, min;
    int levels;
  };
  // With mipmaps off, both filters come out nearest whatever nearestMag says. The requested wrap
  // mode is set on both axes.
  const std::vector<Case> cases = {
      {"default", eightByFour, false, false, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, 4},
      {"nearest magnification", eightByFour, true, false, GL_REPEAT, GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR, 4},
      {"no mipmaps", eightByFour, false, true, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, 1},
      {"no mipmaps, nearest", eightByFour, true, true, GL_REPEAT, GL_NEAREST, GL_NEAREST, 1},
      {"sides not powers of two", fiveByThree, false, false, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GLuint texture = kUntouched;
    // Disabling GL_TEXTURE_2D first makes the later check show that the loader enables it itself.
    glDisable(GL_TEXTURE_2D);
    ASSERT_TRUE(LoadTextureFile(scratch.Write("p.tga", c.file), texture, c.nearestMag, c.noMipmaps,
                                GL_TEXTURE_2D, c.wrap));
    Keep(texture);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_MAG_FILTER), c.mag);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_MIN_FILTER), c.min);
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_WRAP_S), static_cast<GLint>(c.wrap));
    EXPECT_EQ(TexParameter(texture, GL_TEXTURE_WRAP_T), static_cast<GLint>(c.wrap));
    const int levels = LevelCount(texture);
    if (c.levels > 0) {
      EXPECT_EQ(levels, c.levels);
    }
    // The last level is read even without mipmaps, in which case it is level 0.
    const Level last = ReadLevel(texture, levels - 1);
    if (!c.noMipmaps) {
      // A product of 1 needs both sides to be 1, so a chain that stops at 2 x 1 fails.
      EXPECT_EQ(last.width * last.height, 1) << "the chain reaches 1 x 1";
    }
  }
  // No GL error may be left over after all cases.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Textures, ContentPathsWithBackslashesAndOtherCaseLoad) {
  // The logo's path: the program folder, then "\textures\newtonstrip.jpg", as the file system
  // happens to spell it in another case.
  scratch.Write("Textures/NewtonStrip.JPG", SolidJpeg(kBlue, 32, 8));
  // The folder holds "Textures/NewtonStrip.JPG". Both paths spell it in lower case with
  // backslashes, the second with a doubled separator, and both must still load at 32 x 8.
  for (const std::string& path :
       {scratch.Path() + "\\textures\\newtonstrip.jpg", scratch.Path() + "\\\\textures\\newtonstrip.jpg"}) {
    SCOPED_TRACE(path);
    GLuint texture = 0;
    ASSERT_TRUE(LoadTexture(path, texture, false, false));
    const Level level = ReadLevel(Keep(texture), 0);
    EXPECT_EQ(level.width, 32);
    EXPECT_EQ(level.height, 8);
  }
  EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace

// ---- The mipmap chain -----------------------------------------------------------------------------

namespace {

// GLU's own levels as the reference: built from tightly packed rows at unpack alignment 1, the one
// layout in which GLU never reads past its buffers (it uploads its tight levels under the caller's
// alignment).
GLuint GluReference(int width, int height, GLenum format, const std::vector<std::uint8_t>& tight) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // GLU reads the tight rows at alignment 1. The alignment goes back to 4, the GL default,
  // afterwards.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width, height, format, GL_UNSIGNED_BYTE, tight.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return texture;
}

// Every level of `ours` equals the same level of `reference`, byte for byte.
void ExpectSameLevels(GLuint ours, GLuint reference) {
  const int levels = LevelCount(reference);
  // This is asserted so that the loop never reads a level the loader did not make.
  ASSERT_EQ(LevelCount(ours), levels);
  for (int level = 0; level < levels; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Level a = ReadLevel(ours, level), b = ReadLevel(reference, level);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int differing = 0;
    // Counts every differing texel instead of stopping at the first, so a failure reports how many
    // differ.
    for (std::size_t i = 0; i < a.texels.size(); ++i) differing += !(a.texels[i] == b.texels[i]);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace

// The chain is built by the loader itself; every level must equal, byte for byte, what
// gluBuild2DMipmaps gives for the same picture (tolerance 0), whatever the unpack modes the
// caller's rows are laid out in.
TEST_F(Textures, MipmapChainMatchesGluLevelForLevel) {
  struct Case {
    const char* label;
    int width, height;
    GLenum format;
    GLint alignment;
    GLint rowLength = 0, skipRows = 0, skipPixels = 0;
  };
  const std::vector<Case> cases = {
      {"square RGBA", 64, 64, GL_RGBA, 4},
      {"wide RGB, packed rows", 32, 8, GL_RGB, 1},
      {"tall RGBA", 4, 32, GL_RGBA, 4},
      {"one column RGB, packed", 1, 16, GL_RGB, 1},
      {"one column, RGB rows padded to 4 bytes", 1, 16, GL_RGB, 4},
      {"two columns, RGB rows padded to 8 bytes", 2, 16, GL_RGB, 4},
      {"one row RGBA", 16, 1, GL_RGBA, 1},
      {"2 x 2 RGB, rows padded to 8 bytes", 2, 2, GL_RGB, 4},
      {"1 x 1", 1, 1, GL_RGBA, 4},
      {"a window of a wider picture: row length, skipped rows and pixels", 8, 4, GL_RGB, 2, 13, 3, 5},
      {"sides not powers of two: scaled", 48, 20, GL_RGB, 1},
      {"sides not powers of two, RGB rows padded", 3, 5, GL_RGB, 4},
  };
  std::uint32_t seed = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t components = c.format == GL_RGB ? 3 : 4;
    const std::size_t rowPixels = c.rowLength > 0 ? c.rowLength : c.width;
    // The row length is rounded up to the alignment. One RGB column at alignment 4 gives (3 + 3) /
    // 4 * 4 = 4 bytes. The window case, 13 RGB pixels at alignment 2, gives 40.
    const std::size_t stride = (rowPixels * components + c.alignment - 1) / c.alignment * c.alignment;
    // Holds the skipped rows plus the picture's rows; for the window case that is 40 x (3 + 4) =
    // 280 bytes.
    std::vector<std::uint8_t> pixels(stride * (c.skipRows + c.height));
    for (std::uint8_t& p : pixels)
      p = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<std::uint8_t> tight;  // the same picture, rows tightly packed
    // Copies out just the picture: row skipRows + y, starting skipPixels pixels in, width pixels
    // long.
    for (int y = 0; y < c.height; ++y) {
      const auto row =
          pixels.begin() + static_cast<std::ptrdiff_t>((c.skipRows + y) * stride + c.skipPixels * components);
      tight.insert(tight.end(), row, row + static_cast<std::ptrdiff_t>(c.width * components));
    }
    const GLuint reference = Keep(GluReference(c.width, c.height, c.format, tight));

    // These are the caller's unpack modes, under which UploadMipmaps must read `pixels`, padding,
    // wider rows and skipped regions included.
    const std::pair<GLenum, GLint> modes[] = {{GL_UNPACK_ALIGNMENT, c.alignment},
                                              {GL_UNPACK_ROW_LENGTH, c.rowLength},
                                              {GL_UNPACK_SKIP_ROWS, c.skipRows},
                                              {GL_UNPACK_SKIP_PIXELS, c.skipPixels}};
    for (const auto& [mode, value] : modes) glPixelStorei(mode, value);
    GLuint ours = 0;
    glGenTextures(1, &ours);
    Keep(ours);
    glBindTexture(GL_TEXTURE_2D, ours);
    // Sizes are passed as 16-bit values, and every case here fits.
    UploadMipmaps(GL_TEXTURE_2D, static_cast<std::uint16_t>(c.width), static_cast<std::uint16_t>(c.height),
                  c.format, pixels.data());
    // Each mode must read back as it was set. It is then put back to its GL default (alignment 4,
    // the others 0), so the next case and GluReference start from defaults.
    for (const auto& [mode, value] : modes) {
      GLint after = -1;
      glGetIntegerv(mode, &after);
      EXPECT_EQ(after, value) << "the unpack modes are put back";
      glPixelStorei(mode, mode == GL_UNPACK_ALIGNMENT ? 4 : 0);
    }
    ExpectSameLevels(ours, reference);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// BMP rows are padded to 4 bytes: pictures 1 or 2 pixels wide get the levels of their own pixels.
TEST_F(Textures, NarrowBmpMipmapsHoldThePicturesOwnPixels) {
  std::uint32_t seed = 777;
  // Rows of 3, 6 and 9 bytes are padded to 4, 8 and 12 bytes in the file.
  for (int width : {1, 2, 3}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const int height = 16;
    std::vector<std::vector<Rgba>> rows(height, std::vector<Rgba>(width));
    std::vector<std::uint8_t> tight;
    for (auto& row : rows)
      for (Rgba& p : row) {
        // Red takes the top byte of the new seed, and green and blue take lower bytes of that same
        // value.
        p = {static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24),
             static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(seed >> 8), 255};
        tight.insert(tight.end(), {p.r, p.g, p.b});
      }
    GLuint texture = 0;
    ASSERT_TRUE(LoadTexture(scratch.Write("narrow.bmp", Bmp(width, height, rows)), texture, false, false));
    Keep(texture);
    // The reference is built from the unpadded RGB copy, so any padding byte that enters the
    // loader's levels shows up as a difference.
    ExpectSameLevels(texture, Keep(GluReference(width, height, GL_RGB, tight)));
  }
}

// Rounding: 2 x 2 blocks to nearest, pairs of a one-pixel-high row down.
TEST(MipmapStep, BlocksRoundToNearestAndPairsRoundDown) {
  const std::uint8_t square[] = {1, 2, 3, 0, 10, 20, 30, 40,  // two RGBA pixels a row
                                 0, 0, 0, 1, 11, 21, 31, 41};
  std::uint8_t out[4] = {};
  // Arguments: 2 x 2 pixels, 8 bytes a row, 4 bytes a pixel.
  HalveImage(square, 2, 2, 8, 4, out);
  // (1 + 10 + 0 + 11 + 2) / 4 = 6, (2 + 20 + 0 + 21 + 2) / 4 = 11, (3 + 30 + 0 + 31 + 2) / 4 = 16,
  // (0 + 40 + 1 + 41 + 2) / 4 = 21
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{6, 11, 16, 21}));
  const std::uint8_t row[] = {1, 2, 3, 4, 6, 8};  // two RGB pixels
  std::uint8_t pair[3] = {};
  // Two RGB pixels in one row of 6 bytes. Each pair is summed and halved, rounding down, so (3 +
  // 8) / 2 gives 5, not 6.
  HalveImage(row, 2, 1, 6, 3, pair);
  EXPECT_EQ(std::vector<int>(pair, pair + 3), (std::vector<int>{2, 4, 5}));
}
