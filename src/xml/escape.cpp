/*
 * Replaces the '&' references in a piece of text by the characters they stand for. unescape checks
 * the bytes and hands them to expand_references, which copies the stretches between references
 * into scratch and sends each reference to expand_char_reference or named_entity. The first fault
 * ends the work as a finished message and leaves scratch partly filled. A result that views
 * scratch lasts only until the caller changes that string.
 */
#include "xml/escape.h"

#include <cstdint>

#include "util/utf8_encode.h"
#include "xml/chars.h"
#include "xml/scan.h"

namespace cadenza::xml {
namespace {

// The standard unsigned 32-bit parse: left to right, the first problem wins.
const char* parse_u32(std::string_view digits, std::uint32_t base, std::uint32_t& value) {
  if (digits.empty()) return "cannot parse integer from empty string";
  std::uint64_t v = 0;
  for (char ch : digits) {
    std::uint32_t d;
    if (ch >= '0' && ch <= '9') {
      d = static_cast<std::uint32_t>(ch - '0');
    } else if (ch >= 'a' && ch <= 'z') {
      d = static_cast<std::uint32_t>(ch - 'a') + 10;
    } else if (ch >= 'A' && ch <= 'Z') {
      d = static_cast<std::uint32_t>(ch - 'A') + 10;
    } else {
      d = 99;
    }
    // Letters past the base fail here too ('g' is 16), and 99 makes every other character fail in
    // both bases.
    if (d >= base) return "invalid digit found in string";
    v = v * base + d;
    // Testing after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit product cannot wrap however many digits follow.
    if (v > 0xFFFFFFFFu) return "number too large to fit in target type";
  }
  value = static_cast<std::uint32_t>(v);
  return nullptr;
}

std::string char_reference_error(std::string_view detail) {
  return "invalid character reference: " + std::string(detail);
}

// Appends the character of a reference "#..." (without '&' and ';'); an error text otherwise.
Expected<Ok, std::string> expand_char_reference(std::string_view ref, std::string& out) {
  std::string_view digits = ref.substr(1);
  std::uint32_t base = 10;
  // Only lower-case x selects hexadecimal; "&#X41;" is read as the decimal digits "X41".
  if (!digits.empty() && digits.front() == 'x') {
    digits.remove_prefix(1);
    base = 16;
  }
  // Tested once the x is gone, so "&#-1;" and "&#x-1;" both get this message instead of the one
  // for a bad digit.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    return char_reference_error("unexpected number sign");
  }
  std::uint32_t value = 0;
  if (const char* fault = parse_u32(digits, base, value)) return char_reference_error(fault);
  // XML's characters below 0x20 are TAB, LF and CR only; a reference cannot bring in others.
  if (value < 0x20 && value != 0x9 && value != 0xA && value != 0xD) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string detail = "0x";
    if (value >= 0x10) detail += kHex[value >> 4];
    detail += kHex[value & 0xF];
    detail += " character is not permitted in XML";
    return char_reference_error(detail);
  }
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    std::string detail = "`";
    detail += std::to_string(value);
    detail += "` is not a valid codepoint";
    return char_reference_error(detail);
  }
  append_utf8(out, value);
  return Ok{};
}

// The match is case-sensitive and null means unknown, so "&LT;" is not an entity here.
const char* named_entity(std::string_view name) {
  switch (name.size()) {
    case 2:
      if (name == "lt") return "<";
      if (name == "gt") return ">";
      break;
    case 3:
      if (name == "amp") return "&";
      break;
    case 4:
      if (name == "apos") return "'";
      if (name == "quot") return "\"";
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace

Expected<std::string_view, std::string> expand_references(std::string_view text,
                                                          std::string& scratch,
                                                          std::size_t* fault_at) {
  const std::size_t n = text.size();
  const char* d = text.data();
  std::size_t amp = scan::find_byte<'&'>(d, 0, n);
  if (amp == n) return text;

  scratch.clear();
  // A reference is longer than the UTF-8 it yields ("&#9;" is four bytes for one), so n bytes hold
  // the whole result.
  scratch.reserve(n);
  std::size_t copied = 0;
  while (amp < n) {
    // In "a&amp;b" this copies "a" (amp is 1), then "&" is added, copied becomes 6, just past the
    // ';' at 5, and the append after the loop brings "b".
    scratch.append(text, copied, amp - copied);
    // The reference ends at the first ';' unless another '&' comes first.
    const std::size_t next_amp = scan::find_byte<'&'>(d, amp + 1, n);
    // The search stops at next_amp, so equality below means that no ';' came in time: "&a&lt;"
    // fails at 0 although a ';' follows later.
    const std::size_t semi = scan::find_first<scan::ByteIs<';'>>(d, amp + 1, next_amp);
    if (fault_at) *fault_at = amp;  // read only on failure
    if (semi == next_amp) {
      return "Error while escaping character at range " + std::to_string(amp) + ".." +
             std::to_string(n) + ": Cannot find ';' after '&'";
    }
    const std::string_view ref = text.substr(amp + 1, semi - amp - 1);
    if (!ref.empty() && ref.front() == '#') {
      auto done = expand_char_reference(ref, scratch);
      if (!done) return std::move(done.error());
    } else if (const char* replacement = named_entity(ref)) {
      scratch += replacement;
    } else {
      return "at " + std::to_string(amp + 1) + ".." + std::to_string(semi) +
             ": unrecognized entity `" + std::string(ref) + "`";
    }
    copied = semi + 1;
    amp = next_amp;
  }
  scratch.append(text, copied, n - copied);
  return std::string_view(scratch);
}

Expected<std::string_view, std::string> unescape(std::string_view raw, std::string& scratch,
                                                 std::size_t* fault_at) {
  // Done first because later messages quote the entity name, which must be valid UTF-8; a bad byte
  // is thus reported even when a faulty reference stands before it.
  if (auto fault = find_utf8_fault(raw)) {
    if (fault_at) *fault_at = fault->index;
    return "Malformed UTF-8 input: " + utf8_fault_text(*fault);
  }
  return expand_references(raw, scratch, fault_at);
}

}  // namespace cadenza::xml
