/*
 * Pins down how durations are read, rounded, printed and added. Texts go through parse_duration,
 * which takes either a PT form with unit letters or a plain decimal number of seconds; the number
 * grammar and the rounding to nanoseconds are also tested separately through parse_decimal and
 * duration_from_seconds. Results are whole seconds plus nanoseconds, and an absent optional means
 * the input was refused. Much of the tables sits at the edges: ties, carries, signed zero, and
 * values at or beyond 64 bits.
 */
#include "util/duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace cadenza {
namespace {

// Largest value of the seconds field, 18446744073709551615, and the point where sums stop growing.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Turns a result into text so that a mismatch prints readably and a refused input stays distinct
// from a zero length: "absent" against "0s+0ns".
std::string show(const std::optional<Duration>& d) {
  if (!d) return "absent";
  return std::to_string(d->seconds) + "s+" + std::to_string(d->nanoseconds) + "ns";
}

struct DurationCase {
  std::string text;
  std::optional<Duration> expected;
};

TEST(DurationTest, ParseDuration) {
  // The PT form is lenient and saturates, the plain number is strict. PT-5S gives 5 seconds while
  // -1 is absent, and PT18446744073709551615S gives kMax while the same digits alone are absent.
  // In PT1D2H the digits 1 and 2 join to 12 hours, or 43200 seconds.
  const std::vector<DurationCase> cases = {
      {"PT3M25S", Duration{205, 0}},
      {"PT1H2M3.9S", Duration{3723, 900'000'000}},  // fractions kept
      {"PT4M23.583S", Duration{263, 583'000'000}},
      {"PT0.0001H", Duration{0, 360'000'000}},
      {"PT1.0000000004S", Duration{1, 0}},  // to the nearest nanosecond
      {"PT0.0000000006S", Duration{0, 1}},
      {"PT", Duration{0, 0}},
      {"185.5", Duration{185, 500'000'000}},
      {"PT3M25", Duration{180, 0}},    // trailing digits without a letter are ignored
      {"PT1D2H", Duration{43200, 0}},  // D is skipped, its digits run into the hours
      {"P0DT3M", std::nullopt},
      {"PT0.5M", Duration{30, 0}},
      {"PT0.51M", Duration{30, 600'000'000}},
      {"PT.5H", Duration{1800, 0}},
      {"PT5.S", Duration{5, 0}},
      {"PT1.5.5S2S", Duration{2, 0}},  // two points: nothing added, buffer emptied
      {"PTS", Duration{0, 0}},
      {"PT.M", Duration{0, 0}},
      {"PT-5S", Duration{5, 0}},     // the sign is an other character
      {"PT1h30m", Duration{0, 0}},   // lower-case letters are skipped
      {"PT0.9S0.9S", Duration{1, 800'000'000}},
      {"PT99999999999999999999H", Duration{kMax, 0}},
      {"PT18446744073709551615S", Duration{kMax, 0}},
      {"PT10000000000000000000H5S", Duration{kMax, 0}},  // saturating sum
      {"PT" + std::string(400, '9') + "S", Duration{kMax, 0}},
      {"pt3m", std::nullopt},
      {"0", Duration{0, 0}},
      {"-0", Duration{0, 0}},
      {"+1.5", Duration{1, 500'000'000}},
      {".5", Duration{0, 500'000'000}},
      {"1e3", Duration{1000, 0}},
      {"1e-9", Duration{0, 1}},
      {"18446744073709549568", Duration{18446744073709549568u, 0}},
      {"18446744073709551615", std::nullopt},  // rounds to 2^64
      {"-1", std::nullopt},
      {"-1e-300", std::nullopt},
      {"inf", std::nullopt},
      {"NaN", std::nullopt},
      {"1e400", std::nullopt},
      {"", std::nullopt},
      {"3:25", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(parse_duration(c.text)), show(c.expected)) << c.text;
  }
}

TEST(DurationTest, SecondsRoundToNearestNanosecondTiesToEven) {
  // Doubles just below 2^64 are 2048 apart, so the largest accepted value is 2^64 - 2048 =
  // 18446744073709549568. Negative zero counts as zero, yet even -1e-300, which would round to
  // zero, is refused.
  const std::vector<std::pair<double, std::optional<Duration>>> cases = {
      {0.999999999501, Duration{1, 0}},
      {0.999e-9, Duration{0, 1}},
      {4.2e-7, Duration{0, 420}},
      {std::ldexp(1.0, -10), Duration{0, 976'562}},       // exactly 976562.5 ns: down to even
      {3 * std::ldexp(1.0, -10), Duration{0, 2'929'688}},  // exactly 2929687.5 ns: up to even
      {1.9999999999, Duration{2, 0}},                      // carry into the seconds
      {185.5, Duration{185, 500'000'000}},
      {std::ldexp(1.0, -31), Duration{0, 0}},
      {std::numeric_limits<double>::denorm_min(), Duration{0, 0}},
      {-0.0, Duration{0, 0}},
      {std::nextafter(std::ldexp(1.0, 64), 0.0), Duration{18446744073709549568u, 0}},
      {std::ldexp(1.0, 64), std::nullopt},
      {-1e-300, std::nullopt},
      {-1.0, std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {-std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& [seconds, expected] : cases) {
    EXPECT_EQ(show(duration_from_seconds(seconds)), show(expected)) << seconds;
  }
}

TEST(DurationTest, ParseDecimalGrammar) {
  // A number too large for a double is still valid grammar and becomes infinity, and one too small
  // becomes 0. A zero mantissa stays 0 whatever the exponent. As a duration, 1e400 is absent.
  const std::vector<std::pair<std::string, double>> accepted = {
      {"+1", 1},     {".5", 0.5},   {"5.", 5},     {"1.e5", 1e5}, {"007", 7},
      {"1E+5", 1e5}, {"2e-3", 2e-3}, {"-2.5", -2.5}, {"1e400", INFINITY}, {"-1e400", -INFINITY},
      {"1e-400", 0}, {"1.7976931348623159e308", INFINITY}, {"1e99999999999999999999", INFINITY},
      {"0e99999999999999999999", 0}, {"0.000001e-99999999999999999999", 0},
      {"INF", INFINITY}, {"-Infinity", -INFINITY}, {"infinity", INFINITY},
  };
  for (const auto& [text, value] : accepted) {
    const auto parsed = parse_decimal(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, value) << text;
  }
  // NaN compares unequal to itself, so these texts cannot go into the table above and need isnan.
  for (const char* text : {"nan", "+NaN", "-nan", "NAN"}) {
    const auto parsed = parse_decimal(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_TRUE(std::isnan(*parsed)) << text;
  }
  const auto minus_zero = parse_decimal("-0");
  ASSERT_TRUE(minus_zero);
  // Both zeros compare equal to 0.0; only signbit shows that the minus was kept.
  EXPECT_TRUE(*minus_zero == 0.0 && std::signbit(*minus_zero));

  // The whole text has to match: surrounding spaces, a second sign, an exponent without digits,
  // separators, hexadecimal and non-ASCII digits are each refused.
  for (const char* text : {"", ".", "e5", "1e", "1e+", "++1", "+-1", "+", "-", " 1", "1 ", "1_000",
                           "0x10", "1,5", "nan(1)", "infinit", "infinityy", "in", "1.2.3",
                           "\xD9\xA1", "1e5.0", ".e1"}) {
    EXPECT_FALSE(parse_decimal(text)) << text;
  }
}

TEST(DurationTest, ParseDecimalRoundsCorrectly) {
  // The midpoint between 1 and the next double goes to even (1); anything above it goes up.
  EXPECT_EQ(*parse_decimal("1.00000000000000011102230246251565404236316680908203125"), 1.0);
  EXPECT_EQ(*parse_decimal("1.00000000000000011102230246251565404236316680908203125000001"),
            std::nextafter(1.0, 2.0));
  // 2^53 + 1 lies halfway between two doubles, and the tie goes to the even one, 2^53.
  EXPECT_EQ(*parse_decimal("9007199254740993"), 9007199254740992.0);
  // Slightly more than half of the smallest subnormal, so it rounds up to that instead of down to
  // zero.
  EXPECT_EQ(*parse_decimal("2.4703282292062328e-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(*parse_decimal("0.1"), 0.1);
}

TEST(DurationTest, DurationText) {
  // Minutes are not folded into hours, and a fraction is cut off, not rounded: 59.9 seconds prints
  // 0:59. For kMax, 307445734561825860 minutes leave 15 seconds.
  const std::vector<std::pair<Duration, std::string>> cases = {
      {{225, 0}, "3:45"},
      {{3600, 0}, "60:00"},
      {{59, 900'000'000}, "0:59"},
      {{0, 0}, "0:00"},
      {{61, 0}, "1:01"},
      {{kMax, 999'999'999}, "307445734561825860:15"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(duration_text(d), text);
}

TEST(DurationTest, AddSaturates) {
  const Duration max{kMax, 999'999'999};
  // 500 and 600 million nanoseconds make 1.1 seconds, so one second is carried: 1 + 2 + 1 = 4. The
  // extra parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(add({1, 500'000'000}, {2, 600'000'000}), (Duration{4, 100'000'000}));
  EXPECT_EQ(add({1, 0}, {0, 999'999'999}), (Duration{1, 999'999'999}));
  EXPECT_EQ(add({kMax, 0}, {0, 1}), (Duration{kMax, 1}));
  // Here only the carry overflows the seconds. Saturation fills the nanoseconds too, unlike a
  // saturated PT text, which ends at kMax and 0.
  EXPECT_EQ(add({kMax, 500'000'000}, {0, 500'000'000}), max);
  EXPECT_EQ(add({kMax - 1, 0}, {2, 0}), max);
  EXPECT_EQ(add(max, max), max);
}

}  // namespace
}  // namespace cadenza
