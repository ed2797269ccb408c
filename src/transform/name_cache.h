#pragma once
// A small set-associative cache of names (or whole tag texts) already seen in one document,
// with what was learned about each (its Tag, whether it is valid, ...). A document uses a few
// dozen distinct element and attribute names over and over, so most checks become one lookup.
// No allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace cadenza {

template <class Info>
class NameCache {
 public:
  // The entry for exactly these bytes, or nullptr. The empty name is never held.
  [[gnu::always_inline]] const Info* find(std::string_view name) const {
    if (name.empty()) return nullptr;
    const Key key = key_of(name);
    for (std::size_t way = 0; way < kWays; ++way) {
      if (const Slot* slot = match(slots_[key.index ^ way], key, name)) return &slot->info;
    }
    return nullptr;
  }

  // Remembers name (which must outlive the cache) in the first free slot of its set, else in
  // the set's last slot. The empty name and names of 4 GiB or more are not remembered.
  void insert(std::string_view name, const Info& info) {
    if (name.empty() || name.size() > UINT32_MAX) return;
    const Key key = key_of(name);
    std::size_t way = 0;
    while (way + 1 < kWays && slots_[key.index ^ way].size != 0) ++way;
    slots_[key.index ^ way] =
        Slot{name.data(), key.head, key.tail, static_cast<std::uint32_t>(name.size()), info};
  }

 private:
  // Sets of four slots: a document's few dozen names then fill no set, where with two ways a
  // third name of one pair would push another out on every occurrence.
  static constexpr std::size_t kSlots = 512;
  static constexpr std::size_t kWays = 4;

  struct Key {
    std::uint64_t head;
    std::uint64_t tail;
    std::size_t index;
  };
  // 32 bytes for the engine's small infos: a set of four fills two cache lines.
  struct Slot {
    const char* data = nullptr;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::uint32_t size = 0;  // 0: a free slot
    Info info{};
  };

  [[gnu::always_inline]] static const Slot* match(const Slot& slot, const Key& key, std::string_view name) {
    if (slot.size != name.size() || slot.head != key.head || slot.tail != key.tail) return nullptr;
    // Head and tail cover names of up to 16 bytes; compare the middle of longer ones: up to 32
    // bytes, two words that overlap as needed, within both names (no memcmp call).
    const std::size_t n = name.size();
    if (n > 16) {
      if (n <= 32) {
        if (word_at(slot.data, 8) != word_at(name.data(), 8) ||
            word_at(slot.data, n - 16) != word_at(name.data(), n - 16)) {
          return nullptr;
        }
      } else if (std::memcmp(slot.data + 8, name.data() + 8, n - 16) != 0) {
        return nullptr;
      }
    }
    return &slot;
  }

  static std::uint64_t word_at(const char* p, std::size_t offset) {
    std::uint64_t w;
    std::memcpy(&w, p + offset, 8);
    return w;
  }

  // The first and last eight bytes and a slot index mixed from them. A shorter name is held
  // whole in head by loads that overlap as needed (no call to memcpy for a variable length).
  [[gnu::always_inline]] static Key key_of(std::string_view name) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t n = name.size();
    const char* p = name.data();
    if (n >= 8) {
      head = word_at(p, 0);
      tail = word_at(p, n - 8);
    } else {
      if (n >= 4) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        head = first | (std::uint64_t{last} << 32);
      } else if (n > 0) {
        head = static_cast<unsigned char>(p[0]) |
               (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
               (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
      }
      tail = head;
    }
    std::uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ n) * 0xFF51AFD7ED558CCDULL;
    return Key{head, tail, static_cast<std::size_t>(h >> 55) % kSlots};
  }

  alignas(64) std::array<Slot, kSlots> slots_{};
};

}  // namespace cadenza
