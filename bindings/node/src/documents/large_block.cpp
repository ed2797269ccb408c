#include "documents/large_block.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace cadenza::node {

namespace {

#if defined(__linux__)
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// A mapping of bytes (a multiple of the page size) that starts on a huge-page boundary, so that
// every whole 2 MiB of it can be a huge page; nullptr when the system refuses.
void* map_aligned(std::size_t bytes, bool huge_pages) {
  const std::size_t padded = bytes + kHugePage;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned != start) munmap(raw, aligned - start);
  const std::size_t tail = (start + padded) - (aligned + bytes);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: without huge pages the block still works.
  if (huge_pages) madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}
#endif

}  // namespace

LargeBlock::LargeBlock(std::size_t bytes, Pages pages) {
  std::size_t size = bytes;
#if defined(__linux__)
  // Whole huge pages, so that the last part of the block is one too.
  if (bytes >= kLargeBlockBytes) size = round_up(bytes, kHugePage);
#endif
  if (size >= kMinHeldBlockBytes) {
    block_ = document_blocks().take(size);
    if (block_.data != nullptr) {
      block_.resident = block_.bytes;  // the new owner may write all of it
      return;
    }
  }
#if defined(__linux__)
  if (bytes >= kLargeBlockBytes) {
    if (void* block = map_aligned(size, pages == Pages::Huge)) {
      block_ = {block, size, size, true};
      return;
    }
    size = bytes;
  }
#endif
  if (size >= kMinHeldBlockBytes) size = held_block_size(size);
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  block_ = {block, size, size, false};
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept : block_(std::exchange(other.block_, {})) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    release();
    block_ = std::exchange(other.block_, {});
  }
  return *this;
}

LargeBlock::~LargeBlock() { release(); }

void LargeBlock::release() {
  if (block_.data == nullptr) return;
  document_blocks().give(block_);
  block_ = {};
}

void LargeBlock::shrink(std::size_t bytes) {
#if defined(__linux__)
  if (block_.mapped) {
    const std::size_t keep = round_up(bytes, page_size());
    if (keep < block_.resident) {
      madvise(static_cast<char*>(block_.data) + keep, block_.resident - keep, MADV_DONTNEED);
      block_.resident = keep;
    }
  }
#endif
  // A malloc block keeps its pages: it goes back whole to the cache of document blocks.
  (void)bytes;
}

void lend_raw_block(const RawBlock& block) {
#if defined(__linux__)
  // The contents are not needed: the next owner writes before it reads.
  if (block.mapped) madvise(block.data, round_up(block.resident, page_size()), MADV_FREE);
#endif
  (void)block;
}

void free_raw_block(const RawBlock& block) {
  if (block.data == nullptr) return;
#if defined(__linux__)
  if (block.mapped) {
    munmap(block.data, block.bytes);
    return;
  }
#endif
  std::free(block.data);
}

}  // namespace cadenza::node
