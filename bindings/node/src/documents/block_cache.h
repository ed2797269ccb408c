#pragma once
// Freed document blocks, kept for the next call. A fresh block of some megabytes costs more in
// page faults (on the JavaScript thread, which copies the document into it) than the copy itself:
// the system zeroes every page on its first touch, and malloc gives such blocks back to the
// system when they are freed. A block held here keeps its pages, so the next document of a
// fitting size is copied into memory that is already there. Mapped blocks are held with their
// pages marked free to the system (MADV_FREE): they stay in place until memory runs short, when
// the system takes them back instead of swapping. Thread-safe: parse frees its blocks on the
// worker that parsed.

#include <cstddef>
#include <mutex>
#include <vector>

namespace cadenza::node {

// Blocks of at least this many bytes are held (smaller ones malloc keeps warm by itself).
inline constexpr std::size_t kMinHeldBlockBytes = std::size_t{64} << 10;
// The bytes held at most (the pages that may be resident, not the mapped size), and so the
// largest block held: a 50 MB document's UTF-8 fits. A held block stays resident through the
// rest of the call that freed it (a parseSync frees its document after the core's parse), so the
// first call's peak memory grows by its document; later calls of a similar size take the block
// back instead of faulting in a new one.
inline constexpr std::size_t kHeldBlockBytes = std::size_t{64} << 20;
// Blocks held at most, so that taking one stays a short scan; the oldest blocks go first to make
// room for a newer one.
inline constexpr std::size_t kMaxHeldBlocks = 64;

// The size a malloc block for bytes (kMinHeldBlockBytes and more) is made with: a step of a
// geometric scale (eight to a doubling), so that a document a little larger than the last still
// fits its block. Pages beyond those written never become resident.
std::size_t held_block_size(std::size_t bytes);

// A block of memory as the system gave it.
struct RawBlock {
  void* data = nullptr;
  std::size_t bytes = 0;     // its size
  std::size_t resident = 0;  // bytes from its start that may hold pages (mapped blocks)
  bool mapped = false;       // mmap rather than malloc
};

// The system's side of holding and freeing blocks (large_block.cpp): lend_raw_block lets the
// system take a held block's pages back should memory run short (MADV_FREE for a mapped block);
// free_raw_block gives the block back.
void lend_raw_block(const RawBlock& block);
void free_raw_block(const RawBlock& block);

class BlockCache {
 public:
  // Throws std::bad_alloc when there is no memory for the list of blocks.
  BlockCache();
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  // Frees what is held.
  ~BlockCache();

  // The smallest held block of at least bytes and at most twice that (a small document leaves
  // the large blocks to large ones), or an empty RawBlock.
  RawBlock take(std::size_t bytes);
  // Keeps a block for a later take, freeing older ones to stay within the bounds, or frees it at
  // once when it is outside them.
  void give(const RawBlock& block);

  std::size_t held_bytes() const;

 private:
  mutable std::mutex mutex_;
  std::vector<RawBlock> held_;  // oldest first
  std::size_t held_bytes_ = 0;
};

// The process-wide cache of document blocks. Never destroyed: a worker may still give a block
// back while the process exits.
BlockCache& document_blocks();

}  // namespace cadenza::node
