#pragma once
// Decoding and expansion of text and attribute values: UTF-8 check, then the five predefined
// entities and character references. Messages are the reader's own texts.

#include <string>
#include <string_view>

#include "util/expected.h"

namespace cadenza::xml {

// Checks raw as UTF-8, then expands references. Returns raw itself when it holds no '&', else a
// view of scratch. Errors: "Malformed UTF-8 input: ...", "Error while escaping character at
// range a..b: Cannot find ';' after '&'", "at s..e: unrecognized entity `x`",
// "invalid character reference: ..." (also for references to control characters XML forbids).
// On an error, fault_at (if given) is set to the index in raw of the bad byte or of the '&'
// of the failing reference.
Expected<std::string_view, std::string> unescape(std::string_view raw, std::string& scratch,
                                                 std::size_t* fault_at = nullptr);

// Expansion alone, for bytes already known to be UTF-8.
Expected<std::string_view, std::string> expand_references(std::string_view text,
                                                          std::string& scratch,
                                                          std::size_t* fault_at = nullptr);

}  // namespace cadenza::xml
