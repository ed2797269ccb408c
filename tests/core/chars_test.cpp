/*
 * Runs tables of literal byte strings through UTF-8 fault reporting, the XML name rule and
 * white-space trimming, and decodes code points one by one. Each table row pairs an input with its
 * expected outcome, and the loop below the table streams the input into the failure message so
 * that a failing row can be told apart. Faults are compared as finished text, which pins the
 * wording together with the length and the index.
 */
#include "xml/chars.h"

#include <gtest/gtest.h>

#include <string>

namespace cadenza::xml {
namespace {

// Folds "no fault" into the string "ok", so valid and faulty inputs can share one table.
std::string fault_text(std::string_view bytes) {
  auto fault = find_utf8_fault(bytes);
  return fault ? utf8_fault_text(*fault) : "ok";
}

// "Incomplete" means the input ended while the sequence could still have continued; "invalid"
// means a byte ruled it out, and the count covers the bytes acceptable until then, at least 1. So
// E2 82 alone is incomplete, E2 82 before "A" is invalid over 2 bytes, and ED A0 80, a surrogate,
// over 1. The index is where the sequence starts: "ab\xC3(" gives 2, not 3.
TEST(Utf8Fault, StandardTexts) {
  struct Case {
    // A std::string, since one row holds a NUL byte that would end a C string early.
    std::string bytes;
    const char* text;
  };
  // Literals are split before "A" and before digits because a hex escape swallows every hex digit
  // after it. The index 26 below is 8 + 2 + 3 + 3 + 10 bytes.
  const Case cases[] = {
      {"", "ok"},
      {"plain ascii", "ok"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBF", "ok"},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xC3", "incomplete utf-8 byte sequence from index 2"},
      {"ab\xC3(", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
      {"\xE2\x82" "A", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x90\x80" "A", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xF0\x90\x80", "incomplete utf-8 byte sequence from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\x9F\xBF", "ok"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC1\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE0\x9F\xBF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE0", "incomplete utf-8 byte sequence from index 0"},
      {"\xF5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC2", "incomplete utf-8 byte sequence from index 0"},
      {"ok\xE2\x82\xACok\xFF", "invalid utf-8 sequence of 1 bytes from index 7"},
      // Past the eight-byte ASCII fast path, and a fault inside the first word after it.
      {"0123456789abcdefghij\xFF", "invalid utf-8 sequence of 1 bytes from index 20"},
      {"01234567\xC3\xA9xyz\xE2\x82\xAC" "0123456789\xC3", "incomplete utf-8 byte sequence from index 26"},
      {std::string("a\0b", 3) + "\xFE", "invalid utf-8 sequence of 1 bytes from index 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fault_text(c.bytes), c.text) << "bytes: " << c.bytes;
  }
}

// The calls share i and must run in this order: each leaves it at the next sequence, over 1 + 2 +
// 3 + 4 bytes.
TEST(CodePoint, DecodesEachLength) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  std::size_t i = 0;
  EXPECT_EQ(next_code_point(s, i), U'a');
  EXPECT_EQ(next_code_point(s, i), U'\u00E9');
  EXPECT_EQ(next_code_point(s, i), U'\u20AC');
  EXPECT_EQ(next_code_point(s, i), U'\U0001F600');
  EXPECT_EQ(i, s.size());
}

// E2 announces three bytes but two exist, so stepping by the announced length would leave i at 3.
// The decoded value is not checked.
TEST(CodePoint, TruncatedInputDoesNotReadPastTheEnd) {
  const std::string s = "\xE2\x82";
  std::size_t i = 0;
  next_code_point(s, i);
  EXPECT_LE(i, s.size());
}

// Later characters may come from a wider set than the first, hence U+00B7 and U+0301 appear both
// as valid and as invalid. Colons are accepted anywhere, even alone, so this is no check of prefix
// and local name.
TEST(XmlName, NameRule) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"a", true},         {"a1-b.c", true},   {"_x", true},        {":", true},
      {"xml:lang", true},  {"ern:", true},     {"A\xC2\xB7", true},  // U+00B7 not first
      {"\xC3\x80x", true},                                            // U+00C0
      {"\xE2\x80\x8C", true},                                         // U+200C
      {"a\xCC\x81", true},                                            // U+0301 after a
      {"a\xE2\x80\xBF", true},                                        // U+203F after a
      {"\xEF\xBF\xBD", true},                                         // U+FFFD
      {"", false},         {"1abc", false},    {"-a", false},       {".a", false},
      {"a b", false},      {"a/", false},      {"a<b", false},      {"a=", false},
      {"\xC2\xB7", false},                     // U+00B7 first
      {"\xCC\x81", false},                     // U+0301 first
      {"\xC3\x97", false},                     // U+00D7 multiplication sign
      {"a\xC3\x97", false},
      {"\xE2\x80\x8E", false},                 // U+200E
      {"\xEF\xBF\xBE", false},                 // U+FFFE
      {"\xF0\x90\x80\x80", false},             // above U+FFFF
      {"a\xF0\x90\x80\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_xml_name(c.name), c.valid) << "name: " << c.name;
  }
}

TEST(WhiteSpace, ExactlyTheUnicodeSet) {
  const char32_t in[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                         0xA0,   0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                         0x202F, 0x205F, 0x3000};
  for (char32_t c : in) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
  // Mostly direct neighbours of accepted values, to catch ranges off by one: 08 and 0E enclose 09
  // to 0D, and 200B follows 200A.
  const char32_t out[] = {0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x86, 0x180E,
                          0x200B, 0x2027, 0x202A, 0x205E, 0x3001, 0xFEFF};
  for (char32_t c : out) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<std::uint32_t>(c);
}

// Multi-byte spaces must go as whole sequences from either end, while the last byte of a kept
// character such as C3 A9 stays. The start column keeps trailing space.
TEST(WhiteSpace, StandardTrim) {
  struct Case {
    const char* in;
    const char* both;
    const char* start;
  };
  const Case cases[] = {
      {"", "", ""},
      {" \t\n\r\v\f", "", ""},
      {"  a b  ", "a b", "a b  "},
      {"\xC2\xA0x\xE3\x80\x80", "x", "x\xE3\x80\x80"},                  // NBSP, U+3000
      {"\xE2\x80\xA8\xC2\x85x\xE2\x81\x9F\xE1\x9A\x80", "x", "x\xE2\x81\x9F\xE1\x9A\x80"},
      {"\xEF\xBB\xBFx\xE2\x80\x8B", "\xEF\xBB\xBFx\xE2\x80\x8B",
       "\xEF\xBB\xBFx\xE2\x80\x8B"},                                    // U+FEFF, U+200B kept
      {"x\xC3\xA9 ", "x\xC3\xA9", "x\xC3\xA9 "},
      {"\x1Cx\x1F", "\x1Cx\x1F", "\x1Cx\x1F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.in), c.both) << "in: " << c.in;
    EXPECT_EQ(trim_white_space_start(c.in), c.start) << "in: " << c.in;
  }
}

}  // namespace
}  // namespace cadenza::xml
