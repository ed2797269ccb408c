#pragma once
// Heap blocks for whole documents. Blocks of kLargeBlockBytes and more are mapped directly, in
// whole 2 MiB units and, on Linux, advised for transparent huge pages: the first touch of fresh
// memory then faults once per 2 MiB rather than once per 4 KiB, which on some machines costs
// more than copying the document itself, and concurrent calls stop contending for the
// process's page tables (measured: 8 concurrent parses of 10 MB, 330 ms with malloc's blocks,
// 257 ms mapped). Blocks of kMinHeldBlockBytes and more go back, when released, to the
// process-wide cache of document blocks (block_cache.h), from which the next fitting block is
// taken: repeated and concurrent calls then copy into memory already faulted in, which beats
// mapping fresh huge pages every time (measured: 1 MB parseSync 7.9 ms with huge pages from
// 1 MiB, 4.7 ms without; 20 parseSync calls of 10 MB, 3.5 % (ASCII) and 7 % (mixed) less wall
// time with the block taken back than freshly mapped each call).

#include <cstddef>

#include "documents/block_cache.h"

namespace cadenza::node {

// Blocks of at least this many bytes are mapped (8 MiB).
inline constexpr std::size_t kLargeBlockBytes = std::size_t{8} << 20;

class LargeBlock {
 public:
  LargeBlock() = default;
  // Whether a fresh mapped block is advised for huge pages. A block that is filled in one piece
  // on the JavaScript thread is not: with the kernel's defrag policy "madvise", its first touch
  // may compact memory for each huge page, which stalled the copy of a 95 MB Uint8Array for up
  // to 400 ms (25-35 ms without a stall); with small pages it takes 75-90 ms every time.
  enum class Pages : bool { Small, Huge };
  // Throws std::bad_alloc when no memory is left, as operator new does.
  explicit LargeBlock(std::size_t bytes, Pages pages = Pages::Huge);
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  ~LargeBlock();

  void* data() const { return block_.data; }
  // Gives the pages of a mapped block from `bytes` on back to the system. Either kind keeps its
  // size, for the next document that fits it.
  void shrink(std::size_t bytes);

 private:
  void release();

  RawBlock block_;
};

}  // namespace cadenza::node
