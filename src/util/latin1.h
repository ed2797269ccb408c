#pragma once
// Latin-1 bytes (a JavaScript string none of whose code units is above U+00FF, copied one byte
// per unit) to UTF-8: bytes below 0x80 stay as they are, the others take two bytes.

#include <cstddef>

namespace cadenza {

// Converts the Latin-1 bytes[0, count) into UTF-8 in the same memory, which has room for
// 2 * count bytes; returns the UTF-8's size. ASCII text is left as it is, without a write.
std::size_t latin1_to_utf8_in_place(char* bytes, std::size_t count);

}  // namespace cadenza
