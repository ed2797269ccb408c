#pragma once
// A hash index over a sequence the caller holds: string keys that the sequence's elements
// carry map to positions in it. Open addressing over (hash, position) pairs, so a key costs
// no node allocation and no copy of its text; lookups read keys through the caller's
// key_at(position), and growing rehashes from the stored hashes alone. Keys come from
// documents, so the hash is keyed (util/keyed_hash.h).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/keyed_hash.h"

namespace cadenza {

class PositionIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Room for n keys before the table grows.
  void reserve(std::size_t n) {
    if (n * 2 > slots_.size()) grow(n * 2);
  }

  // The position recorded for key, or kNone. key_at(position) is the key at a position.
  template <class KeyAt>
  std::size_t find(std::string_view key, const KeyAt& key_at) const {
    if (slots_.empty()) return kNone;
    const Slot& slot = slots_[probe(key, hash_of(key), key_at)];
    return slot.position == 0 ? kNone : slot.position - 1;
  }

  // The position recorded for key if there is one; else records position (below 2^32 - 1),
  // which key_at is not asked about, and returns kNone.
  template <class KeyAt>
  std::size_t find_or_insert(std::string_view key, std::size_t position, const KeyAt& key_at) {
    if ((count_ + 1) * 2 > slots_.size()) grow((count_ + 1) * 2);
    const std::uint32_t hash = hash_of(key);
    Slot& slot = slots_[probe(key, hash, key_at)];
    if (slot.position != 0) return slot.position - 1;
    slot = Slot{hash, static_cast<std::uint32_t>(position + 1)};
    ++count_;
    return kNone;
  }

 private:
  struct Slot {
    std::uint32_t hash;
    std::uint32_t position;  // one past the position; 0 marks a free slot
  };

  // The slot that holds key, else the free slot where its probe ends (the table is never full).
  template <class KeyAt>
  std::size_t probe(std::string_view key, std::uint32_t hash, const KeyAt& key_at) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i].position != 0; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.hash == hash && std::string_view(key_at(slot.position - 1)) == key) break;
    }
    return i;
  }

  static std::uint32_t hash_of(std::string_view key) {
    return static_cast<std::uint32_t>(keyed_hash(key));
  }

  // A table of at least the given size and double the old one, its slots placed again by
  // their stored hashes.
  void grow(std::size_t at_least) {
    std::size_t size = slots_.empty() ? 16 : slots_.size() * 2;
    while (size < at_least) size *= 2;
    std::vector<Slot> old(size, Slot{0, 0});
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.position != 0) place(slot);
    }
  }

  void place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].position != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  std::vector<Slot> slots_;  // size a power of two, at most half full
  std::size_t count_ = 0;
};

}  // namespace cadenza
