// The mesh file (.KezMesh) as stored, read by the engine and written by kezmesh. Sizes and
// offsets are bytes; every number is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kezmesh {

// Header (40 bytes): magic, version, sub-mesh count, BoundsMax, BoundsMin (three floats each).
constexpr std::size_t kMagicSize = 8;
// Length-prefixed "Kez1"; the three bytes after it are not examined.
constexpr std::uint8_t kMagic[kMagicSize] = {4, 'K', 'e', 'z', '1', 0, 0, 0};
constexpr std::size_t kMagicCheckedSize = 5;
constexpr std::int32_t kVersion = 1;
constexpr std::size_t kVersionAt = 8, kSubMeshCountAt = 12, kBoundsMaxAt = 16, kBoundsMinAt = 28;
constexpr std::size_t kHeaderSize = 40;

// Per sub-mesh: vertex count, texture name (a length byte, then up to 51 characters, zero-padded),
// then every position (three floats) followed by every texture coordinate (two floats).
constexpr std::size_t kTextureNameFieldSize = 52;
constexpr std::size_t kMaxTextureName = kTextureNameFieldSize - 1;
constexpr std::size_t kBlockFixedSize = 4 + kTextureNameFieldSize;
constexpr std::size_t kPositionSize = 12, kTexCoordSize = 8;
constexpr std::size_t kBytesPerVertex = kPositionSize + kTexCoordSize;

}  // namespace kezmesh
