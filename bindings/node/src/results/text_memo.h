#pragma once
// The texts already written to a result tape, by content, so that a repeat (a track's title is
// its recording's, a display artist recurs on every track) travels as the number of the first.
// A cache, not a map: a text is looked for in a few slots only and may be forgotten, so that no
// choice of texts can make it slow. It compares with copies of its own, side by side in one
// block, and its slots are small: the texts themselves lie all over the heap, and every cache
// miss here costs about what copying a text costs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace cadenza::node {

class TextMemo {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The ordinal given with an earlier text equal to text, or kNone after remembering text with
  // ordinal (when a slot is free for it).
  std::uint32_t find_or_remember(std::string_view text, std::uint32_t ordinal) {
    if (slots_.empty()) slots_.assign(kFirstSlots, Slot{kFreeSlot, 0});
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t h = hash(text);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    Slot* free = nullptr;
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
      Slot& slot = slots_[(h + probe) & mask];
      if (slot.offset == kFreeSlot) {
        if (free == nullptr) free = &slot;
        continue;
      }
      if (slot.tag != tag) continue;
      const Copy copy = copy_at(slot.offset);
      if (copy.text == text) return copy.ordinal;
    }
    if (free != nullptr && copies_.size() + kHeaderBytes + text.size() <= kMaxCopyBytes) {
      *free = Slot{static_cast<std::uint32_t>(copies_.size()), tag};
      const std::uint32_t header[2] = {static_cast<std::uint32_t>(text.size()), ordinal};
      copies_.append(reinterpret_cast<const char*>(header), kHeaderBytes);
      copies_.append(text);
      if (++used_ * 4 > slots_.size() * 3 && slots_.size() < kMaxSlots) grow();
    }
    return kNone;
  }

 private:
  struct Slot {
    std::uint32_t offset;  // of the copy in copies_, or kFreeSlot
    std::uint32_t tag;     // the hash's high half
  };
  struct Copy {
    std::string_view text;
    std::uint32_t ordinal;
  };
  // A copy is its size and ordinal (two 32-bit numbers), then its bytes.
  static constexpr std::size_t kHeaderBytes = 2 * sizeof(std::uint32_t);
  static constexpr std::uint32_t kFreeSlot = UINT32_MAX;
  // Slots looked at per text; the table starts at kFirstSlots and doubles once three quarters
  // full, up to kMaxSlots (2 MiB of slots). Texts stop being remembered once their copies take
  // kMaxCopyBytes.
  static constexpr std::size_t kProbes = 8;
  static constexpr std::size_t kFirstSlots = 1024;
  static constexpr std::size_t kMaxSlots = std::size_t{1} << 18;
  static constexpr std::size_t kMaxCopyBytes = std::size_t{16} << 20;

  Copy copy_at(std::uint32_t offset) const {
    std::uint32_t header[2];
    std::memcpy(header, copies_.data() + offset, kHeaderBytes);
    return {{copies_.data() + offset + kHeaderBytes, header[0]}, header[1]};
  }

  static std::uint64_t hash(std::string_view s) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15;
    std::uint64_t h = (s.size() + 1) * kMul;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, sizeof w);
      h = (h ^ w) * kMul;
      h ^= h >> 29;
    }
    if (i < s.size()) {
      // The tail: as the last word (overlapping the one before) when there is a word.
      std::uint64_t w = 0;
      if (s.size() >= 8) {
        std::memcpy(&w, s.data() + s.size() - 8, sizeof w);
      } else {
        std::memcpy(&w, s.data(), s.size());
      }
      h = (h ^ w) * kMul;
      h ^= h >> 29;
    }
    return h ^ (h >> 32);
  }

  // Doubles the table; a text without a free slot among its probes in the new one is forgotten.
  void grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{kFreeSlot, 0});
    old.swap(slots_);
    used_ = 0;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.offset == kFreeSlot) continue;
      const std::uint64_t h = hash(copy_at(s.offset).text);
      for (std::size_t probe = 0; probe < kProbes; ++probe) {
        Slot& slot = slots_[(h + probe) & mask];
        if (slot.offset != kFreeSlot) continue;
        slot = s;
        ++used_;
        break;
      }
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::string copies_;
};

}  // namespace cadenza::node
