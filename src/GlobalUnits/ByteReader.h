// Bounds-checked reads from a file's bytes, for the readers of outside files: numbers, arrays of
// them and records at byte offsets, slices, and a front-to-back cursor. Every read first checks
// that all its bytes are there and reports failure instead of reading past the end. Offsets and
// lengths are bytes; negative ones (a damaged file's fields are signed) never fit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

// Numbers are copied as stored: the files are little-endian, and so must the host be.
static_assert(std::endian::native == std::endian::little, "file numbers are read by plain copies");

class TByteReader {
 public:
  TByteReader() = default;
  explicit TByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  explicit TByteReader(std::span<const std::uint8_t> bytes) : bytes_(std::as_bytes(bytes)) {}

  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  std::span<const std::byte> Bytes() const { return bytes_; }

  // Whether the range [offset, offset + length) lies within the bytes.
  bool Holds(std::int64_t offset, std::int64_t length) const {
    return offset >= 0 && length >= 0 && offset <= Size() && length <= Size() - offset;
  }

  // Copies sizeof(T) bytes at offset into out: a number, an array of numbers or a record of them.
  // False, with out untouched, when the bytes are not all there.
  template <typename T>
  [[nodiscard]] bool Read(std::int64_t offset, T& out) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!Holds(offset, static_cast<std::int64_t>(sizeof(T)))) return false;
    std::memcpy(&out, bytes_.data() + offset, sizeof(T));
    return true;
  }

  // Fills out with out.size() consecutive values stored at offset; false, out untouched, when
  // they are not all there.
  template <typename T>
  [[nodiscard]] bool ReadArray(std::int64_t offset, std::span<T> out) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (out.size() > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) / sizeof(T) ||
        !Holds(offset, static_cast<std::int64_t>(out.size_bytes())))
      return false;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size_bytes());
    return true;
  }

  // The length bytes at offset, or nothing when they are not all there.
  std::optional<TByteReader> Slice(std::int64_t offset, std::int64_t length) const {
    if (!Holds(offset, length)) return std::nullopt;
    return TByteReader(bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
  }

  // Record number index (from 0) of a table of recordSize-byte records that starts at first.
  std::optional<TByteReader> Record(std::int64_t first, std::int64_t index, std::int64_t recordSize) const {
    if (first < 0 || index < 0 || recordSize < 0) return std::nullopt;
    if (recordSize > 0 && index > (std::numeric_limits<std::int64_t>::max() - first) / recordSize)
      return std::nullopt;
    return Slice(first + index * recordSize, recordSize);
  }

  // The length bytes at offset as text (not examined: it may hold zeros), or nothing.
  std::optional<std::string_view> Text(std::int64_t offset, std::int64_t length) const {
    if (!Holds(offset, length)) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes_.data() + offset),
                            static_cast<std::size_t>(length));
  }

  // ---- Front to back ----
  std::int64_t Position() const { return position_; }
  std::int64_t Remaining() const { return Size() - position_; }

  // The next length bytes, moving past them; nothing, and no move, when fewer are left.
  std::optional<TByteReader> Take(std::int64_t length) {
    std::optional<TByteReader> part = Slice(position_, length);
    if (part) position_ += length;
    return part;
  }

 private:
  std::span<const std::byte> bytes_;
  std::int64_t position_ = 0;  // of the front-to-back reads
};
