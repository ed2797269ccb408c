/*
 * Recycles malloc and mapped blocks through one mutex-guarded list. Fitting a request goes by a
 * block's full size, while the budget counts held_size, which for a mapped block is only its
 * resident part. Ownership passes to the cache with give and back to the caller with take, and
 * both adjust the total by the same measure.
 */
#include "documents/block_cache.h"

#include <array>
#include <bit>

namespace cadenza::node {

namespace {

// The bytes of a block that count against kHeldBlockBytes.
std::size_t held_size(const RawBlock& block) { return block.mapped ? block.resident : block.bytes; }

}  // namespace

std::size_t held_block_size(std::size_t bytes) {
  if (bytes < kMinHeldBlockBytes) return bytes;
  // Steps of an eighth of the power of two below bytes.
  const std::size_t step = (std::size_t{1} << (std::bit_width(bytes) - 1)) / 8;
  // For 3000000 bytes the step is 2097152 / 8 = 262144, and twelve steps give 3145728.
  return (bytes + step - 1) / step * step;
}

BlockCache::BlockCache() { held_.reserve(kMaxHeldBlocks); }

BlockCache::~BlockCache() {
  for (const RawBlock& block : held_) free_raw_block(block);
}

RawBlock BlockCache::take(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  std::size_t best = held_.size();
  for (std::size_t i = 0; i < held_.size(); ++i) {
    const std::size_t size = held_[i].bytes;
    // Halving size cannot overflow as doubling bytes could; for 100000 bytes, a block of 200001
    // still fits and one of 200002 does not.
    if (size < bytes || size / 2 > bytes) continue;
    if (best == held_.size() || size < held_[best].bytes) best = i;
  }
  if (best == held_.size()) return {};
  const RawBlock block = held_[best];
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(best));
  held_bytes_ -= held_size(block);
  return block;
}

void BlockCache::give(const RawBlock& block) {
  if (block.data == nullptr) return;
  const std::size_t size = held_size(block);
  // A mapped block of 100 MiB with 10 MiB resident passes this test and counts as 10 MiB.
  if (block.bytes < kMinHeldBlockBytes || size > kHeldBlockBytes) {
    free_raw_block(block);
    return;
  }
  // The system calls stay outside the lock: they take a while.
  lend_raw_block(block);
  std::array<RawBlock, kMaxHeldBlocks> evicted;
  std::size_t drop = 0;
  {
    // Lending has to come before this: once listed, the block may be taken and written by another
    // thread, and pages marked free after that could lose the new data.
    std::lock_guard lock(mutex_);
    while (drop < held_.size() &&
           (held_bytes_ + size > kHeldBlockBytes || held_.size() - drop >= kMaxHeldBlocks)) {
      evicted[drop] = held_[drop];
      held_bytes_ -= held_size(held_[drop]);
      ++drop;
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
    held_.push_back(block);  // within the capacity reserved up front: never allocates
    held_bytes_ += size;
  }
  for (std::size_t i = 0; i < drop; ++i) free_raw_block(evicted[i]);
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
