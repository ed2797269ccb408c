#include "util/keyed_hash.h"

#include <bit>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <random>

namespace cadenza {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

// The bytes as a little-endian number, whatever the machine's byte order.
std::uint64_t little_endian(const char* p, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) {
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  return word;
}

template <class Word>
std::uint64_t load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint64_t load_word(const char* p) {
  if constexpr (std::endian::native == std::endian::little) return load<std::uint64_t>(p);
  return little_endian(p, 8);
}

// The last n % 8 bytes of the n at p as a little-endian number: loads that overlap where
// they can, rather than a loop over the bytes (keys are short, so this is most of a hash).
std::uint64_t tail_word(const char* p, std::size_t n) {
  const std::size_t rest = n % 8;
  if constexpr (std::endian::native == std::endian::little) {
    if (rest == 0) return 0;
    if (n >= 8) return load<std::uint64_t>(p + n - 8) >> (8 * (8 - rest));
    // Two loads that overlap hold the same bytes where they overlap.
    if (rest >= 4) {
      return load<std::uint32_t>(p) | (load<std::uint32_t>(p + rest - 4) << (8 * (rest - 4)));
    }
    if (rest >= 2) {
      return load<std::uint16_t>(p) | (load<std::uint16_t>(p + rest - 2) << (8 * (rest - 2)));
    }
    return static_cast<unsigned char>(p[0]);
  }
  return little_endian(p + n - rest, rest);
}

SipKey draw_key() {
  try {
    std::random_device device;
    std::uniform_int_distribution<std::uint64_t> any;
    return SipKey{any(device), any(device)};
  } catch (...) {
    // No entropy source: the clock and an address still differ from run to run.
    static int anchor = 0;
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return SipKey{now ^ reinterpret_cast<std::uintptr_t>(&anchor), ~now * 0x9E3779B97F4A7C15ULL};
  }
}

}  // namespace

template <int CompressionRounds, int FinalRounds>
std::uint64_t siphash(std::string_view bytes, SipKey key) {
  SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
             key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  const std::size_t whole = n - n % 8;
  auto compress = [&s](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < CompressionRounds; ++i) s.round();
    s.v0 ^= m;
  };
  for (std::size_t i = 0; i < whole; i += 8) compress(load_word(p + i));
  compress((static_cast<std::uint64_t>(n) << 56) | tail_word(p, n));
  s.v2 ^= 0xff;
  for (int i = 0; i < FinalRounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

template std::uint64_t siphash<1, 3>(std::string_view, SipKey);
template std::uint64_t siphash<2, 4>(std::string_view, SipKey);

std::uint64_t keyed_hash(std::string_view bytes) {
  static const SipKey key = draw_key();
  return siphash<1, 3>(bytes, key);
}

}  // namespace cadenza
