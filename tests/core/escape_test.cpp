/*
 * Tests the expansion of XML entity and character references, together with the exact error texts.
 * The helper run() calls unescape, which checks the UTF-8 before it expands, or expand_references,
 * which only expands, and folds the outcome into one string. Both take a scratch buffer from the
 * caller. Further tests cover the reported fault index, the case where the input itself is
 * returned, and a long input full of references.
 */
#include "xml/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace cadenza::xml {
namespace {

// The expanded text, or "error: " and the message.
std::string run(std::string_view raw, bool decode = true) {
  // The result may be a view into this buffer, so it is copied into a std::string before the
  // buffer goes out of scope.
  std::string scratch;
  auto r = decode ? unescape(raw, scratch) : expand_references(raw, scratch);
  return r ? std::string(r.value()) : "error: " + r.error();
}

TEST(Escape, Expansion) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Decimal and hexadecimal forms may carry leading zeros, and results take one to four UTF-8
  // bytes. A semicolon outside a reference is plain text.
  const Case cases[] = {
      {"", ""},
      {"plain; text", "plain; text"},
      {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
      {"a &lt; b", "a < b"},
      {"&amp;lt;", "&lt;"},  // not expanded again
      {"&#65;&#x41;&#x0041;&#0000065;", "AAAA"},
      {"&#xe9;&#xE9;&#233;", "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"&#x20AC;&#x1F600;&#x10FFFF;", "\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"&#9;&#xA;&#13;&#xFFFE;&#xFFFF;", "\t\n\r\xEF\xBF\xBE\xEF\xBF\xBF"},  // TAB, LF, CR; U+FFFE, U+FFFF accepted
      {"x;y&amp;z;", "x;y&z;"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.in), c.out) << "in: " << c.in;
}

TEST(Escape, ReferenceErrors) {
  struct Case {
    const char* in;
    const char* message;
  };
  // Without a semicolon the range runs from the ampersand to the end of the text, even past a
  // second ampersand: 0..9 in the second row. For an unknown name it covers only the name, end
  // excluded. Numbers are checked from left to right: a sign is refused first, 4294967295x fits 32
  // bits and fails on the x, while 99999999999x overflows before its x is reached.
  const Case cases[] = {
      {"A &amp B", "Error while escaping character at range 2..8: Cannot find ';' after '&'"},
      {"&amp&amp;", "Error while escaping character at range 0..9: Cannot find ';' after '&'"},
      {"a&amp", "Error while escaping character at range 1..5: Cannot find ';' after '&'"},
      {"&", "Error while escaping character at range 0..1: Cannot find ';' after '&'"},
      {"&lt;&nope;", "at 5..9: unrecognized entity `nope`"},
      {"&;", "at 1..1: unrecognized entity ``"},
      {"& ;", "at 1..2: unrecognized entity ` `"},
      {"&AMP;", "at 1..4: unrecognized entity `AMP`"},
      {"&nbsp;", "at 1..5: unrecognized entity `nbsp`"},
      {"&#+65;", "invalid character reference: unexpected number sign"},
      {"&#-65;", "invalid character reference: unexpected number sign"},
      {"&#x+41;", "invalid character reference: unexpected number sign"},
      {"&#+;", "invalid character reference: unexpected number sign"},
      {"&#;", "invalid character reference: cannot parse integer from empty string"},
      {"&#x;", "invalid character reference: cannot parse integer from empty string"},
      {"&#X41;", "invalid character reference: invalid digit found in string"},
      {"&#6 5;", "invalid character reference: invalid digit found in string"},
      {"&#xg;", "invalid character reference: invalid digit found in string"},
      {"&#\xD9\xA1;", "invalid character reference: invalid digit found in string"},
      {"&#4294967296;", "invalid character reference: number too large to fit in target type"},
      {"&#x100000000;", "invalid character reference: number too large to fit in target type"},
      {"&#4294967295x;", "invalid character reference: invalid digit found in string"},
      {"&#99999999999x;", "invalid character reference: number too large to fit in target type"},
      {"&#0;", "invalid character reference: 0x0 character is not permitted in XML"},
      {"&#x000;", "invalid character reference: 0x0 character is not permitted in XML"},
      {"&#1;", "invalid character reference: 0x1 character is not permitted in XML"},
      {"&#x1f;", "invalid character reference: 0x1f character is not permitted in XML"},
      {"&#12;", "invalid character reference: 0xc character is not permitted in XML"},
      {"&#xD800;", "invalid character reference: `55296` is not a valid codepoint"},
      {"&#xDFFF;", "invalid character reference: `57343` is not a valid codepoint"},
      {"&#x110000;", "invalid character reference: `1114112` is not a valid codepoint"},
      {"&#xFFFFFFFF;", "invalid character reference: `4294967295` is not a valid codepoint"},
      // The first error stops the scan.
      {"&bad;&", "at 1..4: unrecognized entity `bad`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.in), std::string("error: ") + c.message) << "in: " << c.in;
  }
}

TEST(Escape, RangesCountDecodedBytes) {
  // The offsets of a text after trimming: "<a>   x & y   </a>" gives "x & y".
  EXPECT_EQ(run("x & y"),
            "error: Error while escaping character at range 2..5: Cannot find ';' after '&'");
  // Offsets count bytes, not characters: two two-byte letters put the ampersand at 4 and the name
  // at 5..8.
  EXPECT_EQ(run("\xC3\xA9\xC3\xA9&foo;"), "error: at 5..8: unrecognized entity `foo`");
}

// Where the error is, for a caller that reports it as a document offset.
TEST(Escape, FaultIndexIsTheBadByteOrTheFailingReference) {
  // The index points at the ampersand, one before the name range in the message. In the first row
  // the two good references take 5 and 4 bytes, then x and a space, which gives 11. Bad UTF-8 is
  // located at its byte: 2 + 3 + 2 = 7.
  const std::pair<const char*, std::size_t> cases[] = {
      {"&amp;&lt;x &nope; y", 11}, {"a &amp b", 2}, {"x&#0;", 1}, {"ok\xE2\x82\xACok\xFF", 7}};
  for (const auto& [in, index] : cases) {
    std::string scratch;
    // Matches none of the expected indexes, so a call that leaves the variable untouched fails the
    // test.
    std::size_t fault = 99;
    EXPECT_FALSE(unescape(in, scratch, &fault).ok()) << in;
    EXPECT_EQ(fault, index) << in;
  }
}

TEST(Escape, Utf8IsCheckedBeforeReferences) {
  EXPECT_EQ(run("ok\xE2\x82\xACok\xFF"),
            "error: Malformed UTF-8 input: invalid utf-8 sequence of 1 bytes from index 7");
  // The bad reference at 0 comes first in the text, yet the byte at 6 is reported. A lead byte cut
  // off by the end is called incomplete, while 0xFF, which cannot occur in UTF-8, is called
  // invalid.
  EXPECT_EQ(run("&nope;\xC3"),
            "error: Malformed UTF-8 input: incomplete utf-8 byte sequence from index 6");
  // expand_references alone does not decode.
  EXPECT_EQ(run("\xFF&lt;", false), "\xFF<");
}

TEST(Escape, ReturnsTheInputWithoutAmpersand) {
  const std::string raw = "no references here";
  std::string scratch;
  auto r = unescape(raw, scratch);
  ASSERT_TRUE(r);
  // Equal pointers prove that nothing was copied. The returned view then depends on the input, so
  // the caller has to keep that alive.
  EXPECT_EQ(r.value().data(), raw.data());
  EXPECT_TRUE(scratch.empty());
}

TEST(Escape, ManyReferencesExpandInLinearTime) {
  std::string raw;
  for (int i = 0; i < 200000; ++i) raw += "&amp;x";
  std::string scratch;
  auto r = unescape(raw, scratch);
  ASSERT_TRUE(r);
  // Each six-byte unit shrinks to two bytes, an ampersand and an x, so 200000 of them give 400000.
  // No time is measured; quadratic work would show only as a very slow test.
  EXPECT_EQ(r.value().size(), 400000u);
}

}  // namespace
}  // namespace cadenza::xml
