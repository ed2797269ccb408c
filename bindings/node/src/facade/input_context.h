#pragma once
// Notes on the input appended to failure reasons.

#include <cstddef>
#include <string>
#include <string_view>

namespace cadenza::node {

// The first max_chars Unicode scalar values of text (valid UTF-8), line feeds as spaces.
std::string input_preview(std::string_view text, std::size_t max_chars);

}  // namespace cadenza::node
