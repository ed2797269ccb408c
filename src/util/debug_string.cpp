#include "util/debug_string.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "util/utf8_encode.h"

namespace cadenza {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "util/unicode_tables.inc"

bool is_escaped(char32_t c) {
  const auto* end = std::end(kEscapedRanges);
  const auto* it = std::upper_bound(std::begin(kEscapedRanges), end, c,
                                    [](char32_t v, const CodePointRange& r) { return v < r.first; });
  return it != std::begin(kEscapedRanges) && c <= std::prev(it)->last;
}

// Marks an ill-formed sequence; it is written as \u{fffd}, unlike a well-formed U+FFFD, which
// is printable and written as itself.
constexpr char32_t kIllFormed = 0xFFFFFFFF;

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Decodes one code point at text[i] and advances i. An ill-formed sequence yields kIllFormed and
// consumes its longest valid prefix (at least one byte), so decoding resumes at the byte that
// broke it.
char32_t decode(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  char32_t value = 0;
  if (in(lead, 0xC2, 0xDF)) {
    length = 2, value = lead & 0x1F;
  } else if (in(lead, 0xE0, 0xEF)) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kIllFormed;
  }
  std::size_t k = i + 1;
  for (std::size_t n = 1; n < length; ++n, ++k) {
    if (k >= text.size() || !in(byte(k), n == 1 ? lo : 0x80, n == 1 ? hi : 0xBF)) {
      i = k;
      return kIllFormed;
    }
    value = (value << 6) | (byte(k) & 0x3F);
  }
  i = k;
  return value;
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && ((c >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
  out += '}';
}

}  // namespace

std::string debug_string(std::string_view text) {
  std::string out;
  append_debug_string(out, text);
  return out;
}

void append_debug_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Printable ASCII needs no table look-up.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const char32_t c = decode(text, i);
    switch (c) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      default:
        if (c == kIllFormed) {
          out += "\\u{fffd}";
        } else if (is_escaped(c)) {
          append_hex_escape(out, c);
        } else {
          append_utf8(out, c);
        }
    }
  }
  out += '"';
}

}  // namespace cadenza
