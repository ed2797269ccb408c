#pragma once
// Heap blocks for whole documents. Blocks of kLargeBlockBytes and more are mapped directly, in
// whole 2 MiB units and, on Linux, advised for transparent huge pages: the first touch of fresh
// memory then faults once per 2 MiB rather than once per 4 KiB, which on some machines costs
// more than copying the document itself. malloc's own reuse of freed memory cannot be relied
// on: concurrent calls hold several blocks at once, and it gives large freed tops back to the
// system. Smaller blocks come from malloc.

#include <cstddef>

namespace cadenza::node {

// Blocks of at least this many bytes are mapped (1 MiB).
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;

class LargeBlock {
 public:
  LargeBlock() = default;
  // Throws std::bad_alloc when no memory is left, as operator new does.
  explicit LargeBlock(std::size_t bytes);
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  ~LargeBlock();

  void* data() const { return data_; }
  // Gives the pages of a mapped block from `bytes` on back to the system; a malloc block keeps
  // its size.
  void shrink(std::size_t bytes);

 private:
  void release();

  void* data_ = nullptr;
  std::size_t bytes_ = 0;
  bool mapped_ = false;
};

}  // namespace cadenza::node
