#pragma once
// Debug rendering of a text: double quotes, backslash escapes, \u{hex} for characters that are
// not printable or that extend a grapheme.

#include <string>
#include <string_view>

namespace cadenza {

// "e\u{301}" for e + U+0301; "a\"b" for a"b; "\n" for a line feed. Input is UTF-8; a byte
// that is not valid UTF-8 is written as \u{fffd}.
std::string debug_string(std::string_view text);
// The same rendering, appended to out.
void append_debug_string(std::string& out, std::string_view text);

}  // namespace cadenza
