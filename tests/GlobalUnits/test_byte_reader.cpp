// The bounds-checked byte reader under the level and mesh loaders: ranges at the very end of the
// bytes, negative and overflowing offsets, and reads that fail leaving their target untouched.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "GlobalUnits/ByteReader.h"

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Twelve bytes: the int32 0x04030201, the float 1.5, then 9, 10, 11, 12.
const std::vector<std::uint8_t> kBytes = {1, 2, 3, 4, 0x00, 0x00, 0xC0, 0x3F, 9, 10, 11, 12};

TEST(ByteReader, HoldsOnlyRangesInside) {
  const TByteReader bytes(kBytes);
  struct Case {
    std::int64_t offset, length;
    bool holds;
  } cases[] = {
      {0, 12, true},  {12, 0, true},  {11, 1, true},  {0, 0, true},     {11, 2, false},   {12, 1, false},
      {13, 0, false}, {-1, 1, false}, {0, -1, false}, {kMax, 1, false}, {1, kMax, false}, {kMax, kMax, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bytes.Holds(c.offset, c.length), c.holds) << c.offset << " " << c.length;
}

TEST(ByteReader, ReadsLittleEndianNumbersAndRecords) {
  const TByteReader bytes(kBytes);
  std::int32_t i = 0;
  float f = 0;
  ASSERT_TRUE(bytes.Read(0, i) && bytes.Read(4, f));
  EXPECT_EQ(i, 0x04030201);
  EXPECT_EQ(f, 1.5f);

  // The third 4-byte record, and a read inside it that would cross its end.
  const auto record = bytes.Record(0, 2, 4);
  ASSERT_TRUE(record);
  std::array<std::uint8_t, 4> four{};
  ASSERT_TRUE(record->Read(0, four));
  EXPECT_EQ(four, (std::array<std::uint8_t, 4>{9, 10, 11, 12}));
  std::uint16_t crossing = 7;
  EXPECT_FALSE(record->Read(3, crossing));
  EXPECT_EQ(crossing, 7);

  EXPECT_FALSE(bytes.Record(0, 3, 4));
  EXPECT_FALSE(bytes.Record(4, -1, 4));
  EXPECT_FALSE(bytes.Record(4, kMax / 2, 4));  // index × size overflows
  EXPECT_FALSE(bytes.Record(kMax, 1, 1));
  EXPECT_EQ(bytes.Text(8, 2), std::string_view("\x09\x0a", 2));
  EXPECT_FALSE(bytes.Text(8, 5));
}

TEST(ByteReader, FailedReadsLeaveTheirTargetUntouched) {
  const TByteReader bytes(kBytes);
  std::int64_t wide = 42;
  EXPECT_FALSE(bytes.Read(8, wide));
  EXPECT_FALSE(bytes.Read(-4, wide));
  EXPECT_EQ(wide, 42);

  std::vector<std::int32_t> values(4, -1);
  EXPECT_FALSE(bytes.ReadArray(0, std::span(values)));  // 16 bytes asked of 12
  EXPECT_EQ(values, std::vector<std::int32_t>(4, -1));
  values.resize(3);
  ASSERT_TRUE(bytes.ReadArray(0, std::span(values)));
  EXPECT_EQ(values[0], 0x04030201);
  std::vector<std::int32_t> none;
  EXPECT_TRUE(bytes.ReadArray(12, std::span(none)));
}

TEST(ByteReader, TakeMovesOnlyWhenTheBytesAreThere) {
  TByteReader in(kBytes);
  const auto first = in.Take(8);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Size(), 8);
  EXPECT_EQ(in.Position(), 8);
  EXPECT_FALSE(in.Take(5));
  EXPECT_FALSE(in.Take(-1));
  EXPECT_EQ(in.Remaining(), 4);
  const auto rest = in.Take(4);
  ASSERT_TRUE(rest);
  std::uint8_t last = 0;
  ASSERT_TRUE(rest->Read(3, last));
  EXPECT_EQ(last, 12);
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_TRUE(in.Take(0));

  const TByteReader empty;
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_FALSE(empty.Read(0, last));
}

}  // namespace
