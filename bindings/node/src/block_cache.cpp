/*
 * Recycles malloc blocks between calls: give passes a block's ownership to the cache, and take
 * passes it back to a caller, who must give or free it again. Both change the list and its byte
 * total under one mutex, so the two agree whenever the lock is free. A taken block still holds old
 * contents, since nothing here clears it.
 */
#include "block_cache.h"

#include <array>
#include <bit>
#include <cstdlib>

namespace cadenza::node {

std::size_t held_block_size(std::size_t bytes) {
  if (bytes < kMinHeldBlockBytes) return bytes;
  // Steps of an eighth of the power of two below bytes.
  const std::size_t step = (std::size_t{1} << (std::bit_width(bytes) - 1)) / 8;
  // Rounds up to a whole step: 100000 bytes make a step of 65536 / 8 = 8192 and a block of 106496.
  return (bytes + step - 1) / step * step;
}

BlockCache::BlockCache() { held_.reserve(kMaxHeldBlocks); }

BlockCache::~BlockCache() {
  for (const Block& block : held_) std::free(block.data);
}

BlockCache::Block BlockCache::take(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  // The list's size stands for "no fit yet"; among equal sizes the oldest wins.
  std::size_t best = held_.size();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    const std::size_t size = held_[i].bytes;
    if (size < bytes || size / 2 > bytes) continue;
    if (best == held_.size() || size < held_[best].bytes) best = i;
  }
  if (best == held_.size()) return {};
  const Block block = held_[best];
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(best));
  held_bytes_ -= block.bytes;
  return block;
}

void BlockCache::give(Block block) {
  if (block.data == nullptr) return;
  if (block.bytes < kMinHeldBlockBytes || block.bytes > kMaxHeldBlockBytes) {
    std::free(block.data);
    return;
  }
  // Freed outside the lock: giving memory back to the system takes a while.
  std::array<Block, kMaxHeldBlocks> evicted;
  std::size_t drop = 0;
  {
    std::lock_guard lock(mutex_);
    // Stops at the latest with an empty list, because a single block's limit (8 MiB) is below the
    // total's (32 MiB).
    while (drop < held_.size() &&
           (held_bytes_ + block.bytes > kHeldBlockBytes || held_.size() - drop >= kMaxHeldBlocks)) {
      evicted[drop] = held_[drop];
      held_bytes_ -= held_[drop].bytes;
      ++drop;
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
    held_.push_back(block);  // within the capacity reserved up front: never allocates
    held_bytes_ += block.bytes;
  }
  for (std::size_t i = 0; i < drop; ++i) std::free(evicted[i].data);
}

std::size_t BlockCache::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_bytes_;
}

BlockCache& document_blocks() {
  static BlockCache* const instance = new BlockCache;
  return *instance;
}

}  // namespace cadenza::node
