// DDS texture files: DXT1/3/5, 32/24/16-bit RGB(A) and 8-bit paletted, every mipmap level.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// How the pixels of one DDS file go to the GL.
struct TDDSFormat {
  bool Compressed = false;
  bool SwapBytes = false;  // 16-bit pixels: GL_UNPACK_SWAP_BYTES while uploading
  bool Paletted = false;
  std::uint32_t BlockDivisor = 1;  // pixels per block side
  std::uint32_t BlockBytes = 0;    // bytes per block (per pixel when not compressed)
  GLenum InternalFormat = 0;
  GLenum ExternalFormat = 0;
  GLenum PixelType = 0;
};

// Reads the file and hands it to ReadDDSTexture. False when it cannot be read. No message.
bool LoadDDSTexture(std::string_view fileName, GLuint& texture);

// Creates a texture from the bytes of a whole DDS file: every level the file holds, turned
// upright (row 0 is the picture's bottom row), nearest filtering. False, with `texture` untouched
// and no texture created, for a file that is refused or shorter than its header promises.
bool ReadDDSTexture(std::span<const std::uint8_t> file, GLuint& texture);

// Reverses the order of the rows of width x height pixels of 4 bytes each.
void FlipImageRows(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);
