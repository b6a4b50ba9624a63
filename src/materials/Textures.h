// Image files (BMP, JPEG, TGA, DDS) to OpenGL textures: loading, decoding and upload.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every operation here needs a current GL context. Texture names are never deleted here: the caller
// owns them. A loader writes `texture` only when it has created one.
//
// Pixel buffers go to the GL bottom row first, so the picture's bottom row is texture t = 0.
// `nearestMag`: magnification filter GL_NEAREST instead of GL_LINEAR.
// `noMipmaps`: level 0 only, both filters GL_NEAREST; otherwise a full mipmap chain with
// GL_LINEAR_MIPMAP_LINEAR minification.

// The loader for level, mesh and logo textures: GL_TEXTURE_2D, GL_REPEAT.
bool LoadTexture(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps);

// Chooses the loader by the file name's extension (.bmp, .jpg, .tga, .dds, any case); any other
// name loads nothing, silently, and gives false.
bool LoadTextureFile(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps,
                     GLenum target, GLenum wrap);

// Loads the first of directory+name+".bmp", ".dds", ".tga", ".jpg" that exists (an image extension
// on name is cut first; directory and name are joined as they are). Nothing found: texture 0, false.
// A non-empty directory only accepts names that stay below it.
bool FindAndLoadTexture(std::string_view directory, std::string_view name, GLuint& texture, bool nearestMag,
                        bool noMipmaps);

// A picture read from its file and decoded, not yet a texture. Decoding touches files and memory
// only, never the GL or the message box, so it may run on any thread; the upload runs on the GL
// thread and shows the message of a file that did not decode, as loading it there would.
struct TDecodedImage {
  enum class TKind { None, Pixels, DDSFile };
  TKind Kind = TKind::None;  // None: nothing to upload
  std::uint16_t Width = 0, Height = 0;
  GLenum Format = GL_RGBA;          // Pixels: GL_RGB or GL_RGBA bytes
  GLint Alignment = 4;              // Pixels: the unpack alignment of their rows
  std::vector<std::uint8_t> Bytes;  // the pixels, bottom row first; or the whole DDS file
  std::string Message, Caption;     // None: why (empty for files refused silently)
};

// Decodes by the file name's extension as LoadTextureFile chooses its loader; any other name
// gives None without a message.
TDecodedImage DecodeImageFile(std::string_view fileName);

// Creates the texture from a decoded picture (as the loader of its kind does) or shows its
// message; false when nothing was created. The pixel memory is kept for later pictures.
bool UploadDecodedImage(TDecodedImage& image, GLuint& texture, bool nearestMag, bool noMipmaps, GLenum target,
                        GLenum wrap);

// Frees the pixel buffers kept for later pictures and the mipmap scratch buffers (tens of megabytes
// after a large level): called when a level's images are all uploaded. The next image allocates
// afresh. Returns the bytes freed.
std::size_t ReleaseImageBuffers();

// The loaders below take the decoded picture from the open level's image prefetch when it holds
// the file (ImagePrefetch.h), and decode it themselves otherwise.

// Uncompressed 24-bit BMP (bottom-up or top-down).
bool LoadBMPTexture(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps,
                    GLenum target, GLenum wrap);
// Baseline or progressive JPEG, colour or grey-scale (CMYK too).
bool LoadJPGTexture(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps,
                    GLenum target, GLenum wrap);
// TGA type 2 (uncompressed) or 10 (run-length encoded), 24 or 32 bits per pixel.
bool LoadTGATexture(std::string_view fileName, GLuint& texture, bool nearestMag, bool noMipmaps,
                    GLenum target, GLenum wrap);

// Creates a texture from width x height pixels in `format` (GL_RGB or GL_RGBA, bytes, rows in the
// current unpack alignment), binds it and leaves `target` enabled. Internal format: 4 components.
GLuint CreateTexture(std::uint16_t width, std::uint16_t height, GLenum format, const void* pixels,
                     bool nearestMag, bool noMipmaps, GLenum target, GLenum wrap);

// Uploads width x height pixels (GL_RGB or GL_RGBA bytes, rows laid out by the current unpack
// alignment, row length and skipped rows and pixels, which are the same afterwards) into the
// bound texture of `target` with the whole mipmap chain down to 1 x 1, internal format 4
// components. The same levels as gluBuild2DMipmaps: each level is the 2 x 2 average of the one
// above; sides that are not powers of two are first scaled to the nearest power of two by GLU.
void UploadMipmaps(GLenum target, std::uint16_t width, std::uint16_t height, GLenum format,
                   const void* pixels);

// One mipmap step as GLU takes it: every 2 x 2 block of `source` (rows `sourceStride` bytes apart)
// becomes its average rounded to nearest; a picture one pixel high or wide averages pairs, rounded
// down. `out` receives max(width / 2, 1) x max(height / 2, 1) pixels, tightly packed.
void HalveImage(const std::uint8_t* source, int width, int height, std::size_t sourceStride, int components,
                std::uint8_t* out);

// Sets one glPixelStorei parameter (unpack alignment, row length, ...) for a scope and puts the
// previous value back.
class ScopedPixelStore {
 public:
  ScopedPixelStore(GLenum parameter, GLint value);
  ~ScopedPixelStore();
  ScopedPixelStore(const ScopedPixelStore&) = delete;
  ScopedPixelStore& operator=(const ScopedPixelStore&) = delete;

 private:
  GLenum parameter_;
  GLint previous_ = 0;
};
