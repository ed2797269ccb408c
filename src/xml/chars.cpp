#include "xml/chars.h"

#include "xml/scan.h"

#include <array>

namespace cadenza::xml {
namespace {

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bounds of the second byte of a multi-byte sequence, by lead byte; the further bytes are
// always 80..BF. These exclude overlong forms, surrogates and values above U+10FFFF.
struct Lead {
  std::uint8_t length;  // 0: not a lead byte
  std::uint8_t second_min;
  std::uint8_t second_max;
};

constexpr Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

enum : std::uint8_t { kNameStart = 1, kNameChar = 2, kMultiByte = 4 };

// By byte: ASCII name-start and name characters; bytes 80..FF lead to the code-point checks.
constexpr std::array<std::uint8_t, 256> make_name_table() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kNameStart | kNameChar;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kNameStart | kNameChar;
  t[':'] = t['_'] = kNameStart | kNameChar;
  for (int c = '0'; c <= '9'; ++c) t[c] = kNameChar;
  t['-'] = t['.'] = kNameChar;
  for (int c = 0x80; c <= 0xFF; ++c) t[c] = kMultiByte;
  return t;
}
constexpr auto kNameTable = make_name_table();

bool is_name_start(char32_t c) {
  if (c < 0x80) return (kNameTable[c] & kNameStart) != 0;
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD);
}

bool is_name_char(char32_t c) {
  if (c < 0x80) return (kNameTable[c] & kNameChar) != 0;
  return is_name_start(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (;;) {
    // ASCII fast path: jump to the next byte with the high bit set.
    i = scan::find_first<scan::NonAscii>(bytes.data(), i, n);
    if (i >= n) break;
    const unsigned char b = s[i];
    const Lead lead = lead_of(b);
    if (lead.length == 0) return Utf8Fault{i, 1};
    if (i + 1 >= n) return Utf8Fault{i, 0};
    if (s[i + 1] < lead.second_min || s[i + 1] > lead.second_max) return Utf8Fault{i, 1};
    for (std::uint8_t k = 2; k < lead.length; ++k) {
      if (i + k >= n) return Utf8Fault{i, 0};
      if (!is_continuation(s[i + k])) return Utf8Fault{i, k};
    }
    i += lead.length;
  }
  return std::nullopt;
}

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.length == 0) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault.index);
  }
  return "invalid utf-8 sequence of " + std::to_string(fault.length) + " bytes from index " +
         std::to_string(fault.index);
}

char32_t next_code_point(std::string_view bytes, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  const std::size_t n = bytes.size();
  std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (i + len > n) len = 1;  // callers promise valid UTF-8; never read past the end anyway
  char32_t c;
  switch (len) {
    case 2:
      c = (b0 & 0x1Fu) << 6 | (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu);
      break;
    case 3:
      c = (b0 & 0x0Fu) << 12 | (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 6 |
          (static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu);
      break;
    case 4:
      c = (b0 & 0x07u) << 18 | (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 12 |
          (static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu) << 6 |
          (static_cast<unsigned char>(bytes[i + 3]) & 0x3Fu);
      break;
    default:
      c = b0;
  }
  i += len;
  return c;
}

bool is_xml_name(std::string_view utf8) {
  if (utf8.empty()) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  if (kNameTable[s[0]] & kNameStart) {
    i = 1;
  } else if (!(kNameTable[s[0]] & kMultiByte) || !is_name_start(next_code_point(utf8, i))) {
    return false;
  }
  while (i < n) {
    const std::uint8_t cls = kNameTable[s[i]];
    if (cls & kNameChar) {
      ++i;
    } else if (!(cls & kMultiByte) || !is_name_char(next_code_point(utf8, i))) {
      return false;
    }
  }
  return true;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// The White_Space characters below U+0080: TAB, LF, VT, FF, CR and space.
bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Starts with an ASCII character that is not White_Space (most texts): nothing to trim there.
bool ascii_start(std::string_view utf8) {
  return !utf8.empty() && static_cast<unsigned char>(utf8.front()) < 0x80 &&
         !is_ascii_white_space(utf8.front());
}

}  // namespace

std::string_view trim_white_space_start(std::string_view utf8) {
  if (ascii_start(utf8)) return utf8;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t next = i;
    if (!is_white_space(next_code_point(utf8, next))) break;
    i = next;
  }
  return utf8.substr(i);
}

std::string_view trim_white_space(std::string_view utf8) {
  // A last byte below 0x80 is a whole ASCII character.
  if (ascii_start(utf8) && static_cast<unsigned char>(utf8.back()) < 0x80 &&
      !is_ascii_white_space(utf8.back())) {
    return utf8;
  }
  utf8 = trim_white_space_start(utf8);
  std::size_t end = utf8.size();
  while (end > 0) {
    // Step back to the lead byte of the last character (at most three continuation bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 &&
           is_continuation(static_cast<unsigned char>(utf8[start]))) {
      --start;
    }
    std::size_t i = start;
    const char32_t c = next_code_point(utf8, i);
    if (i != end || !is_white_space(c)) break;
    end = start;
  }
  return utf8.substr(0, end);
}

}  // namespace cadenza::xml
