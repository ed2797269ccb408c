#include "transform/name_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace cadenza {
namespace {

// A name is found only by exactly its bytes: for every length and every position, a name that
// differs in that one byte is not found, and the same bytes elsewhere in memory are.
TEST(NameCache, FindsExactlyTheBytesInserted) {
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    NameCache<int> cache;
    cache.insert(name, static_cast<int>(length));
    const std::string copy = name;  // other memory, same bytes
    ASSERT_NE(cache.find(copy), nullptr) << length;
    EXPECT_EQ(*cache.find(copy), static_cast<int>(length));
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = name;
      other[at] = '#';
      EXPECT_EQ(cache.find(other), nullptr) << length << " at " << at;
    }
    EXPECT_EQ(cache.find(name.substr(0, length - 1)), nullptr) << length;
    EXPECT_EQ(cache.find(name + "a"), nullptr) << length;
  }
}

}  // namespace
}  // namespace cadenza
