#include "util/latin1.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace cadenza {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

bool is_high(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// The index of the first byte of [0, count) that is not ASCII, or count.
std::size_t first_high(const char* bytes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    if (load_word(bytes + i) & kHighBits) break;
  }
  while (i < count && !is_high(bytes[i])) ++i;
  return i;
}

// The index of the last byte of [from, to) that is not ASCII; there is one.
std::size_t last_high(const char* bytes, std::size_t from, std::size_t to) {
  std::size_t i = to;
  for (; i >= from + 8; i -= 8) {
    if (load_word(bytes + i - 8) & kHighBits) break;
  }
  do --i; while (!is_high(bytes[i]));
  return i;
}

std::size_t count_high(const char* bytes, std::size_t from, std::size_t count) {
  std::size_t high = 0;
  std::size_t i = from;
  for (; i + 8 <= count; i += 8) high += std::popcount(load_word(bytes + i) & kHighBits);
  for (; i < count; ++i) high += is_high(bytes[i]) ? 1 : 0;
  return high;
}

}  // namespace

std::size_t latin1_to_utf8_in_place(char* bytes, std::size_t count) {
  const std::size_t first = first_high(bytes, count);
  if (first == count) return count;
  const std::size_t size = count + count_high(bytes, first, count);
  // From the end backwards, so that each byte is read before the UTF-8 reaches it: the run of
  // ASCII after each non-ASCII byte moves as a whole.
  std::size_t in = count;
  std::size_t out = size;
  while (in > first) {
    const std::size_t high = last_high(bytes, first, in);
    const std::size_t run = in - high - 1;
    out -= run;
    std::memmove(bytes + out, bytes + high + 1, run);
    const auto c = static_cast<unsigned char>(bytes[high]);
    bytes[--out] = static_cast<char>(0x80 | (c & 0x3F));
    bytes[--out] = static_cast<char>(0xC0 | (c >> 6));
    in = high;
  }
  return size;
}

}  // namespace cadenza
