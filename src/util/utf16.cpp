#include "util/utf16.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cadenza {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

inline bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

inline char* put(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline std::size_t utf8_bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The character at units[i] and the units it takes; a pair is only ever read as a whole.
struct Character {
  char32_t code;
  std::size_t units;
};

inline Character character_at(const char16_t* units, std::size_t count, std::size_t i) {
  const char16_t u = units[i];
  if (is_high_surrogate(u) && i + 1 < count && is_low_surrogate(units[i + 1])) {
    return {0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                (static_cast<char32_t>(units[i + 1]) - 0xDC00),
            2};
  }
  if (is_high_surrogate(u) || is_low_surrogate(u)) return {kReplacement, 1};
  return {u, 1};
}

inline char* put_at(const char16_t* units, std::size_t count, std::size_t& i, char* out) {
  const Character c = character_at(units, count, i);
  i += c.units;
  return put(out, c.code);
}

#if defined(__SSE2__)
// How many of the 16 units at p, from the first, are ASCII; stores 16 bytes at out, of which
// that many are those units (out must have room for 16 bytes).
inline std::size_t put_ascii_prefix(const char16_t* p, char* out) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i ascii_a = _mm_cmpeq_epi16(_mm_and_si128(a, high), _mm_setzero_si128());
  const __m128i ascii_b = _mm_cmpeq_epi16(_mm_and_si128(b, high), _mm_setzero_si128());
  const auto ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii_a, ascii_b)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
  return static_cast<std::size_t>(std::countr_one(ascii));
}

// Whether the 16 units at p are all ASCII; if so, stores them as 16 bytes at out (after both
// loads, so out may overlap them).
inline bool put_ascii_block(const char16_t* p, char* out) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  const __m128i high =
      _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
  return true;
}
#endif

}  // namespace

std::size_t utf16_to_utf8(const char16_t* units, std::size_t count, char* out) {
  char* const start = out;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Markup is ASCII: 16 units at a time while they all are, else the ASCII units up to the
  // first other one, then that character and the non-ASCII ones right after it one by one.
  // Room: while 16 units are left, out has at least 3 * 16 bytes ahead.
  while (i + 16 <= count) {
    if (put_ascii_block(units + i, out)) {
      out += 16;
      i += 16;
      continue;
    }
    const std::size_t ascii = put_ascii_prefix(units + i, out);
    out += ascii;
    i += ascii;
    do {
      out = put_at(units, count, i, out);
    } while (i < count && units[i] >= 0x80);
  }
#endif
  while (i < count) out = put_at(units, count, i, out);
  return static_cast<std::size_t>(out - start);
}

Utf16Conversion utf16_to_utf8_in_place(char16_t* units, std::size_t count) {
  char* const base = reinterpret_cast<char*>(units);
  std::size_t written = 0;
  std::size_t i = 0;
  // A character may be written once the bytes it ends at were read: written + its bytes within
  // the units read with it. An ASCII block writes 16 bytes where 32 were read.
  const auto convert_one = [&]() {
    const Character c = character_at(units, count, i);
    const std::size_t bytes = utf8_bytes(c.code);
    if (written + bytes > 2 * (i + c.units)) return false;
    put(base + written, c.code);
    written += bytes;
    i += c.units;
    return true;
  };
#if defined(__SSE2__)
  while (i + 16 <= count) {
    if (put_ascii_block(units + i, base + written)) {
      written += 16;
      i += 16;
      continue;
    }
    const std::size_t block_end = i + 16;
    while (i < block_end) {
      if (!convert_one()) return {i, written};
    }
  }
#endif
  while (i < count) {
    if (!convert_one()) return {i, written};
  }
  return {i, written};
}

}  // namespace cadenza
