// Hashes: a small string-keyed hash table with integer values (keyword table, texture cache).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Common base of the hash table's errors; carries only the message text.
class EHashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// GetValue was asked for a key that is not in the table.
class EHashFindError : public EHashError {
 public:
  using EHashError::EHashError;
};
// An operation was given an empty key.
class EHashInvalidKeyError : public EHashError {
 public:
  using EHashError::EHashError;
};

// Hash of the key's bytes; raises EHashInvalidKeyError for an empty key. Wraps at 32 bits.
std::uint32_t HashOf(std::string_view key);

// One entry of a bucket.
struct THashRecord {
  std::uint32_t Hash = 0;       // HashOf(Key), computed on insertion
  std::int32_t ValueIndex = 0;  // index of the value in the concrete table's value array
  std::string Key;
};

// Keys and buckets: a fixed set of 128 buckets chaining colliding keys in insertion order. The
// concrete class owns the values, addressed by the index stored with each key. Keys are compared
// exactly (letter case matters); the table never shrinks, rehashes or grows its bucket count.
class THash {
 public:
  THash();
  virtual ~THash() = default;
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;

  // True when the key is present; raises EHashInvalidKeyError for an empty key.
  bool Exists(std::string_view key) const;
  // Removes every key and its value.
  void Clear();

  int BucketCount() const { return FBucketCount; }
  // The entries of one bucket in insertion order (0 <= index < BucketCount()).
  const std::vector<THashRecord>& Bucket(int index) const { return FBuckets.at(index); }

 protected:
  virtual void ClearValue(int index) = 0;
  virtual void MoveValue(int fromIndex, int toIndex) = 0;
  virtual void SetValueCount(int count) = 0;
  virtual void ClearValues() = 0;
  virtual int LastValueIndex() const = 0;  // -1 when there are no values

  // Whether the key is present; bucket is always set, position only when found.
  bool FindKey(std::string_view key, int& bucket, int& position) const;
  int AllocValueIndex() const { return LastValueIndex() + 1; }
  // Appends a new key to its bucket with the given value index.
  void AddKey(std::string_view key, int bucket, int valueIndex);

  int FBucketBits = 7;
  int FBucketCount = 1 << 7;  // 1 shl FBucketBits
  int FBucketMask = (1 << 7) - 1;
  std::vector<std::vector<THashRecord>> FBuckets;  // FBucketCount chains
};

// String keys to 32-bit signed integers.
class TIntegerHash : public THash {
 public:
  // The key's value; raises EHashFindError when absent.
  std::int32_t GetValue(std::string_view key) const;
  // Overwrites the value of a present key, otherwise inserts it.
  void SetValue(std::string_view key, std::int32_t value);
  // Number of stored values, one per distinct key.
  int ValueCount() const { return static_cast<int>(FValues.size()); }

 protected:
  void ClearValue(int index) override { FValues.at(index) = 0; }
  void MoveValue(int fromIndex, int toIndex) override { FValues.at(toIndex) = FValues.at(fromIndex); }
  void SetValueCount(int count) override { FValues.resize(count); }
  void ClearValues() override { FValues.clear(); }
  int LastValueIndex() const override { return static_cast<int>(FValues.size()) - 1; }

 private:
  std::vector<std::int32_t> FValues;
};
