/*
 * Checks a Latin-1 to UTF-8 conversion that grows the text inside its own buffer. One helper calls
 * it and cuts the buffer to the returned length, while a second encodes byte by byte into a new
 * string. Fixed cases compare the first helper with literals; the sweeps and random texts compare
 * the two.
 */
#include "util/latin1.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace cadenza {
namespace {

std::string convert(const std::string& latin1) {
  std::string buffer = latin1;
  // A Latin-1 byte takes at most two bytes in UTF-8, so twice the length is room enough; the
  // original bytes stay at the front.
  buffer.resize(2 * latin1.size());
  buffer.resize(latin1_to_utf8_in_place(buffer.data(), latin1.size()));
  return buffer;
}

// Each byte as its code point in UTF-8.
std::string plain_utf8(const std::string& latin1) {
  std::string out;
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // For 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and the next one is 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST(Latin1, ConvertsInPlace) {
  struct Case {
    std::string latin1;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xE9", "\xC3\xA9"},
      {"caf\xE9 \xFF\x80", "caf\xC3\xA9 \xC3\xBF\xC2\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.latin1), c.utf8) << c.latin1;
}

// Non-ASCII bytes at every offset around the 8-byte words the scans read, and random mixes,
// against a plain encoder.
TEST(Latin1, MatchesAPlainEncoder) {
  for (std::size_t lead = 0; lead < 20; ++lead) {
    for (std::size_t gap = 0; gap < 20; gap += 3) {
      const std::string text = std::string(lead, 'a') + "\xC4" + std::string(gap, 'b') + "\xF6" +
                               std::string(lead % 9, 'c');
      EXPECT_EQ(convert(text), plain_utf8(text)) << lead << " " << gap;
    }
  }
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 300);
    for (int k = 0; k < length; ++k) {
      text += static_cast<char>(random() % 4 == 0 ? 0x80 + random() % 0x80 : random() % 0x80);
    }
    EXPECT_EQ(convert(text), plain_utf8(text)) << round;
  }
}

}  // namespace
}  // namespace cadenza
