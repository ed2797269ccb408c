#include "xml/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace cadenza::xml::scan {
namespace {

template <class M>
std::size_t naive(const std::string& s, std::size_t i, std::size_t n) {
  while (i < n && !M::byte(s[i])) ++i;
  return i;
}

// Every start, length and match position up to three blocks, with a decoy match just before
// the start, against a plain loop: catches mistakes in the block tails and overlaps.
template <class M>
void cross_check(char fill, char hit) {
  for (std::size_t start = 0; start < 3; ++start) {
    for (std::size_t len = 0; len <= 48; ++len) {
      for (std::size_t at = 0; at <= len; ++at) {
        std::string s(start + len, fill);
        if (start > 0) s[start - 1] = hit;
        if (at < len) s[start + at] = hit;
        const std::size_t n = s.size();
        ASSERT_EQ(find_first<M>(s.data(), start, n), naive<M>(s, start, n))
            << "start " << start << " len " << len << " at " << at;
      }
    }
  }
}

TEST(Scan, FindFirstMatchesAPlainLoop) {
  cross_check<ByteIs<'<'>>('a', '<');
  cross_check<ByteIs<'<'>>('=', '<');  // '=' is '<' + 1: borrows must not fake a match
  cross_check<ByteIs<';'>>('\xFF', ';');
  cross_check<NonAscii>('z', '\x80');
  cross_check<NonAscii>('\x7F', '\xC3');
}

TEST(Scan, LimitStopsTheSearch) {
  const std::string s(100, 'a');
  EXPECT_EQ(find_first<ByteIs<'<'>>(s.data(), 3, s.size(), 20), 23u);
  EXPECT_EQ(find_first<ByteIs<'<'>>(s.data(), 90, s.size(), 20), 100u);
}

TEST(Scan, FindByteBeyondTheShortScan) {
  std::string s(1000, 'x');
  s[700] = '&';
  EXPECT_EQ(find_byte<'&'>(s.data(), 0, s.size()), 700u);
  EXPECT_EQ(find_byte<'&'>(s.data(), 701, s.size()), s.size());
}

TEST(Scan, SameBytes) {
  const std::string a = "MessageThreadIdentifier";
  for (std::size_t len = 0; len <= a.size(); ++len) {
    EXPECT_TRUE(same_bytes(a.data(), a.data(), len));
    for (std::size_t k = 0; k < len; ++k) {
      std::string b = a;
      b[k] = '#';
      EXPECT_FALSE(same_bytes(a.data(), b.data(), len)) << len << " " << k;
    }
  }
}

}  // namespace
}  // namespace cadenza::xml::scan
