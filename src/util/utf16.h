#pragma once
// UTF-16 code units (as a JavaScript string holds them) to UTF-8, the way V8 writes a string as
// UTF-8 for Node-API: a surrogate pair becomes one 4-byte sequence, a lone surrogate U+FFFD.

#include <cstddef>

namespace cadenza {

// At most this many UTF-8 bytes per UTF-16 code unit.
inline constexpr std::size_t kMaxUtf8PerUtf16 = 3;

// Writes the UTF-8 form of units[0, count) to out, which has room for
// kMaxUtf8PerUtf16 * count bytes; returns the bytes written.
std::size_t utf16_to_utf8(const char16_t* units, std::size_t count, char* out);

struct Utf16Conversion {
  std::size_t units_read;
  std::size_t bytes_written;
};

// The same conversion into the units' own memory, from its start, for as long as the UTF-8
// stays behind the units not yet read: it stops before the first character that would
// overwrite them (only characters of three UTF-8 bytes from one unit gain on the input, so
// mostly-ASCII text converts whole).
Utf16Conversion utf16_to_utf8_in_place(char16_t* units, std::size_t count);

}  // namespace cadenza
