#include "facade/input_context.h"

namespace cadenza::node {

std::string input_preview(std::string_view text, std::size_t max_chars) {
  std::size_t end = 0;
  std::size_t chars = 0;
  // A scalar value starts at every byte that is not a continuation byte.
  while (end < text.size()) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      if (chars == max_chars) break;
      ++chars;
    }
    ++end;
  }
  std::string preview(text.substr(0, end));
  for (char& c : preview) {
    if (c == '\n') c = ' ';
  }
  return preview;
}

}  // namespace cadenza::node
