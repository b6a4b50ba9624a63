// The image tool's writers: run-length TGA decodes to the plain pixels, BMP rows, JPEG through
// libjpeg, and the sizes the level compiler reads back from each format.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ImageFile.h"
#include "ImageSize.h"
#include "TestSupport.h"
#include "Textures.h"
#include "tools/ContentFixtures.h"

using contentfixtures::TempDir;
using keztex::Image;

namespace {

// Decodes a type 10 TGA's packets independently of the writer; fails on a packet that runs past
// the image or across a row.
std::vector<std::uint8_t> DecodeRle(const std::vector<std::uint8_t>& file, int width, int height, int bpp) {
  std::vector<std::uint8_t> out;
  // A TGA header is 18 bytes, followed by an image ID whose length is byte 0, so pixel data starts
  // at 18 + file[0].
  std::size_t pos = 18 + file[0];
  const std::size_t total = std::size_t(width) * height;
  // Decoding stops once width * height pixels of bpp bytes each have been produced.
  while (out.size() < total * bpp) {
    if (pos >= file.size()) {
      ADD_FAILURE() << "data ends after " << out.size() / bpp << " pixels";
      break;
    }
    const std::uint8_t c = file[pos++];
    // The low 7 bits hold the count minus one, so a packet covers 1 to 128 pixels. The high bit
    // 0x80 marks a run packet (one pixel repeated) and a clear bit marks a raw packet (count
    // pixels follow).
    const std::size_t count = (c & 0x7F) + 1;
    // x is the column of the next pixel. For example, at width 300 the third packet of a row
    // starts at x = 256, and a count of 128 would end at 384, past the row.
    const std::size_t x = (out.size() / bpp) % width;
    EXPECT_LE(x + count, std::size_t(width)) << "packet crosses a row";
    for (std::size_t k = 0; k < count; ++k) {
      // A run packet rereads the same pixel for every copy, while a raw packet reads its k-th
      // pixel.
      const std::size_t from = c & 0x80 ? pos : pos + k * bpp;
      if (from + bpp > file.size()) {
        ADD_FAILURE() << "packet past the end of the data";
        return out;
      }
      out.insert(out.end(), file.begin() + from, file.begin() + from + bpp);
    }
    // pos skips one pixel for a run packet or count pixels for a raw one.
    pos += c & 0x80 ? bpp : count * bpp;
  }
  // pos must end exactly at the end of the file, so the writer may add nothing after the pixels.
  EXPECT_EQ(pos, file.size()) << "bytes left after the image";
  return out;
}

// Channel k gets value * (k + 1), truncated to a byte, so the channels of a pixel differ. For
// example, value 7 gives 7, 14, 21.
Image Pattern(int width, int height, int channels, const std::function<int(int, int)>& value) {
  Image img(width, height, channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < channels; ++k) img.At(x, y)[k] = static_cast<std::uint8_t>(value(x, y) * (k + 1));
  return img;
}

TEST(KeztexWriters, RunLengthTgaDecodesToThePlainPixels) {
  const struct {
    const char* what;
    Image image;
  } cases[] = {
      {"one colour, runs longer than a packet", Pattern(300, 3, 3, [](int, int) { return 7; })},
      {"every pixel different", Pattern(130, 2, 3, [](int x, int y) { return x + y; })},
      {"pairs and singles", Pattern(37, 4, 3, [](int x, int y) { return (x / 2) % 3 == 0 ? x / 2 : x + y; })},
      {"with alpha", Pattern(129, 3, 4, [](int x, int) { return x < 128 ? 1 : 2; })},
      {"one pixel", Pattern(1, 1, 3, [](int, int) { return 9; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> plain = keztex::EncodeTga(c.image, false);
    const std::vector<std::uint8_t> rle = keztex::EncodeTga(c.image, true);
    // Byte 2 is the image type: 2 is uncompressed true colour and 10 is run-length true colour.
    // Byte 16 is the bits per pixel.
    EXPECT_EQ(plain[2], 2);
    EXPECT_EQ(rle[2], 10);
    EXPECT_EQ(rle[16], c.image.channels * 8);
    // The plain payload is everything after its 18-byte header, which requires the plain file to
    // have no image ID and no trailer.
    const std::vector<std::uint8_t> payload(plain.begin() + 18, plain.end());
    EXPECT_EQ(DecodeRle(rle, c.image.width, c.image.height, c.image.channels), payload);
  }
  // Plain rows go bottom first, B G R A.
  Image img(2, 2, 4);
  // In a 2-row image, y = 1 is the bottom row, so with the bottom row first this pixel opens the
  // payload. R, G, B = 10, 20, 30 come out as 30, 20, 10, with alpha 40 kept last.
  img.At(0, 1)[0] = 10, img.At(0, 1)[1] = 20, img.At(0, 1)[2] = 30, img.At(0, 1)[3] = 40;
  const std::vector<std::uint8_t> plain = keztex::EncodeTga(img, false);
  EXPECT_EQ(std::vector<std::uint8_t>(plain.begin() + 18, plain.begin() + 22),
            (std::vector<std::uint8_t>{30, 20, 10, 40}));
}

TEST(KeztexWriters, BmpIsBottomUpBgrWithRowsPaddedToFourBytes) {
  Image img(3, 2, 3);
  for (int x = 0; x < 3; ++x) {
    img.At(x, 0)[0] = 200;                    // top row red
    img.At(x, 1)[2] = std::uint8_t(100 + x);  // bottom row blue
  }
  const std::vector<std::uint8_t> b = keztex::EncodeBmp(img);
  // Reads a little-endian 32-bit value at byte offset o.
  auto u32 = [&](std::size_t o) { return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24); };
  // A row of 3 pixels * 3 bytes = 9 is padded to 12, and there are two rows. The headers before
  // them take 54 bytes: a 14-byte file header and a 40-byte info header.
  ASSERT_EQ(b.size(), 54u + 2 * 12);
  // The checked offsets are 2 for the file size, 10 for the pixel offset, 14 for the info header
  // size, 18 and 22 for width and height, and 28 for bits per pixel.
  EXPECT_EQ(u32(2), b.size());
  EXPECT_EQ(u32(10), 54);
  EXPECT_EQ(u32(14), 40);
  EXPECT_EQ(u32(18), 3);
  EXPECT_EQ(u32(22), 2);
  EXPECT_EQ(b[28], 24);
  EXPECT_EQ(u32(30), 0);   // uncompressed
  EXPECT_EQ(u32(34), 24);  // pixel bytes
  EXPECT_EQ(u32(46), 0);   // no palette block
  const std::vector<std::uint8_t> first(b.begin() + 54, b.begin() + 66);
  // The first stored row is the bottom image row, y = 1. Its channel 2 comes first in B G R order,
  // followed by three zero padding bytes.
  EXPECT_EQ(first, (std::vector<std::uint8_t>{100, 0, 0, 101, 0, 0, 102, 0, 0, 0, 0, 0}));
  // The second stored row, at 66, is the top row. Its channel 0 is the third byte of B G R.
  EXPECT_EQ(b[66 + 2], 200);
}

TEST(KeztexWriters, JpegDecodesWithLibjpegToThePicture) {
  TempDir dir;
  // The left half is strong in channel 0 and the right half in channel 2. JPEG is lossy, so the
  // checks allow a margin of 12.
  Image img(32, 16, 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = img.At(x, y);
      p[0] = x < 16 ? 220 : 20;
      p[2] = x < 16 ? 20 : 220;
    }
  const std::string path = dir.File("a.jpg");
  ASSERT_TRUE(keztex::WriteJpeg(path, img));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  EXPECT_EQ(cinfo.output_width, 32u);
  EXPECT_EQ(cinfo.output_height, 16u);
  ASSERT_EQ(cinfo.output_components, 3);
  std::vector<std::uint8_t> row(32 * 3);
  JSAMPROW rows[1] = {row.data()};
  jpeg_read_scanlines(&cinfo, rows, 1);
  EXPECT_NEAR(row[0], 220, 12);
  // The left pixel's first channel and the last pixel's third channel of the top scanline.
  EXPECT_NEAR(row[31 * 3 + 2], 220, 12);
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);

  EXPECT_FALSE(keztex::WriteJpeg(dir.File("a.jpg"), Image(4, 4, 4)));  // JPEG has no alpha
  // Writing into a folder that does not exist must fail rather than create it.
  EXPECT_FALSE(keztex::WriteJpeg(dir.File("no/such/folder/a.jpg"), img));
}

TEST(KeztexWriters, TheLevelCompilerReadsTheSizeOfEveryFormat) {
  TempDir dir;
  const Image rgb(48, 20, 3), rgba(12, 34, 4);
  ASSERT_TRUE(keztex::WriteJpeg(dir.File("a.jpg"), rgb));
  ASSERT_TRUE(keztex::WriteTga(dir.File("a.tga"), rgba, true));
  ASSERT_TRUE(keztex::WriteBmp(dir.File("a.bmp"), rgb));
  const struct {
    const char* file;
    int w, h;
  } cases[] = {{"a.jpg", 48, 20}, {"a.tga", 12, 34}, {"a.bmp", 48, 20}};
  for (const auto& c : cases) {
    std::ifstream in(dir.File(c.file), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // The parser is chosen by the file's extension, and the result is empty when no size can be
    // read.
    const auto size = kezmap::ImageSizeFromBytes(bytes, std::filesystem::path(c.file).extension().string());
    ASSERT_TRUE(size) << c.file;
    EXPECT_EQ(*size, std::make_pair(c.w, c.h)) << c.file;
    // A cut header is refused, not misread.
    const std::string ext = std::filesystem::path(c.file).extension().string();
    // Only the first 10 bytes are passed, too few for any of the three headers.
    EXPECT_FALSE(kezmap::ImageSizeFromBytes({bytes.begin(), bytes.begin() + 10}, ext)) << c.file;
  }
  // These are a JPEG start and end marker with no frame between them, and a BMP signature with no
  // header after it.
  EXPECT_FALSE(kezmap::ImageSizeFromBytes({0xFF, 0xD8, 0xFF, 0xD9}, ".jpg"));
  EXPECT_FALSE(kezmap::ImageSizeFromBytes({'B', 'M', 0}, ".bmp"));
}

TEST(KeztexContent, IconIsAnOpaqueTileOnTransparencyAndItsPngReadsBack) {
  TempDir dir;
  for (const int size : {16, 48, 256}) {
    const Image icon = keztex::AppIcon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    ASSERT_EQ(icon.channels, 4);
    // Rounded corners are see-through; the tile and the ball in its middle are opaque.
    const int last = size - 1, mid = size / 2;
    // The four corner pixels must have alpha 0.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{last, 0}, std::pair{0, last}, std::pair{last, last}})
      EXPECT_EQ(icon.At(x, y)[3], 0) << size << ": " << x << "," << y;
    EXPECT_EQ(icon.At(mid, mid)[3], 255) << size;
    // A point near the top edge on the middle column: row 1 at size 16 and row 25 at size 256.
    EXPECT_EQ(icon.At(mid, size / 10)[3], 255) << size;

    // Read back by libpng: the same size and the same pixels.
    const std::string file = dir.File("icon" + std::to_string(size) + ".png");
    ASSERT_TRUE(keztex::WritePng(file, icon));
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str()));
    // The format is set after the header is read, so libpng hands back 8-bit RGBA. With a row
    // stride of 0 the rows are packed, which allows a byte-for-byte comparison with icon.pixels.
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(png.width, static_cast<png_uint_32>(size));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(size));
    EXPECT_TRUE(pixels == icon.pixels) << size;
  }
  EXPECT_FALSE(keztex::WritePng(dir.File("no/such/folder/a.png"), keztex::AppIcon(16)));
  // A one-channel image is refused by the PNG writer.
  EXPECT_FALSE(keztex::WritePng(dir.File("a.png"), Image(4, 4, 1)));

