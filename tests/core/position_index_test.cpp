#include "util/position_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cadenza {
namespace {

// Keys held by a sequence, as the index's users hold them; enough of them that the table
// grows many times from its first size and probes run past occupied slots.
TEST(PositionIndex, FindsEveryKeyAtItsFirstPositionAcrossGrowth) {
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("A" + std::to_string(i));
  for (int i = 0; i < 5000; i += 7) keys.push_back("A" + std::to_string(i));  // repeats
  const auto key_at = [&keys](std::size_t i) -> const std::string& { return keys[i]; };

  PositionIndex index;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t earlier = index.find_or_insert(keys[i], i, key_at);
    if (i < 5000) {
      ASSERT_EQ(earlier, PositionIndex::kNone) << keys[i];
    } else {
      ASSERT_EQ(earlier, static_cast<std::size_t>(std::stoi(keys[i].substr(1)))) << keys[i];
    }
  }
  for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(index.find(keys[i], key_at), i);
  EXPECT_EQ(index.find("A5000", key_at), PositionIndex::kNone);
  EXPECT_EQ(index.find("", key_at), PositionIndex::kNone);
  EXPECT_EQ(PositionIndex{}.find("A1", key_at), PositionIndex::kNone);
}

}  // namespace
}  // namespace cadenza
