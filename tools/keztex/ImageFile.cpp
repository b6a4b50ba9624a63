// Image file writers. JPEG goes through libjpeg, PNG through libpng; TGA and BMP are written byte by byte.
#include "ImageFile.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace keztex {
namespace {

// Little-endian, low byte first, as TGA and BMP both require: 0x1234 gives 0x34, 0x12.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// trunc replaces an existing file. The stream's state after the write is false when opening failed
// or the write came up short.
bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Used as the deleter of WriteJpeg's file, so the file is closed on every return path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WriteJpeg(const std::string& path, const Image& image, int quality) {
  if (image.channels != 3) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);  // errors here are programming faults: libjpeg exits
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file.get());
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, and rows go in the top-first order of Image.
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is non-const, although compression only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(image.At(0, static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_finish_compress has flushed the data, so any write error is now recorded on the stream.
  // The deleter closes the file after this value has been taken.
  return std::ferror(file.get()) == 0;
}

std::vector<std::uint8_t> EncodeTga(const Image& image, bool runLength) {
  std::vector<std::uint8_t> b;
  const int bpp = image.channels;
  b.push_back(0);                   // no image ID
  b.push_back(0);                   // no colour map
  b.push_back(runLength ? 10 : 2);  // true colour
  b.insert(b.end(), 5, 0);          // colour map spec
  Put16(b, 0);
  Put16(b, 0);  // origin
  Put16(b, image.width);
  Put16(b, image.height);
  b.push_back(static_cast<std::uint8_t>(bpp * 8));
  // The low four bits give the alpha bits; a zero bit 5 means a bottom-left origin, which is why
  // rows are written bottom first.
  b.push_back(bpp == 4 ? 8 : 0);  // alpha bits; origin bottom-left
  // Swaps the bytes to B, G, R (A). Returning a vector lets the run search compare pixels with ==.
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = image.At(x, image.height - 1 - y);  // bottom row first
    std::uint8_t out[4] = {p[2], p[1], p[0], bpp == 4 ? p[3] : std::uint8_t(0)};
    return std::vector<std::uint8_t>(out, out + bpp);
  };
  for (int y = 0; y < image.height; ++y) {
    if (!runLength) {
      for (int x = 0; x < image.width; ++x) {
        const auto p = pixel(x, y);
        b.insert(b.end(), p.begin(), p.end());
      }
      continue;
    }
    // Packets never cross a row, as the format recommends.
    int x = 0;
    while (x < image.width) {
      int run = 1;
      while (x + run < image.width && run < 128 && pixel(x + run, y) == pixel(x, y)) ++run;
      if (run > 1) {
        // The high bit marks a repeat packet: a run of 5 writes 0x84 followed by one pixel.
        b.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
        const auto p = pixel(x, y);
        b.insert(b.end(), p.begin(), p.end());
        x += run;
        continue;
      }
      int raw = 1;
      // A raw packet stops before two equal neighbours so that they can start a run. For a row A B
      // C C it writes header 0x01 with A and B, then 0x81 with C.
      while (x + raw < image.width && raw < 128 &&
             !(x + raw + 1 < image.width && pixel(x + raw, y) == pixel(x + raw + 1, y)))
        ++raw;
      b.push_back(static_cast<std::uint8_t>(raw - 1));
      for (int k = 0; k < raw; ++k) {
        const auto p = pixel(x + k, y);
        b.insert(b.end(), p.begin(), p.end());
      }
      x += raw;
    }
  }
  return b;
}

bool WriteTga(const std::string& path, const Image& image, bool runLength) {
  if (image.channels != 3 && image.channels != 4) return false;
  return Save(path, EncodeTga(image, runLength));
}

std::vector<std::uint8_t> EncodeBmp(const Image& image) {
  // Rounds each row up to 4 bytes: width 5 gives 15 bytes, which becomes 16 with one padding byte.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
  const std::uint32_t dataSize = rowBytes * static_cast<std::uint32_t>(image.height);
  std::vector<std::uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  // The file size is the 14-byte and 40-byte headers plus the pixel data.
  Put32(b, 54 + dataSize);
  Put32(b, 0);
  Put32(b, 54);  // pixel data offset
  Put32(b, 40);  // information header size
  Put32(b, static_cast<std::uint32_t>(image.width));
  Put32(b, static_cast<std::uint32_t>(image.height));  // positive: bottom-up
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);  // no compression
  Put32(b, dataSize);
  Put32(b, 2835);
  Put32(b, 2835);  // 72 dpi
  Put32(b, 0);     // colours used: none, so no palette block
  Put32(b, 0);
  // The height is positive, so the file stores the bottom row first.
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.At(x, y);
      b.push_back(p[2]);
      b.push_back(p[1]);
      b.push_back(p[0]);
    }
    b.insert(b.end(), rowBytes - static_cast<std::uint32_t>(image.width) * 3, 0);
  }
  return b;
}

bool WriteBmp(const std::string& path, const Image& image) {
  if (image.channels != 3) return false;
  return Save(path, EncodeBmp(image));
}

bool WritePng(const std::string& path, const Image& image) {
  // Empty images are refused before libpng is called.
  if ((image.channels != 3 && image.channels != 4) || image.width < 1 || image.height < 1) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // Uses the libpng simplified API. A row stride of 0 lets libpng work out the stride from width
  // and format, which matches the packed, top-row-first pixels; a non-zero return means success.
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

}  // namespace keztex