  // The tool's command line: a size it refuses writes nothing.
  for (const char* size : {"8", "2000", "64px", ""}) {
    const std::string out = dir.File(std::string("bad") + size + ".png");
    // Standard error is merged into the output so a failure shows the tool's reason.
    const auto run = testsupport::RunCommand("'" + testsupport::BinDir() + "/keztex' --icon '" + size +
                                             "' '" + out + "' 2>&1");
    EXPECT_EQ(run.status, 2) << size << ": " << run.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << size;
  }
}

TEST(KeztexContent, LogoStripShowsBrightTextOnBlack) {
  // Drawn additively in a 151 x 38 strip: black adds nothing, so the background must be black
  // and the name bright.
  const Image logo = keztex::LogoStrip();
  // The image is 256 x 64, larger than the 151 x 38 strip; the area outside the strip is included
  // in the corner checks.
  EXPECT_EQ(logo.width, 256);
  EXPECT_EQ(logo.height, 64);
  int bright = 0;
  for (int y = 0; y < logo.height; ++y)
    for (int x = 0; x < logo.width; ++x) bright += logo.At(x, y)[0] > 200;
  EXPECT_GT(bright, 500);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{255, 0}, std::pair{0, 63}, std::pair{255, 63}})
    EXPECT_LT(logo.At(x, y)[0] + logo.At(x, y)[1] + logo.At(x, y)[2], 10) << x << "," << y;
}

}  // namespace
