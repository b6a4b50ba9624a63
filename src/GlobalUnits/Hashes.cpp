// Hashes: the string-keyed hash table with integer values.
#include "GlobalUnits/Hashes.h"

std::uint32_t HashOf(std::string_view key) {
  if (key.empty()) throw EHashInvalidKeyError("Key cannot be an empty string");
  std::uint32_t h = 0x12345670u;
  for (const char ch : key) {
    h = (h << 4) + static_cast<unsigned char>(ch);
    const std::uint32_t g = h & 0xF0000000u;
    // The top bits are folded in with OR and stay in place: the table's keys were laid out with it.
    if (g != 0) h |= g >> 24;
  }
  return h;
}

THash::THash() : FBuckets(FBucketCount) {}

void THash::Clear() {
  // The bucket chains are emptied but all FBucketCount of them stay, so bucket indices remain
  // valid after Clear.
  for (std::vector<THashRecord>& bucket : FBuckets) bucket.clear();
  ClearValues();
}

bool THash::Exists(std::string_view key) const {
  int bucket = 0, position = 0;
  return FindKey(key, bucket, position);
}

bool THash::FindKey(std::string_view key, int& bucket, int& position) const {
  // The bucket is the hash's low FBucketBits bits, so with 7 bits a hash ending in 0x...41 lands
  // in bucket 0x41 = 65; bucket is set even on a miss, so SetValue can hand it to AddKey.
  bucket = static_cast<int>(HashOf(key) & static_cast<std::uint32_t>(FBucketMask));
  const std::vector<THashRecord>& chain = FBuckets[bucket];
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // Matching compares the key text exactly; the stored Hash is not consulted.
    if (chain[i].Key == key) {
      position = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void THash::AddKey(std::string_view key, int bucket, int valueIndex) {
  FBuckets[bucket].push_back(THashRecord{HashOf(key), valueIndex, std::string(key)});
}

std::int32_t TIntegerHash::GetValue(std::string_view key) const {
  int bucket = 0, position = 0;
  if (!FindKey(key, bucket, position)) throw EHashFindError("Key \"" + std::string(key) + "\" not found");
  return FValues[FBuckets[bucket][position].ValueIndex];
}

void TIntegerHash::SetValue(std::string_view key, std::int32_t value) {
  int bucket = 0, position = 0;
  if (FindKey(key, bucket, position)) {
    FValues[FBuckets[bucket][position].ValueIndex] = value;
    return;
  }
  // A new key takes the index one past the last value; with no removals, indices stay
  // 0..ValueCount()-1.
  const int index = AllocValueIndex();
  if (LastValueIndex() < index) SetValueCount(index + 1);
  FValues[index] = value;
  // The key is appended only after its value is stored, so a found key always has a value slot.
  AddKey(key, bucket, index);
}
