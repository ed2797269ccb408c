#include "large_block.h"

#include "block_cache.h"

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
void* map_aligned(std::size_t bytes) {
  const std::size_t padded = bytes + kHugePage;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned != start) munmap(raw, aligned - start);
  const std::size_t tail = (start + padded) - (aligned + bytes);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, bytes, MADV_HUGEPAGE);  // advice only: without huge pages the block still works
  return block;
}
#endif

}  // namespace

LargeBlock::LargeBlock(std::size_t bytes) {
#if defined(__linux__)
  if (bytes >= kLargeBlockBytes) {
    // Whole huge pages, so that the last part of the block is one too.
    const std::size_t rounded = round_up(bytes, kHugePage);
    if (void* block = map_aligned(rounded)) {
      data_ = block;
      bytes_ = rounded;
      mapped_ = true;
      return;
    }
  }
#endif
  if (bytes >= kMinHeldBlockBytes && bytes <= kMaxHeldBlockBytes) {
    const BlockCache::Block held = document_blocks().take(bytes);
    if (held.data != nullptr) {
      data_ = held.data;
      bytes_ = held.bytes;
      return;
    }
    bytes = held_block_size(bytes);
  }
  data_ = std::malloc(bytes == 0 ? 1 : bytes);
  if (data_ == nullptr) throw std::bad_alloc();
  bytes_ = bytes;
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

LargeBlock::~LargeBlock() { release(); }

void LargeBlock::release() {
  if (data_ == nullptr) return;
#if defined(__linux__)
  if (mapped_) {
    munmap(data_, bytes_);
    data_ = nullptr;
    return;
  }
#endif
  if (bytes_ >= kMinHeldBlockBytes && bytes_ <= kMaxHeldBlockBytes) {
    document_blocks().give({data_, bytes_});
  } else {
    std::free(data_);
  }
  data_ = nullptr;
}

void LargeBlock::shrink(std::size_t bytes) {
  if (data_ == nullptr || bytes >= bytes_) return;
#if defined(__linux__)
  if (mapped_) {
    const std::size_t keep = round_up(bytes, page_size());
    if (keep < bytes_) {
      munmap(static_cast<char*>(data_) + keep, bytes_ - keep);
      bytes_ = keep;
    }
    return;
  }
#endif
  // A malloc block keeps its size: it goes back whole to the cache of document blocks, for the
  // next document that fits it.
}

}  // namespace cadenza::node
