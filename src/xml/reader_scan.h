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

// Bytes below 0x20, as one high bit per byte (SWAR: only the lowest is exact).
inline std::uint64_t low_bytes(std::uint64_t w) { return (w - kOnes * 0x20) & ~w & scan::kHighs; }
#if defined(__SSE2__)
inline __m128i low_bytes(__m128i v) {
  return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
}
// Bytes below 0x20 or above 0x7F: a signed compare gives both at once.
inline __m128i low_or_high_bytes(__m128i v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)); }
#endif

// What a scan of text stops at: its end ('<'), bytes below 0x20 (control characters, which
// XML forbids except TAB, LF and CR) and the bytes its consumers want to know of: '&'
// (references to expand) and bytes above 0x7F (UTF-8 to check).
struct TextStop {
  static bool byte(char c) {
    return c == '<' || c == '&' || static_cast<unsigned char>(c) >= 0x80 ||
           static_cast<unsigned char>(c) < 0x20;
  }
  static std::uint64_t word(std::uint64_t w) {
    return scan::first_equal(w, '<') | scan::first_equal(w, '&') | (w & scan::kHighs) |
           low_bytes(w);
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    return _mm_or_si128(_mm_or_si128(scan::equal(v, '<'), scan::equal(v, '&')),
                        low_or_high_bytes(v));
  }
#endif
};

// The text scan once a byte above 0x7F was seen.
struct LessAmpersandOrLow {
  static bool byte(char c) {
    return c == '<' || c == '&' || static_cast<unsigned char>(c) < 0x20;
  }
  static std::uint64_t word(std::uint64_t w) {
    return scan::first_equal(w, '<') | scan::first_equal(w, '&') | low_bytes(w);
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    return _mm_or_si128(_mm_or_si128(scan::equal(v, '<'), scan::equal(v, '&')), low_bytes(v));
  }
#endif
};

// The text scan once a '&' was seen.
struct LessNonAsciiOrLow {
  static bool byte(char c) {
    return c == '<' || static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20;
  }
  static std::uint64_t word(std::uint64_t w) {
    return scan::first_equal(w, '<') | (w & scan::kHighs) | low_bytes(w);
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) { return _mm_or_si128(scan::equal(v, '<'), low_or_high_bytes(v)); }
#endif
};

// The text scan once both were seen.
struct LessOrLow {
  static bool byte(char c) { return c == '<' || static_cast<unsigned char>(c) < 0x20; }
  static std::uint64_t word(std::uint64_t w) { return scan::first_equal(w, '<') | low_bytes(w); }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) { return _mm_or_si128(scan::equal(v, '<'), low_bytes(v)); }
#endif
};

// A quote Q or a byte below 0x20: where an attribute value ends or holds a control character.
template <char Q>
struct QuoteOrLow {
  static bool byte(char c) { return c == Q || static_cast<unsigned char>(c) < 0x20; }
  static std::uint64_t word(std::uint64_t w) { return scan::first_equal(w, Q) | low_bytes(w); }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) { return _mm_or_si128(scan::equal(v, Q), low_bytes(v)); }
#endif
};

// XML's characters below 0x20 are TAB, LF and CR only.
inline bool is_forbidden_control(unsigned char c) { return c < 0x20 && !is_ws4(static_cast<char>(c)); }

// Scans with M (a class that holds '<' and every byte below 0x20) past TAB, LF and CR: the
// stop is n, a forbidden control byte, or another byte of M.
template <class M>
[[gnu::always_inline]] inline std::size_t next_text_stop(const char* d, std::size_t i,
                                                         std::size_t n) {
  for (;;) {
    i = find_first<M>(d, i, n);
    if (i == n) return n;
    const auto c = static_cast<unsigned char>(d[i]);
    if (c >= 0x20 || !is_ws4(d[i])) return i;
    ++i;
  }
}

// '=' and every byte up to 0x20 (ws4 among them): where an attribute's key ends or holds a
// control character.
struct KeyStop {
  static bool byte(char c) { return c == '=' || static_cast<unsigned char>(c) <= 0x20; }
  static std::uint64_t word(std::uint64_t w) {
    return equal_bytes(w, '=') | ((w - kOnes * 0x21) & ~w & scan::kHighs);
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    return _mm_or_si128(scan::equal(v, '='),
                        _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v));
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

// text_end past its first stop other than '<': out of line, as most texts hold none.
std::size_t text_end_after_stop(const char* d, std::size_t i, std::size_t n, Event& event,
                                bool& control);

// The '<' that ends a text starting at i, or n; sets the flags of what the text holds. A
// forbidden control byte ends the scan: its offset is returned and control set.
[[gnu::always_inline]] inline std::size_t text_end(const char* d, std::size_t i, std::size_t n,
                                                 Event& event, bool& control) {
  i = find_first<TextStop>(d, i, n);
  if (i == n || d[i] == '<') return i;
  return text_end_after_stop(d, i, n, event, control);
}

}  // namespace cadenza::xml::detail
