#include "util/utf16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "util/utf8_encode.h"

namespace cadenza {
namespace {

// The UTF-8 form, with a guard after the worst-case room to catch writes beyond it.
std::string convert(const std::u16string& units) {
  std::string out(kMaxUtf8PerUtf16 * units.size() + 4, '#');
  const std::size_t written = utf16_to_utf8(units.data(), units.size(), out.data());
  EXPECT_LE(written, kMaxUtf8PerUtf16 * units.size());
  EXPECT_EQ(out.substr(out.size() - 4), "####");
  out.resize(written);
  return out;
}

TEST(Utf16, EncodesEveryKindOfUnit) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"<a>x</a>", "<a>x</a>"},
      {u"\u00E9", "\xC3\xA9"},
      {std::u16string(u"\u0000\u007F\u0080\u07FF\u0800\uFFFF", 6), std::string("\0\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", 12)},
      {u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      // Lone surrogates become U+FFFD, as V8 writes them.
      {std::u16string(1, char16_t(0xD83C)), fffd},
      {std::u16string(1, char16_t(0xDFB5)), fffd},
      {std::u16string{char16_t(0xDFB5), char16_t(0xD83C)}, fffd + fffd},
      {std::u16string{char16_t(0xD83C), u'x'}, fffd + "x"},
      {std::u16string{char16_t(0xD83C), char16_t(0xD83C), char16_t(0xDFB5)},
       fffd + "\xF0\x9F\x8E\xB5"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.units), c.utf8);
}

TEST(Utf16, LongRunsAndBlockBoundaries) {
  // A pair split across the 16-unit blocks of the ASCII fast path, at every offset.
  for (std::size_t lead = 0; lead < 40; ++lead) {
    std::u16string units(lead, u'a');
    units += u"\U0001F3B5";
    units += std::u16string(20, u'b');
    EXPECT_EQ(convert(units), std::string(lead, 'a') + "\xF0\x9F\x8E\xB5" + std::string(20, 'b'))
        << lead;
  }
  // A lone high surrogate as the very last unit after a long ASCII run.
  std::u16string tail(33, u'z');
  tail += char16_t(0xD800);
  EXPECT_EQ(convert(tail), std::string(33, 'z') + "\xEF\xBF\xBD");
}

// Random units, mostly ASCII with every other kind mixed in, against a plain encoder.
TEST(Utf16, MatchesAPlainEncoder) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::u16string units;
    const int length = static_cast<int>(random() % 200);
    for (int k = 0; k < length; ++k) {
      const unsigned pick = random() % 10;
      if (pick < 6) units += static_cast<char16_t>(random() % 0x80);
      else if (pick == 6) units += static_cast<char16_t>(0x80 + random() % 0x780);
      else if (pick == 7) units += static_cast<char16_t>(0x800 + random() % 0xD000);
      else units += static_cast<char16_t>(0xD800 + random() % 0x800);  // surrogates, paired or not
    }
    std::string expected;
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
      }
      append_utf8(expected, c);  // the plain encoder (the conversion does not use it)
    }
    EXPECT_EQ(convert(units), expected) << round;
  }
}

// In place: what is written equals the conversion of the units read, the units not read are
// left intact, and mostly-ASCII text converts whole.
TEST(Utf16, InPlaceStopsBeforeOverwritingUnitsNotRead) {
  std::mt19937 random(11);
  const std::u16string fixed[] = {
      std::u16string(100, u'x'), u"\uFEFF<a/>", std::u16string(50, u'\u65E5'),
      u"<r>" + std::u16string(10, u'\u65E5') + std::u16string(40, u'y'),
      u"<a>" + std::u16string(20, u'\u00E9') + u"\U0001F3B5</a>"};
  std::vector<std::u16string> inputs(std::begin(fixed), std::end(fixed));
  for (int round = 0; round < 300; ++round) {
    std::u16string units;
    const int length = static_cast<int>(random() % 120);
    for (int k = 0; k < length; ++k) {
      const unsigned pick = random() % 8;
      units += pick < 5 ? static_cast<char16_t>(0x20 + random() % 0x5F)
               : pick == 5 ? static_cast<char16_t>(0x800 + random() % 0x5000)
               : pick == 6 ? static_cast<char16_t>(0x80 + random() % 0x700)
                           : static_cast<char16_t>(0xD800 + random() % 0x800);
    }
    inputs.push_back(units);
  }
  for (const std::u16string& units : inputs) {
    std::u16string block = units;
    const Utf16Conversion done = utf16_to_utf8_in_place(block.data(), block.size());
    ASSERT_LE(done.units_read, units.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), done.bytes_written),
              convert(units.substr(0, done.units_read)));
    EXPECT_EQ(block.substr(done.units_read), units.substr(done.units_read));
    // Never stops between the two units of a pair.
    if (done.units_read > 0 && done.units_read < units.size()) {
      const char16_t last = units[done.units_read - 1];
      const char16_t next = units[done.units_read];
      EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF);
    }
  }
  std::u16string ascii(1000, u'a');
  ascii[500] = u'\u65E5';
  EXPECT_EQ(utf16_to_utf8_in_place(ascii.data(), ascii.size()).units_read, 1000u);
}

}  // namespace
}  // namespace cadenza
