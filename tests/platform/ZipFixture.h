// Writes small zip archives (pk3 files) for the tests, including damaged and lying ones.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zipfixture {

// One member of a test archive: the name as written into the headers, the unpacked bytes, whether
// they are stored or deflated, and an optional size to claim instead of the real one, which is how
// the tests build archives whose headers lie.
struct Entry {
  Entry(std::string n, std::string d, bool compress = false, std::optional<std::uint32_t> declared = {})
      : name(std::move(n)), data(std::move(d)), deflate(compress), declaredSize(declared) {}
  std::string name;
  std::string data;
  bool deflate = false;
  std::optional<std::uint32_t> declaredSize;  // the uncompressed size the headers claim
};

// Little-endian, low byte first; bits above the lowest 16 are dropped, so Put32 of 0x04034b50
// writes 50 4b 03 04.
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// Raw deflate (no zlib header), as zip's method 8 stores it.
inline std::string Deflate(const std::string& data) {
  // Window bits of -15 select raw deflate. The buffer is sized by deflateBound, so the single
  // Z_FINISH call fits all output, and the string is then cut to total_out.
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Lays out a whole archive in one pass: each entry's local header, name and data go into out,
// while its central directory record collects in central. The end record is appended last and
// points back at the central directory.
inline std::vector<std::uint8_t> Zip(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> out, central;
  for (const Entry& e : entries) {
    // The CRC is taken over the unpacked data, so a reader that checks it compares against what it
    // unpacked, not against the stored bytes.
    const std::string stored = e.deflate ? Deflate(e.data) : e.data;
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const std::uint32_t size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
    // Taken before the local header is written, so the central record points at that header's
    // signature.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    // The fields that the local and central headers share, in the same order in both. The unpacked
    // size here is the declared one when an entry has it.
    const auto common = [&](std::vector<std::uint8_t>& to) {
      Put16(to, 20);                 // version needed
      Put16(to, 0);                  // flags
      Put16(to, e.deflate ? 8 : 0);  // method
      Put16(to, 0);                  // time
      Put16(to, 0x21);               // date (1980-01-01)
      Put32(to, crc);
      Put32(to, static_cast<std::uint32_t>(stored.size()));
      Put32(to, size);
      Put16(to, static_cast<std::uint32_t>(e.name.size()));
      Put16(to, 0);  // extra length
    };
    Put32(out, 0x04034b50);
    common(out);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), stored.begin(), stored.end());

    Put32(central, 0x02014b50);
    Put16(central, 20);  // made by
    common(central);
    Put16(central, 0);  // comment length
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  const std::uint32_t centralAt = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  // End of central directory: disk numbers 0, then the entry count for this disk and in total, the
  // directory's size and offset, and no comment.
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, centralAt);
  Put16(out, 0);
  return out;
}

}  // namespace zipfixture
