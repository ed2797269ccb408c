#pragma once
// Character classes: UTF-8 validation with the standard error texts, XML name rules and the
// Unicode White_Space set.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cadenza::xml {

struct Utf8Fault {
  std::size_t index;    // where the bad sequence starts (length of the valid prefix)
  std::uint8_t length;  // bytes of the sequence before the one that broke it; 0 = incomplete
};

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);
inline bool is_valid_utf8(std::string_view bytes) { return !find_utf8_fault(bytes); }
// "invalid utf-8 sequence of 1 bytes from index 7" or "incomplete utf-8 byte sequence from index 2"
std::string utf8_fault_text(const Utf8Fault& fault);

// Decodes the code point at bytes[i] (bytes valid UTF-8) and advances i past it.
char32_t next_code_point(std::string_view bytes, std::size_t& i);

// XML name rule over a valid UTF-8 string: a name-start character, then name characters.
bool is_xml_name(std::string_view utf8);

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t c);
// Removes White_Space characters at both ends (input valid UTF-8).
std::string_view trim_white_space(std::string_view utf8);
std::string_view trim_white_space_start(std::string_view utf8);

}  // namespace cadenza::xml
