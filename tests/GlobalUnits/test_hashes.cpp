// Tests of the string-keyed hash table: the hash function, buckets, overwrite and the errors.
#include <gtest/gtest.h>

#include <string>

#include "GlobalUnits/Hashes.h"

namespace {

TEST(HashOf, WorkedValuesAndBuckets) {
  struct Case {
    std::string key;
    std::uint32_t hash;
    int bucket;
  };
  const Case cases[] = {
      {"a", 0x23456761u, 97},
      {"abc", 0x456767C3u, 67},
      {"sky", 0x45677C69u, 105},
      // Long keys wrap at 32 bits and keep the folded top bits: every bit ends up set but the low 3.
      {std::string(100, 'x'), 0xFFFFFFF8u, 120},
      {"textures/base_wall/concrete_dark", 0xEAFDAFEBu, 107},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(HashOf(c.key), c.hash);
    EXPECT_EQ(static_cast<int>(HashOf(c.key) & 127), c.bucket);
  }
}

TEST(IntegerHash, KeysInOneBucketAreFoundInInsertionOrder) {
  TIntegerHash table;
  // "a" and "acq" share bucket 97.
  table.SetValue("acq", 2);
  table.SetValue("a", 1);
  EXPECT_EQ(table.GetValue("a"), 1);
  EXPECT_EQ(table.GetValue("acq"), 2);
  const auto& bucket = table.Bucket(97);
  ASSERT_EQ(bucket.size(), 2u);
  EXPECT_EQ(bucket[0].Key, "acq");
  EXPECT_EQ(bucket[0].ValueIndex, 0);
  EXPECT_EQ(bucket[0].Hash, HashOf("acq"));
  EXPECT_EQ(bucket[1].Key, "a");
  EXPECT_EQ(bucket[1].ValueIndex, 1);
  EXPECT_EQ(table.BucketCount(), 128);
}

TEST(IntegerHash, OverwriteKeepsOneEntryAndDoesNotGrow) {
  TIntegerHash table;
  table.SetValue("gl_one", 1);
  table.SetValue("other", 7);
  table.SetValue("gl_one", 42);
  EXPECT_EQ(table.GetValue("gl_one"), 42);
  EXPECT_EQ(table.GetValue("other"), 7);
  EXPECT_EQ(table.ValueCount(), 2);
  EXPECT_EQ(table.Bucket(HashOf("gl_one") & 127).size(), 1u);
}

// Cleared, the table forgets every key; keys set again get fresh values from index 0.
TEST(IntegerHash, ClearForgetsEveryKey) {
  TIntegerHash table;
  table.SetValue("a", 1);
  table.SetValue("acq", 2);  // the same bucket as "a"
  table.Clear();
  EXPECT_FALSE(table.Exists("a"));
  EXPECT_FALSE(table.Exists("acq"));
  EXPECT_EQ(table.ValueCount(), 0);
  table.SetValue("acq", 5);
  EXPECT_EQ(table.GetValue("acq"), 5);
  EXPECT_EQ(table.Bucket(HashOf("acq") & 127)[0].ValueIndex, 0);
}

TEST(IntegerHash, KeysAreCaseSensitive) {
  TIntegerHash table;
  table.SetValue("sky", 1);
  table.SetValue("Sky", 2);
  EXPECT_EQ(table.GetValue("sky"), 1);
  EXPECT_EQ(table.GetValue("Sky"), 2);
  EXPECT_FALSE(table.Exists("SKY"));
  EXPECT_EQ(table.ValueCount(), 2);
}

TEST(IntegerHash, EmptyKeyIsRefusedByEveryOperation) {
  TIntegerHash table;
  table.SetValue("a", 1);
  const auto expectInvalid = [](auto&& op) {
    try {
      op();
      ADD_FAILURE() << "no exception";
    } catch (const EHashInvalidKeyError& e) {
      EXPECT_STREQ(e.what(), "Key cannot be an empty string");
    }
  };
  expectInvalid([] { HashOf(""); });
  expectInvalid([&] { table.Exists(""); });
  expectInvalid([&] { table.GetValue(""); });
  expectInvalid([&] { table.SetValue("", 5); });
  EXPECT_EQ(table.ValueCount(), 1);  // unchanged
}

TEST(IntegerHash, MissingKeyRaisesFindErrorNamingTheKey) {
  TIntegerHash table;
  table.SetValue("foo", 1);
  try {
    table.GetValue("bar");
    ADD_FAILURE() << "no exception";
  } catch (const EHashFindError& e) {
    EXPECT_STREQ(e.what(), "Key \"bar\" not found");
  }
  // Both errors share one base class.
  EXPECT_THROW(table.GetValue("Foo"), EHashError);
  EXPECT_THROW(table.GetValue(""), EHashError);
}

}  // namespace
