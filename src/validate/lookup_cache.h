#pragma once
// A direct-mapped cache of lookups keyed by a small number and a text the caller keeps alive
// (an element name under its parent's type, a value under its simple type): a document asks
// the same few hundred questions over and over, so most become one probe. No allocation after
// construction; a colliding key replaces the slot's.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace cadenza::validate {

template <class Value>
class LookupCache {
 public:
  LookupCache() : slots_(kSlots) {}

  const Value* find(std::uint32_t tag, std::string_view text) const {
    const Slot& slot = slots_[index(tag, text)];
    if (slot.data == nullptr || slot.tag != tag || slot.size != text.size() ||
        std::memcmp(slot.data, text.data(), text.size()) != 0) {
      return nullptr;
    }
    return &slot.value;
  }

  void insert(std::uint32_t tag, std::string_view text, const Value& value) {
    if (text.empty() || text.size() > UINT32_MAX) return;  // an empty text marks a free slot
    slots_[index(tag, text)] = Slot{text.data(), static_cast<std::uint32_t>(text.size()), tag, value};
  }

 private:
  static constexpr std::size_t kSlots = 4096;
  struct Slot {
    const char* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t tag = 0;
    Value value{};
  };

  // The first and last eight bytes (overlapping loads for shorter texts), the length and the
  // tag, mixed: enough to spread names and coded values.
  static std::size_t index(std::uint32_t tag, std::string_view text) {
    const std::size_t n = text.size();
    const char* p = text.data();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n >= 8) {
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t a;
      std::uint32_t b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      head = a | (std::uint64_t{b} << 32);
    } else if (n > 0) {
      head = static_cast<unsigned char>(p[0]) | (static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8) |
             (static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16);
    }
    std::uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ (std::uint64_t{tag} << 40) ^ n) *
                      0xFF51AFD7ED558CCDULL;
    return static_cast<std::size_t>(h >> 52) & (kSlots - 1);
  }

  std::vector<Slot> slots_;
};

}  // namespace cadenza::validate
