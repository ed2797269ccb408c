#pragma once
// The short texts already written to a result tape (territory codes, roles, use types, dates),
// so that the decoder makes one string of each and hands it out again for every repeat. A text
// of at most 16 bytes is its length and two words (its first and last eight bytes, overlapping,
// or fewer packed into the first), so a slot compares in two loads. A cache, not a map: a text
// is looked for in a few slots only and is written out whole when none is free.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cadenza::node {

class ShortTextTable {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct Key {
    std::uint64_t first;
    std::uint64_t last;
    std::uint32_t size;
  };
  struct Found {
    std::uint32_t earlier;  // the ordinal of an equal text kept before, or kNone
    bool kept;              // (when not found) the text is kept now, with the ordinal given
  };

  Found find_or_keep(const Key& key, std::uint32_t ordinal) {
    if (slots_.empty()) slots_.assign(kSlots, Slot{});
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t h = hash(key);
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
      Slot& slot = slots_[(h + probe) & mask];
      if (slot.size_plus_one == 0) {
        slot = Slot{key.first, key.last, key.size + 1, ordinal};
        return {kNone, true};
      }
      if (slot.first == key.first && slot.last == key.last && slot.size_plus_one == key.size + 1) {
        return {slot.ordinal, false};
      }
    }
    return {kNone, false};
  }

 private:
  struct Slot {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint32_t size_plus_one = 0;  // 0: free
    std::uint32_t ordinal = 0;
  };
  // Slots looked at per text. The table stays small (4096 slots, 96 KB) and keeps the texts met
  // first, mostly the frequent ones (roles, types, territories): one growing to 65,536 slots
  // shared more but cost the writer more, and measured slower on 4.3 (longer scavenges).
  static constexpr std::size_t kProbes = 8;
  static constexpr std::size_t kSlots = 4096;

  static std::uint64_t hash(const Key& k) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15;
    std::uint64_t h = (k.first ^ (k.size * kMul)) * kMul;
    h = (h ^ (h >> 29) ^ k.last) * kMul;
    return h ^ (h >> 32);
  }

  std::vector<Slot> slots_;
};

}  // namespace cadenza::node
