#pragma once
// Byte classes and scans of the XML reader (see scan.h), shared by reader.cpp and the reader's
// inline read(). Internal to src/xml; reader.h includes it after Event and is_ws4.

#include <cstddef>
#include <cstdint>

#include "xml/scan.h"

namespace cadenza::xml::detail {

using scan::find_first;
using scan::kOnes;

inline bool is_tag_stop(char c) { return c == '>' || c == '"' || c == '\''; }

// '>' and the quotes: what stops the scan of a tag outside quotes.
struct TagStop {
  static bool byte(char c) { return is_tag_stop(c); }
  static std::uint64_t word(std::uint64_t w) {
    return scan::first_equal(w, '>') | scan::first_equal(w, '"') | scan::first_equal(w, '\'');
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    const __m128i quotes = _mm_or_si128(scan::equal(v, '"'), scan::equal(v, '\''));
    return _mm_or_si128(scan::equal(v, '>'), quotes);
  }
#endif
};

// TagStop plus every byte up to 0x20, ws4 among them: what may end an element name.
struct NameStop {
  static bool byte(char c) { return is_tag_stop(c) || static_cast<unsigned char>(c) <= 0x20; }
  static std::uint64_t word(std::uint64_t w) {
    return TagStop::word(w) | ((w - kOnes * 0x21) & ~w & scan::kHighs);
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
    return _mm_or_si128(TagStop::vec(v), low);
  }
#endif
};

// Exactly the bytes equal to c, one high bit per matching byte (no borrows between bytes).
inline std::uint64_t equal_bytes(std::uint64_t w, unsigned char c) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = w ^ (kOnes * c);
  return ~(((x & kLows) + kLows) | x) & scan::kHighs;
}

// Every byte that is not ws4: where leading whitespace ends.
struct NotWs4 {
  static bool byte(char c) { return !is_ws4(c); }
  static std::uint64_t word(std::uint64_t w) {
    const std::uint64_t ws = equal_bytes(w, ' ') | equal_bytes(w, '\n') | equal_bytes(w, '\t') |
                             equal_bytes(w, '\r');
    return ~ws & scan::kHighs;
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    const __m128i ws = _mm_or_si128(_mm_or_si128(scan::equal(v, ' '), scan::equal(v, '\n')),
                                    _mm_or_si128(scan::equal(v, '\t'), scan::equal(v, '\r')));
    return _mm_xor_si128(ws, _mm_set1_epi8(-1));
  }
#endif
};

// What a scan of text stops at: its end ('<'), and the bytes its consumers want to know of:
// '&' (references to expand) and bytes above 0x7F (UTF-8 to check).
struct TextStop {
  static bool byte(char c) { return c == '<' || c == '&' || static_cast<unsigned char>(c) >= 0x80; }
  static std::uint64_t word(std::uint64_t w) {
    return scan::first_equal(w, '<') | scan::first_equal(w, '&') | (w & scan::kHighs);
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    return _mm_or_si128(_mm_or_si128(scan::equal(v, '<'), scan::equal(v, '&')), v);
  }
#endif
};

// The text scan once a byte above 0x7F was seen.
struct LessOrAmpersand {
  static bool byte(char c) { return c == '<' || c == '&'; }
  static std::uint64_t word(std::uint64_t w) {
    return scan::first_equal(w, '<') | scan::first_equal(w, '&');
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) { return _mm_or_si128(scan::equal(v, '<'), scan::equal(v, '&')); }
#endif
};

// The text scan once a '&' was seen.
struct LessOrNonAscii {
  static bool byte(char c) { return c == '<' || static_cast<unsigned char>(c) >= 0x80; }
  static std::uint64_t word(std::uint64_t w) { return scan::first_equal(w, '<') | (w & scan::kHighs); }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) { return _mm_or_si128(scan::equal(v, '<'), v); }
#endif
};

// '=' and ws4: where an attribute's key ends.
struct KeyStop {
  static bool byte(char c) { return c == '=' || is_ws4(c); }
  static std::uint64_t word(std::uint64_t w) {
    return equal_bytes(w, '=') | (~NotWs4::word(w) & scan::kHighs);
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    return _mm_or_si128(scan::equal(v, '='), _mm_xor_si128(NotWs4::vec(v), _mm_set1_epi8(-1)));
  }
#endif
};

// The len bytes at a (with available bytes readable there) equal those at b, which lies before a
// in the same buffer.
inline bool same_name(const char* a, const char* b, std::size_t len, std::size_t available) {
#if defined(__SSE2__)
  if (len <= 32 && available >= 32) return scan::same_short_bytes(a, b, len);
#else
  (void)available;
#endif
  return scan::same_bytes(a, b, len);
}

// First byte at or after i that is not ws4, or n.
inline std::size_t skip_ws4(const char* d, std::size_t i, std::size_t n) {
  return find_first<NotWs4>(d, i, n);
}

// The '<' that ends a text starting at i, or n; sets the flags of what the text holds.
[[gnu::always_inline]] inline std::size_t text_end(const char* d, std::size_t i, std::size_t n,
                                                 Event& event) {
  i = find_first<TextStop>(d, i, n);
  if (i == n || d[i] == '<') return i;
  if (d[i] == '&') {
    event.has_ampersand = true;
    i = find_first<LessOrNonAscii>(d, i + 1, n);
    if (i == n || d[i] == '<') return i;
    event.has_non_ascii = true;
  } else {
    event.has_non_ascii = true;
    i = find_first<LessOrAmpersand>(d, i + 1, n);
    if (i == n || d[i] == '<') return i;
    event.has_ampersand = true;
  }
  return scan::find_byte<'<'>(d, i + 1, n);
}

}  // namespace cadenza::xml::detail
