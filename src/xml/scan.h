#pragma once
// Byte-class scans shared by the reader, reference expansion and UTF-8 validation: 16 bytes
// at a time with SSE2 (every x86-64 CPU has it), else 8 at a time in a 64-bit word, then
// byte by byte for the tail. Tags, names, indentation and most texts are short, so this
// beats memchr calls and plain byte loops. Used by src/xml and the engine's value checks.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cadenza::xml::scan {

constexpr bool kSwar = std::endian::native == std::endian::little;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr std::size_t kNone = std::string_view::npos;

inline std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// High bit set in the lowest byte of w that equals c (bits above it may be false positives).
inline std::uint64_t first_equal(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}

inline std::size_t lowest_byte(std::uint64_t mask) {
  return static_cast<std::size_t>(std::countr_zero(mask)) >> 3;
}

#if defined(__SSE2__)
inline __m128i equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
#endif

// A byte class M provides byte(c), word(w) (high bit set in its lowest matching byte) and,
// with SSE2, vec(v) (high bit set in every matching byte).
template <char C>
struct ByteIs {
  static bool byte(char c) { return c == C; }
  static std::uint64_t word(std::uint64_t w) {
    return first_equal(w, static_cast<unsigned char>(C));
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) { return equal(v, C); }
#endif
};

// Bytes 80..FF: everything that is not ASCII.
struct NonAscii {
  static bool byte(char c) { return static_cast<unsigned char>(c) >= 0x80; }
  static std::uint64_t word(std::uint64_t w) { return w & kHighs; }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) { return v; }
#endif
};

// First byte at or after i in the class M, or n; at most limit bytes are looked at before
// giving up with the position reached. A range that does not fill its last word ends with
// one word that overlaps bytes already seen (they hold no match, so no false positives
// reach the bytes after them).
template <class M>
[[gnu::always_inline]] inline std::size_t find_first(const char* d, std::size_t i, std::size_t n, std::size_t limit = kNone) {
  const std::size_t stop = n - i > limit ? i + limit : n;
#if defined(__SSE2__)
  for (; i + 16 <= stop; i += 16) {
    const auto m = static_cast<unsigned>(
        _mm_movemask_epi8(M::vec(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)))));
    if (m) return i + static_cast<std::size_t>(std::countr_zero(m));
  }
#endif
  if constexpr (kSwar) {
    if (stop - i >= 8) {
      for (; i + 8 <= stop; i += 8) {
        const std::uint64_t m = M::word(load_word(d + i));
        if (m) return i + lowest_byte(m);
      }
      if (i == stop) return stop;
      const std::size_t j = stop - 8;
      const std::uint64_t m = M::word(load_word(d + j)) >> (8 * (i - j));
      return m ? i + lowest_byte(m) : stop;
    }
  }
  while (i < stop && !M::byte(d[i])) ++i;
  return i;
}

// First c at or after i, or n: a short inline scan, then memchr for long runs.
template <char C>
std::size_t find_byte(const char* d, std::size_t i, std::size_t n) {
  constexpr std::size_t kShort = 64;
  i = find_first<ByteIs<C>>(d, i, n, kShort);
  if (i == n || d[i] == C) return i;
  const void* hit = std::memchr(d + i, C, n - i);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - d) : n;
}

#if defined(__SSE2__)
// a == b over len <= 32 bytes, where 32 bytes can be read at both: two compares whatever the
// length, so the outcome is the only branch.
inline bool same_short_bytes(const char* a, const char* b, std::size_t len) {
  const auto load = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const auto lo = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(a), load(b))));
  const auto hi =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(a + 16), load(b + 16))));
  const std::uint64_t equal = lo | (hi << 16);
  const std::uint64_t wanted = (std::uint64_t{1} << len) - 1;
  return (equal & wanted) == wanted;
}
#endif

// a == b over len bytes; names are short, so this avoids a memcmp call.
inline bool same_bytes(const char* a, const char* b, std::size_t len) {
  if constexpr (kSwar) {
    if (len >= 8) {
      for (std::size_t k = 0; k + 8 <= len; k += 8) {
        if (load_word(a + k) != load_word(b + k)) return false;
      }
      // The last word overlaps the ones already compared.
      return load_word(a + len - 8) == load_word(b + len - 8);
    }
  }
  for (std::size_t k = 0; k < len; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

}  // namespace cadenza::xml::scan
