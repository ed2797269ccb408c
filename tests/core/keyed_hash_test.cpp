#include "util/keyed_hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace cadenza {
namespace {

// The reference vectors of SipHash-2-4 (key 00 01 .. 0f, messages 00 01 .. of each length).
TEST(KeyedHash, MatchesTheSipHashReferenceVectors) {
  const SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string message;
  for (int i = 0; i < 15; ++i) message.push_back(static_cast<char>(i));
  // Every length of a final partial word, with and without whole words before it.
  const std::uint64_t expected[16] = {
      0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL, 0x0d6c8009d9a94f5aULL, 0x85676696d7fb7e2dULL,
      0xcf2794e0277187b7ULL, 0x18765564cd99a68dULL, 0xcbc9466e58fee3ceULL, 0xab0200f58b01d137ULL,
      0x93f5f5799a932462ULL, 0x9e0082df0ba9e4b0ULL, 0x7a5dbbc594ddb9f3ULL, 0xf4b32f46226bada7ULL,
      0x751e8fbc860ee5fbULL, 0x14ea5627c0843d90ULL, 0xf723ca908e7af2eeULL, 0xa129ca6149be45e5ULL};
  for (std::size_t length = 0; length < 16; ++length) {
    const std::string_view bytes = std::string_view(message).substr(0, length);
    EXPECT_EQ((siphash<2, 4>(bytes, key)), expected[length]) << length;
  }
}

// Keys that all fall into one bucket of a 4,096-slot table under the library's unkeyed hash
// (what a crafted document would hold) spread out under the keyed one.
TEST(KeyedHash, SpreadsKeysThatCollideUnderTheUnkeyedHash) {
  constexpr std::size_t kMask = 0xFFF;
  const std::hash<std::string_view> unkeyed;
  std::string first = "R0";
  std::set<std::size_t> buckets;
  int colliding = 0;
  for (int i = 1; colliding < 40; ++i) {
    const std::string key = "R" + std::to_string(i);
    if ((unkeyed(key) & kMask) != (unkeyed(first) & kMask)) continue;
    ++colliding;
    buckets.insert(keyed_hash(key) & kMask);
  }
  EXPECT_GT(buckets.size(), 35u);
  EXPECT_EQ(keyed_hash("ISRC"), keyed_hash(std::string("ISRC")));
}

}  // namespace
}  // namespace cadenza
