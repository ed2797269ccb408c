#pragma once
// Freed document blocks, kept for the next call. A fresh block of some megabytes costs more in
// page faults (on the JavaScript thread, which copies the document into it) than the copy itself,
// and malloc gives such blocks back to the system when they are freed; a block held here stays
// resident, so the next document of a fitting size is copied into memory that is already there.
// Thread-safe: parse frees its blocks on the worker that parsed.

#include <cstddef>
#include <mutex>
#include <vector>

namespace cadenza::node {

// Blocks of at least this many bytes are held (smaller ones malloc keeps warm by itself).
inline constexpr std::size_t kMinHeldBlockBytes = std::size_t{64} << 10;
// Blocks of more than this many bytes (documents of more than 4 Mi UTF-16 units) are not held:
// a held block stays resident through the rest of its call, where it would have been given
// back, so it adds to that call's peak memory (measured: a 10 MB parseSync peaked 14 MB higher
// with its 22 MiB block held). Such blocks are mapped instead (large_block.h).
inline constexpr std::size_t kMaxHeldBlockBytes = std::size_t{8} << 20;
// The bytes held at most; the oldest blocks go first to make room for a newer one.
inline constexpr std::size_t kHeldBlockBytes = std::size_t{32} << 20;
// Blocks held at most, so that taking one stays a short scan.
inline constexpr std::size_t kMaxHeldBlocks = 64;

// The size a block for bytes (kMinHeldBlockBytes to kMaxHeldBlockBytes) is made with: a step
// of a geometric scale (eight to a doubling), so that a document a little larger than the last
// still fits its block. Pages beyond those written never become resident.
std::size_t held_block_size(std::size_t bytes);

class BlockCache {
 public:
  struct Block {
    void* data = nullptr;
    std::size_t bytes = 0;
  };

  // Throws std::bad_alloc when there is no memory for the list of blocks.
  BlockCache();
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  // Frees what is held.
  ~BlockCache();

  // The smallest held block of at least bytes and at most twice that (a small document leaves
  // the large blocks to large ones), or an empty Block.
  Block take(std::size_t bytes);
  // Keeps a malloc block for a later take, freeing older ones to stay within the bounds, or
  // frees it at once when it is outside them.
  void give(Block block);

  std::size_t held_bytes() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Block> held_;  // oldest first
  std::size_t held_bytes_ = 0;
};

// The process-wide cache of document blocks. Never destroyed: a worker may still give a block
// back while the process exits.
BlockCache& document_blocks();

}  // namespace cadenza::node
