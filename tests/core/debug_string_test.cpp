/*
 * Checks how text is rendered as a double-quoted literal with escapes. One table covers
 * well-formed UTF-8, split between characters that are escaped and those written as themselves,
 * and the other covers broken sequences. Both compare the entire output, quotes included.
 */
#include "util/debug_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cadenza {
namespace {

struct Case {
  std::string text;
  std::string rendered;
};

TEST(DebugStringTest, EscapesAndPassThrough) {
  // The row with a leading NUL passes its length of 4, since a plain C string would end there and
  // test nothing. Code points print as lower-case hex without padding: bytes CC 81 decode to 12 ×
  // 64 + 1 = 769, which is 301 in hex.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"Album", R"("Album")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"it's", R"("it's")"},
      {std::string("\0\t\r\n", 4), R"("\0\t\r\n")"},
      {" ", R"(" ")"},
      {"\x01\x1B\x1F\x7F", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
      // Grapheme_Extend, at any position.
      {"e\xCC\x81", R"("e\u{301}")"},
      {"\xCC\x81", R"("\u{301}")"},
      {"\xEF\xB8\x8F", R"("\u{fe0f}")"},
      {"\xE2\x80\x8C", R"("\u{200c}")"},
      {"\xE2\x83\x9D", R"("\u{20dd}")"},
      // Not printable: controls, format, separators, private use, unassigned.
      {"\xC2\xA0", R"("\u{a0}")"},
      {"\xC2\xAD", R"("\u{ad}")"},
      {"\xC2\x85", R"("\u{85}")"},
      {"\xE2\x80\x8B", R"("\u{200b}")"},
      {"\xE2\x80\x8D", R"("\u{200d}")"},
      {"\xE2\x80\xA8", R"("\u{2028}")"},
      {"\xE2\x80\xA9", R"("\u{2029}")"},
      {"\xE3\x80\x80", R"("\u{3000}")"},
      {"\xEF\xBB\xBF", R"("\u{feff}")"},
      {"\xEE\x80\x80", R"("\u{e000}")"},
      {"\xCD\xB8", R"("\u{378}")"},
      {"\xEF\xBF\xBF", R"("\u{ffff}")"},
      {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},
      {"\xF3\xA0\x80\xA0", R"("\u{e0020}")"},
      // Printable: written as themselves.
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"\xE6\xBC\xA2", "\"\xE6\xBC\xA2\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xE1\x85\xA0", "\"\xE1\x85\xA0\""},  // U+1160
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // a well-formed U+FFFD
      {"Other(\"x\")", R"~("Other(\"x\")")~"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_string(c.text), c.rendered) << c.rendered;
}

// A truncated sequence that began validly gives one replacement, and the next character survives:
// E2 82 then A yields one escape and A. In ED A0 80 the second byte may not follow the first, so
// all three bytes are replaced one by one. Replacements are escaped, which keeps them distinct
// from a genuine U+FFFD in the input.
TEST(DebugStringTest, IllFormedUtf8BecomesReplacementEscapes) {
  // Some literals are split before the A because a hex escape would otherwise take that letter as
  // another digit.
  const std::vector<Case> cases = {
      {"\xFF", R"("\u{fffd}")"},
      {"ab\xC3", R"("ab\u{fffd}")"},
      {"ab\xC3(", R"("ab\u{fffd}(")"},
      {"\xE2\x82", R"("\u{fffd}")"},
      {"\xE2\x82" "A", R"("\u{fffd}A")"},
      {"\xF0\x90\x80" "A", R"("\u{fffd}A")"},
      {"\xED\xA0\x80", R"("\u{fffd}\u{fffd}\u{fffd}")"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", R"("\u{fffd}\u{fffd}\u{fffd}\u{fffd}")"},
      {"\xC0\x80", R"("\u{fffd}\u{fffd}")"},
      {"\x80\"", R"("\u{fffd}\"")"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_string(c.text), c.rendered) << c.rendered;
}

}  // namespace
}  // namespace cadenza
