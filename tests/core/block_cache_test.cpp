// The Node binding's document blocks: which freed blocks are held for the next call, and that a
// held block's memory is counted by the pages it may hold, not its mapped size. Plain C++.
#include "documents/block_cache.h"
#include "documents/large_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace cadenza::node {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

RawBlock malloc_block(std::size_t bytes) { return {std::malloc(bytes), bytes, bytes, false}; }

TEST(BlockCache, TakesTheSmallestFittingBlockAndLeavesBlocksOverTwiceTheRequest) {
  BlockCache cache;
  const RawBlock one = malloc_block(1 * kMiB);
  const RawBlock four = malloc_block(4 * kMiB);
  cache.give(four);
  cache.give(one);
  EXPECT_EQ(cache.take(2 * kMiB - 1).data, nullptr) << "4 MiB is over twice the request";
  EXPECT_EQ(cache.take(600 << 10).data, one.data);
  EXPECT_EQ(cache.take(2 * kMiB).data, four.data);
  EXPECT_EQ(cache.held_bytes(), 0u);
  free_raw_block(one);
  free_raw_block(four);
}

TEST(BlockCache, DropsTheOldestBlocksToStayWithinItsBytes) {
  BlockCache cache;
  const std::size_t block = 6 * kMiB;
  const std::size_t fit = kHeldBlockBytes / block;
  for (std::size_t i = 0; i <= fit; ++i) cache.give(malloc_block(block));
  EXPECT_EQ(cache.held_bytes(), fit * block);
  cache.give(malloc_block(kMinHeldBlockBytes / 2));  // too small to hold: freed at once
  EXPECT_EQ(cache.held_bytes(), fit * block);
}

#if defined(__linux__)
TEST(LargeBlock, AMappedBlockComesBackWholeAndCountsOnlyThePagesItKept) {
  const std::size_t before = document_blocks().held_bytes();
  void* first = nullptr;
  {
    LargeBlock block(24 * kMiB);
    first = block.data();
    std::memset(first, 'x', 3 * kMiB);
    block.shrink(3 * kMiB);
  }
  EXPECT_EQ(document_blocks().held_bytes(), before + 3 * kMiB);
  LargeBlock again(24 * kMiB);
  EXPECT_EQ(again.data(), first) << "the shrunk block keeps its size for the next document";
  EXPECT_EQ(document_blocks().held_bytes(), before);
  std::memset(again.data(), 'y', 24 * kMiB);  // all of it is there to write
}

TEST(LargeBlock, ABlockOverTheHeldBytesIsGivenBack) {
  const std::size_t before = document_blocks().held_bytes();
  { LargeBlock block(kHeldBlockBytes + kMiB); }
  EXPECT_EQ(document_blocks().held_bytes(), before);
}
#endif

}  // namespace
}  // namespace cadenza::node
