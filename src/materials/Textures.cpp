// Texture loading: BMP, JPEG and TGA decoding, the extension dispatch and the GL upload.
#include "materials/Textures.h"

#include <GL/glu.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// After <cstdio>: jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "GlobalUnits/AsciiText.h"
#include "materials/DDS.h"
#include "materials/ImagePrefetch.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

constexpr std::string_view kBmpCaption = "BMP Unit";
constexpr std::string_view kTgaCaption = "TGA Texture";
constexpr std::string_view kTgaErrorCaption = "TGA File Error";

// The largest picture the JPEG decoder accepts (pixels); beyond it a lying header could make us
// allocate gigabytes for a few bytes of file. 8192 x 8192 is far above any level texture.
constexpr std::uint64_t kMaxJpegPixels = 8192ull * 8192ull;

std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Memory kept from one image to the next. Fresh pages are the dearest part of a load (a page
// fault costs more than decoding the pixels in it), so mipmap buffers are reused (GL thread only)
// and decoded pictures go back to a pool once uploaded (any thread: images decode on workers).
enum TScratch { kRepackScratch, kMipScratchA, kMipScratchB, kScratchCount };
std::vector<std::uint8_t>& ScratchBuffer(int slot) {
  static std::vector<std::uint8_t> buffers[kScratchCount];
  return buffers[slot];
}

// Grows (never shrinks) a scratch buffer to `size` bytes and gives its start.
std::uint8_t* ScratchOf(int slot, std::size_t size) {
  std::vector<std::uint8_t>& b = ScratchBuffer(slot);
  if (b.size() < size || b.empty()) b.resize(std::max<std::size_t>(size, 1));  // never a null start
  return b.data();
}

// Pixel buffers of uploaded pictures, for the next decodes. A few are kept: as many as decode
// at once plus those waiting for upload.
class TPixelBufferPool {
 public:
  std::vector<std::uint8_t> Take(std::size_t size) {
    std::vector<std::uint8_t> buffer;
    {
      const std::lock_guard lock(mutex_);
      // The smallest that holds size, else the largest: few buffers grow, and fresh pages stay few.
      const auto better = [size](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        const bool aFits = a.capacity() >= size, bFits = b.capacity() >= size;
        if (aFits != bFits) return aFits;
        return aFits ? a.capacity() < b.capacity() : a.capacity() > b.capacity();
      };
      const auto chosen = std::min_element(free_.begin(), free_.end(), better);
      if (chosen != free_.end()) {
        buffer = std::move(*chosen);
        free_.erase(chosen);
      }
    }
    buffer.resize(size);
    return buffer;
  }
  void GiveBack(std::vector<std::uint8_t>&& buffer) {
    if (buffer.capacity() == 0) return;
    const std::lock_guard lock(mutex_);
    if (free_.size() < kKept) free_.push_back(std::move(buffer));
  }
  std::size_t Release() {
    std::vector<std::vector<std::uint8_t>> kept;
    {
      const std::lock_guard lock(mutex_);
      kept.swap(free_);
    }
    std::size_t bytes = 0;
    for (const std::vector<std::uint8_t>& b : kept) bytes += b.capacity();
    return bytes;
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> free_;
};

TPixelBufferPool& PixelBuffers() {
  static TPixelBufferPool pool;
  return pool;
}

bool IsPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

// B, G, R(, A) to R, G, B(, A) in place, for tightly packed pixels of `pixelBytes` bytes.
void SwapRedBlue(std::span<std::uint8_t> pixels, std::size_t pixelBytes) {
  for (std::size_t i = 0; i + pixelBytes <= pixels.size(); i += pixelBytes)
    std::swap(pixels[i], pixels[i + 2]);
}

// ---- JPEG ----------------------------------------------------------------------------------------

// libjpeg reports fatal errors through error_exit, which must not return; we jump back to the loader.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

// Warnings (corrupt or truncated data that libjpeg can still decode) are not shown.
void JpegSilentMessage(j_common_ptr) {}

struct JpegDecoder {
  jpeg_decompress_struct info{};
  JpegErrorManager error{};
  std::vector<std::uint8_t> rgba;  // bottom row first, from the pixel buffer pool
  std::vector<std::uint8_t> row;   // one decoded row, CMYK pictures only
  std::uint32_t width = 0, height = 0;
};

// Runs the decompression; a libjpeg error jumps out of here (and out of libjpeg) straight back
// into DecodeJpeg, so nothing here may own a resource: everything lives in the decoder.
bool RunJpegDecoder(JpegDecoder& d, std::span<const std::uint8_t> file) {
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d.info, TRUE);
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;  // grey-scale comes out as R = G = B
  d.info.scale_num = d.info.scale_denom = 1;
  if (static_cast<std::uint64_t>(d.info.image_width) * d.info.image_height > kMaxJpegPixels ||
      d.info.image_width > 0xFFFF || d.info.image_height > 0xFFFF)
    return false;
  jpeg_start_decompress(&d.info);
  d.width = d.info.output_width;
  d.height = d.info.output_height;
  const std::size_t stride = static_cast<std::size_t>(d.width) * 4;
  d.rgba = PixelBuffers().Take(stride * d.height);
  if (cmyk) d.row.resize(stride);
  while (d.info.output_scanline < d.height) {
    // Picture row k (from the top) becomes buffer row height - 1 - k.
    std::uint8_t* out = d.rgba.data() + stride * (d.height - 1 - d.info.output_scanline);
    JSAMPROW target = cmyk ? d.row.data() : out;
    if (jpeg_read_scanlines(&d.info, &target, 1) != 1) return false;
    if (cmyk) {
      // Adobe writes CMYK inverted: the stored values are 255 - ink.
      for (std::size_t x = 0; x < stride; x += 4) {
        const unsigned k = d.row[x + 3];
        out[x] = static_cast<std::uint8_t>(d.row[x] * k / 255);
        out[x + 1] = static_cast<std::uint8_t>(d.row[x + 1] * k / 255);
        out[x + 2] = static_cast<std::uint8_t>(d.row[x + 2] * k / 255);
        out[x + 3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

// Full-size RGBA, bottom row first; false for anything libjpeg cannot decode.
bool DecodeJpeg(std::span<const std::uint8_t> file, JpegDecoder& d) {
  d.info.err = jpeg_std_error(&d.error.pub);
  d.error.pub.error_exit = JpegErrorExit;
  d.error.pub.output_message = JpegSilentMessage;
  bool ok = false;
  if (setjmp(d.error.jump) == 0) ok = RunJpegDecoder(d, file);
  jpeg_destroy_decompress(&d.info);  // safe on a decoder that was never created
  return ok;
}

}  // namespace

ScopedPixelStore::ScopedPixelStore(GLenum parameter, GLint value) : parameter_(parameter) {
  glGetIntegerv(parameter, &previous_);
  glPixelStorei(parameter, value);
}

ScopedPixelStore::~ScopedPixelStore() { glPixelStorei(parameter_, previous_); }

GLuint CreateTexture(std::uint16_t width, std::uint16_t height, GLenum format, const void* pixels,
                     bool nearestMag, bool noMipmaps, GLenum target, GLenum wrap) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(target, name);
  glEnable(target);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
  if (target == GL_TEXTURE_2D) glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, nearestMag ? GL_NEAREST : GL_LINEAR);
  if (noMipmaps) {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(target, 0, 4, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    UploadMipmaps(target, width, height, format, pixels);
  }
  return name;
}

void HalveImage(const std::uint8_t* source, int width, int height, std::size_t sourceStride, int components,
                std::uint8_t* out) {
  const int halfWidth = std::max(width / 2, 1), halfHeight = std::max(height / 2, 1);
  const std::size_t c = static_cast<std::size_t>(components);
  if (width > 1 && height > 1) {
    // 2 x 2 blocks, rounded to nearest.
    for (int y = 0; y < halfHeight; ++y) {
      const std::uint8_t* row0 = source + static_cast<std::size_t>(2 * y) * sourceStride;
      const std::uint8_t* row1 = row0 + sourceStride;
      std::uint8_t* o = out + static_cast<std::size_t>(y) * halfWidth * c;
      for (int x = 0; x < halfWidth; ++x, o += c, row0 += 2 * c, row1 += 2 * c)
        for (std::size_t k = 0; k < c; ++k)
          o[k] = static_cast<std::uint8_t>((row0[k] + row0[c + k] + row1[k] + row1[c + k] + 2) / 4);
    }
    return;
  }
  // One row or one column: pairs, rounded down.
  const std::size_t step = height == 1 ? c : sourceStride;
  for (int i = 0; i < halfWidth * halfHeight; ++i) {
    const std::uint8_t* a = source + 2 * static_cast<std::size_t>(i) * step;
    for (std::size_t k = 0; k < c; ++k)
      out[static_cast<std::size_t>(i) * c + k] = static_cast<std::uint8_t>((a[k] + a[step + k]) / 2);
  }
}

void UploadMipmaps(GLenum target, std::uint16_t width, std::uint16_t height, GLenum format,
                   const void* pixels) {
  GLint maxSize = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
  glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
  const std::size_t components = format == GL_RGB ? 3 : 4;  // GL_RGBA and anything GLU is given
  const std::size_t stride = static_cast<std::size_t>(width) * components;

  // The rows as the unpack modes lay them out (bytes: one component is one byte).
  const std::size_t rowPixels = rowLength > 0 ? static_cast<std::size_t>(rowLength) : width;
  const std::size_t step = static_cast<std::size_t>(std::max(alignment, 1));
  const std::size_t sourceStride = (rowPixels * components + step - 1) / step * step;
  const std::uint8_t* first = static_cast<const std::uint8_t*>(pixels) +
                              static_cast<std::size_t>(skipRows) * sourceStride +
                              static_cast<std::size_t>(skipPixels) * components;
  // From here on every level is tightly packed, ours and GLU's alike. GLU uploads the levels it
  // builds in its own tight buffers under the caller's alignment: with padded rows (RGB pictures
  // 1 or 2 pixels wide at alignment 4) the GL then reads past the end of GLU's buffers.
  const std::uint8_t* tight = first;
  if (sourceStride != stride) {
    std::uint8_t* copy = ScratchOf(kRepackScratch, stride * height);
    for (std::size_t y = 0; y < height; ++y) std::memcpy(copy + y * stride, first + y * sourceStride, stride);
    tight = copy;
  }
  ScopedPixelStore packed(GL_UNPACK_ALIGNMENT, 1), wholeRows(GL_UNPACK_ROW_LENGTH, 0),
      noSkippedRows(GL_UNPACK_SKIP_ROWS, 0), noSkippedPixels(GL_UNPACK_SKIP_PIXELS, 0);

  // Sides that are not powers of two (or beyond the GL's limit) are scaled by GLU first.
  const bool ownChain = target == GL_TEXTURE_2D && (format == GL_RGB || format == GL_RGBA) &&
                        IsPowerOfTwo(width) && IsPowerOfTwo(height) && width <= maxSize && height <= maxSize;
  if (!ownChain) {
    gluBuild2DMipmaps(target, 4, width, height, format, GL_UNSIGNED_BYTE, tight);
    return;
  }
  glTexImage2D(target, 0, 4, width, height, 0, format, GL_UNSIGNED_BYTE, tight);

  // Level n + 1 is built from level n, in two scratch buffers used in turn.
  const std::size_t firstLevelBytes =
      static_cast<std::size_t>(std::max(width / 2, 1)) * std::max(height / 2, 1) * components;
  std::uint8_t* buffers[2] = {ScratchOf(kMipScratchA, firstLevelBytes),
                              ScratchOf(kMipScratchB, firstLevelBytes)};
  const std::uint8_t* source = tight;
  int w = width, h = height;
  for (GLint level = 1; w > 1 || h > 1; ++level) {
    std::uint8_t* out = buffers[level % 2];
    HalveImage(source, w, h, static_cast<std::size_t>(w) * components, static_cast<int>(components), out);
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    glTexImage2D(target, level, 4, w, h, 0, format, GL_UNSIGNED_BYTE, out);
    source = out;
  }
}

namespace {

// A picture that did not decode: nothing to upload, and the message the upload shows.
TDecodedImage Refused(std::string message, std::string_view caption) {
  TDecodedImage image;
  image.Message = std::move(message);
  image.Caption = std::string(caption);
  return image;
}

TDecodedImage Decoded(std::uint16_t width, std::uint16_t height, GLenum format, GLint alignment,
                      std::vector<std::uint8_t>&& pixels) {
  TDecodedImage image;
  image.Kind = TDecodedImage::TKind::Pixels;
  image.Width = width;
  image.Height = height;
  image.Format = format;
  image.Alignment = alignment;
  image.Bytes = std::move(pixels);
  return image;
}

TDecodedImage DecodeBMP(std::string_view fileName) {
  const std::string name(fileName);
  const auto file = platform::ReadWholeFile(fileName);
  if (!file) return Refused("Error opening " + name, kBmpCaption);
  const platform::Bytes& f = *file;
  // File header (14 bytes) and information header (at least 40 bytes).
  constexpr std::size_t kHeaders = 54;
  if (f.size() < kHeaders) return Refused("Error reading bitmap header", kBmpCaption);
  const std::uint32_t pixelOffset = ReadU32(&f[10]);
  const std::uint32_t infoSize = ReadU32(&f[14]);
  const std::int32_t width = static_cast<std::int32_t>(ReadU32(&f[18]));
  const std::int32_t height = static_cast<std::int32_t>(ReadU32(&f[22]));
  const std::uint16_t bitCount = ReadU16(&f[28]);
  const std::uint32_t compression = ReadU32(&f[30]);
  const std::uint32_t imageSize = ReadU32(&f[34]);
  const std::uint32_t coloursUsed = ReadU32(&f[46]);

  if (f[0] != 'B' || f[1] != 'M' || infoSize < 40 || bitCount != 24 || compression != 0)
    return Refused("Couldn't load " + Quoted(name) + ". Only uncompressed 24 bit BMP files supported.",
                   kBmpCaption);
  // A negative height marks rows stored top row first.
  const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (width <= 0 || width > 0xFFFF || rows == 0 || rows > 0xFFFF)
    return Refused("Couldn't load " + Quoted(name) + ". Unsupported picture size " + std::to_string(width) +
                       " x " + std::to_string(height) + ".",
                   kBmpCaption);
  // The block after the headers that the colour count announces (not used for 24-bit pictures).
  if (f.size() - kHeaders < coloursUsed) return Refused("Error reading palette", kBmpCaption);
  // Pixels start where the file header says; writers with larger information headers or a
  // palette put them further out than 54 bytes.
  std::size_t start = kHeaders + coloursUsed;
  if (pixelOffset >= 14 + static_cast<std::uint64_t>(infoSize) && pixelOffset <= f.size())
    start = pixelOffset;

  // Rows of width x 3 bytes, each padded to a multiple of 4: the GL's default unpack alignment.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const std::size_t needed = rowBytes * static_cast<std::size_t>(rows);
  const std::size_t available = f.size() - start;
  if (available < needed || available < imageSize) return Refused("Error reading bitmap data", kBmpCaption);
  std::vector<std::uint8_t> pixels = PixelBuffers().Take(needed);
  for (std::size_t y = 0; y < static_cast<std::size_t>(rows); ++y) {
    // Bottom row first; top-down files are turned over.
    const std::size_t from = height < 0 ? static_cast<std::size_t>(rows) - 1 - y : y;
    std::uint8_t* row = pixels.data() + y * rowBytes;
    std::memcpy(row, f.data() + start + from * rowBytes, rowBytes);
    SwapRedBlue({row, static_cast<std::size_t>(width) * 3}, 3);
  }
  return Decoded(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), GL_RGB, 4,
                 std::move(pixels));
}

TDecodedImage DecodeJPG(std::string_view fileName) {
  const auto file = platform::ReadWholeFile(fileName);
  JpegDecoder decoder;
  if (!file || !DecodeJpeg(*file, decoder)) {
    PixelBuffers().GiveBack(std::move(decoder.rgba));
    return Refused("Couldn't load JPG - " + Quoted(fileName), kBmpCaption);
  }
  // RGBA rows are always a multiple of 4 bytes.
  return Decoded(static_cast<std::uint16_t>(decoder.width), static_cast<std::uint16_t>(decoder.height),
                 GL_RGBA, 4, std::move(decoder.rgba));
}

// Long on purpose: the header checks in file order, each with its message.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
TDecodedImage DecodeTGA(std::string_view fileName) {
  const std::string name(fileName);
  if (!platform::FileExists(fileName)) return Refused("File not found  - " + name, kTgaCaption);
  const auto shortRead = [&name] {
    return Refused("Couldn't read file " + Quoted(name) + ".", kTgaErrorCaption);
  };
  const auto file = platform::ReadWholeFile(fileName);
  constexpr std::size_t kHeader = 18;
  if (!file || file->size() < kHeader) return shortRead();
  const platform::Bytes& f = *file;
  const std::uint8_t idLength = f[0];
  const std::uint8_t colourMapType = f[1];
  const std::uint8_t imageType = f[2];
  const std::uint16_t width = ReadU16(&f[12]);
  const std::uint16_t height = ReadU16(&f[14]);
  const std::uint8_t depth = f[16];
  // The image descriptor (byte 17) is not read: rows are taken bottom row first.

  if (imageType != 2 && imageType != 10)
    return Refused("Couldn't load " + Quoted(name) +
                       ". Only TGA type 2 and 10 supported.\r\rTGA Type: " + std::to_string(imageType),
                   kTgaErrorCaption);
  if (colourMapType != 0)
    return Refused("Couldn't load " + Quoted(name) + ". Colormapped TGA files not supported.",
                   kTgaErrorCaption);
  if (depth != 24 && depth != 32)
    return Refused("Couldn't load " + Quoted(name) +
                       ". Only 24 and 32 bit TGA files supported.\r\rColour Depth: " + std::to_string(depth),
                   kTgaErrorCaption);

  const std::size_t pixelBytes = depth / 8;
  const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
  const std::size_t dataStart = kHeader + idLength;
  if (f.size() < dataStart) return shortRead();
  const std::span<const std::uint8_t> data(f.data() + dataStart, f.size() - dataStart);
  const std::size_t imageBytes = pixelCount * pixelBytes;
  std::vector<std::uint8_t> pixels;

  if (imageType == 2) {
    if (data.size() < imageBytes) return shortRead();
    pixels = PixelBuffers().Take(imageBytes);
    std::memcpy(pixels.data(), data.data(), imageBytes);
    SwapRedBlue(pixels, pixelBytes);
  } else {
    // A packet of 1 + pixelBytes bytes gives at most 128 pixels: a header that promises more than
    // the data could ever fill is lying about its size.
    if (pixelCount > 128 * (data.size() / (1 + pixelBytes))) return shortRead();
    pixels = PixelBuffers().Take(imageBytes);
    std::memset(pixels.data(), 0, imageBytes);  // pixels the data do not reach stay black
    std::size_t written = 0, pos = 0;
    const auto put = [&](const std::uint8_t* source) {
      std::uint8_t* out = pixels.data() + written * pixelBytes;
      std::memcpy(out, source, pixelBytes);
      std::swap(out[0], out[2]);
      ++written;
    };
    // Stops when the image is full or the data run out; a packet is cut at the end of the image.
    while (written < pixelCount && pos < data.size()) {
      const std::uint8_t header = data[pos++];
      if (header >= 128) {
        if (data.size() - pos < pixelBytes) break;
        const std::uint8_t* value = &data[pos];
        pos += pixelBytes;
        for (int i = header - 127; i > 0 && written < pixelCount; --i) put(value);
      } else {
        for (int i = header + 1; i > 0 && written < pixelCount; --i) {
          if (data.size() - pos < pixelBytes) {
            pos = data.size();
            break;
          }
          put(&data[pos]);
          pos += pixelBytes;
        }
      }
    }
  }
  // Rows are tightly packed: 24-bit rows need not be a multiple of 4 bytes.
  return Decoded(width, height, pixelBytes == 3 ? GL_RGB : GL_RGBA, 1, std::move(pixels));
}

// The whole file; its levels go to the GL as they are (ReadDDSTexture checks them there).
TDecodedImage ReadDDS(std::string_view fileName) {
  auto file = platform::ReadWholeFile(fileName);
  if (!file) return {};  // no message, as for any DDS the loader refuses
  TDecodedImage image;
  image.Kind = TDecodedImage::TKind::DDSFile;
  image.Bytes = std::move(*file);
  return image;
}

// Decodes through the prefetch of the level being opened when it holds the file, else here.
TDecodedImage DecodeOrTake(std::string_view fileName, TDecodedImage (*decode)(std::string_view)) {
  if (TImagePrefetch* prefetch = ActiveImagePrefetch())
    if (std::optional<TDecodedImage> image = prefetch->Take(fileName)) return std::move(*image);
  return decode(fileName);
}

bool LoadWith(TDecodedImage (*decode)(std::string_view), std::string_view fileName, GLuint& texture,
              bool nearestMag, bool noMipmaps, GLenum target, GLenum wrap) {
  TDecodedImage image = DecodeOrTake(fileName, decode);
  return UploadDecodedImage(image, texture, nearestMag, noMipmaps, target, wrap);
}

}  // namespace

TDecodedImage DecodeImageFile(std::string_view fileName) {
  if (fileName.size() < 4) return {};
  const std::string extension = asciitext::Upper(fileName.substr(fileName.size() - 4));
  if (extension == ".BMP") return DecodeBMP(fileName);
  if (extension == ".JPG") return DecodeJPG(fileName);
  if (extension == ".TGA") return DecodeTGA(fileName);
  if (extension == ".DDS") return ReadDDS(fileName);
  return {};
}

std::size_t ReleaseImageBuffers() {
  std::size_t bytes = PixelBuffers().Release();
  for (int slot = 0; slot < kScratchCount; ++slot) {
    bytes += ScratchBuffer(slot).capacity();
    std::vector<std::uint8_t>().swap(ScratchBuffer(slot));
  }
  return bytes;
}

bool UploadDecodedImage(TDecodedImage& image, GLuint& texture, bool nearestMag, bool noMipmaps, GLenum target,
                        GLenum wrap) {
  bool uploaded = false;
  switch (image.Kind) {
    case TDecodedImage::TKind::None:
      if (!image.Message.empty()) platform::ShowMessage(image.Message, image.Caption);
      break;
    case TDecodedImage::TKind::DDSFile:
      uploaded = ReadDDSTexture(image.Bytes, texture);
      break;
    case TDecodedImage::TKind::Pixels: {
      const ScopedPixelStore alignment(GL_UNPACK_ALIGNMENT, image.Alignment);
      texture = CreateTexture(image.Width, image.Height, image.Format, image.Bytes.data(), nearestMag,
                              noMipmaps, target, wrap);
      uploaded = true;
      PixelBuffers().GiveBack(std::move(image.Bytes));
      break;
    }
  }
  image.Bytes.clear();
  return uploaded;
}

bool LoadTexture(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps) {
  return LoadTextureFile(fileName, texture, nearestMag, noMipmaps, GL_TEXTURE_2D, GL_REPEAT);
}

bool LoadTextureFile(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps,
                     GLenum target, GLenum wrap) {
  if (fileName.size() < 4) return false;
  const std::string extension = asciitext::Upper(fileName.substr(fileName.size() - 4));
  if (extension == ".BMP") return LoadBMPTexture(fileName, texture, nearestMag, noMipmaps, target, wrap);
  if (extension == ".JPG") return LoadJPGTexture(fileName, texture, nearestMag, noMipmaps, target, wrap);
  if (extension == ".TGA") return LoadTGATexture(fileName, texture, nearestMag, noMipmaps, target, wrap);
  if (extension == ".DDS") return LoadWith(ReadDDS, fileName, texture, nearestMag, noMipmaps, target, wrap);
  return false;
}

bool FindAndLoadTexture(std::string_view directory, std::string_view name, GLuint& texture, bool nearestMag,
                        bool noMipmaps) {
  std::string base(name);
  if (base.size() >= 4) {
    const std::string extension = asciitext::Lower(std::string_view(base).substr(base.size() - 4));
    if (extension == ".tga" || extension == ".jpg" || extension == ".dds" || extension == ".bmp")
      base.resize(base.size() - 4);
  }
  // A name from a content file must not lead out of the folder it is looked up in.
  if (!directory.empty() && !platform::IsSafeRelativeName(base)) {
    texture = 0;
    return false;
  }
  for (const char* extension : {".bmp", ".dds", ".tga", ".jpg"}) {
    const std::string path = std::string(directory) + base + extension;
    if (!platform::FileExists(path)) continue;
    try {
      return LoadTexture(path, texture, nearestMag, noMipmaps);
    } catch (const std::exception&) {
      return false;
    }
  }
  texture = 0;
  return false;
}

bool LoadBMPTexture(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps,
                    GLenum target, GLenum wrap) {
  return LoadWith(DecodeBMP, fileName, texture, nearestMag, noMipmaps, target, wrap);
}

bool LoadJPGTexture(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps,
                    GLenum target, GLenum wrap) {
  return LoadWith(DecodeJPG, fileName, texture, nearestMag, noMipmaps, target, wrap);
}

bool LoadTGATexture(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps,
                    GLenum target, GLenum wrap) {
  return LoadWith(DecodeTGA, fileName, texture, nearestMag, noMipmaps, target, wrap);
}
