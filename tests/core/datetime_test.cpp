/*
 * Checks the timestamp readers, the timestamp writer, the day count and the clock against fixed
 * tables. Parse results and expected values both go through show, so a rejection and a real
 * instant compare as plain text and a failure prints readably. A leap second is held as second 59
 * of its minute with the nanoseconds raised by a full second, and the parser and writer tables
 * both rely on that form. The round-trip test then ties the two directions together by feeding the
 * writer's output back to the strict parser.
 */
#include "util/datetime.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace cadenza {
namespace {

// This is k20240101 plus 14 days and 8.5 hours: 1,704,067,200 + 1,209,600 + 30,600 =
// 1,705,307,400.
constexpr std::int64_t k20240115T0830 = 1'705'307'400;
constexpr std::int64_t k20240101 = 1'704'067'200;
// Nanoseconds in one second. A nanoseconds field at or above this value marks second 60, so
// ordinary instants stay strictly below it.
constexpr std::uint32_t kSecond = 1'000'000'000;

// The word returned for an empty optional cannot collide with a real value, since those begin with
// a digit or a minus sign.
std::string show(const std::optional<DateTime>& t) {
  if (!t) return "rejected";
  return std::to_string(t->unix_seconds) + "s+" + std::to_string(t->nanoseconds) + "ns";
}

// The offset is subtracted from the written local time, so 10:30 at +02:00 and 03:30 at -05:00
// both give 08:30 UTC. The widest offset, 23:59, is 82,800 + 3,540 = 86,340 seconds.
TEST(DateTimeTest, ParserAccepts) {
  // Second 60 keeps the Unix second of :59: 12:34:60 becomes 43,200 + 2,040 + 59 = 45,299 with the
  // extra second in the nanoseconds. The year limit applies to the written year and not to the
  // instant: year 0000 at +01:00 is accepted although it falls 3,600 seconds before year 0000
  // begins in UTC.
  const std::vector<std::pair<std::string, DateTime>> cases = {
      {"1970-01-01T00:00:00Z", {0, 0}},
      {"2024-01-01T00:00:00Z", {k20240101, 0}},
      {"2024-01-15T08:30:00+00:00", {k20240115T0830, 0}},
      {"2024-01-15T10:30:00+02:00", {k20240115T0830, 0}},
      {"2024-01-15T03:30:00-05:00", {k20240115T0830, 0}},
      {"2024-01-15T03:30:00\xE2\x88\x92" "05:00", {k20240115T0830, 0}},  // U+2212
      {"2024-01-15t08:30:00z", {k20240115T0830, 0}},
      {"2024-01-15 08:30:00Z", {k20240115T0830, 0}},
      {"2024-01-15T08:30:00-00:00", {k20240115T0830, 0}},
      {"2024-01-01T00:00:00+23:59", {k20240101 - 86'340, 0}},
      {"2024-01-01T00:00:00-23:59", {k20240101 + 86'340, 0}},
      {"2024-01-01T00:00:00.5Z", {k20240101, 500'000'000}},
      {"2024-01-01T00:00:00.000000001Z", {k20240101, 1}},
      {"2024-01-01T00:00:00.123456789123Z", {k20240101, 123'456'789}},  // truncated, not rounded
      {"2024-01-01T00:00:00.9999999999Z", {k20240101, 999'999'999}},
      {"2016-12-31T23:59:60Z", {1'483'228'799, kSecond}},
      {"2016-12-31T23:59:60.5Z", {1'483'228'799, kSecond + 500'000'000}},
      {"1970-01-01T12:34:60Z", {45'299, kSecond}},  // second 60 at any hour and minute
      {"2024-02-29T00:00:00Z", {k20240101 + 59 * 86'400, 0}},
      {"2000-02-29T00:00:00Z", {951'782'400, 0}},
      {"0000-01-01T00:00:00Z", {-62'167'219'200, 0}},
      {"0000-01-01T00:00:00+01:00", {-62'167'222'800, 0}},
      {"9999-12-31T23:59:59Z", {253'402'300'799, 0}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(show(parse_rfc3339(text)), show(expected)) << text;
  }
}

// Each input departs from the strict grammar or the calendar. Digits must be ASCII, field widths
// are fixed, and nothing may precede or follow the timestamp. 1900 has no 29 February because it
// divides by 100 but not by 400, while 2000 passes in the accepting table. Second 61 fails where
// 60 is allowed.
TEST(DateTimeTest, ParserRejects) {
  for (const char* text : {
           "2024-01-01",                   // a date alone (xs:date)
           "2023-01-02T03:04Z",            // seconds are mandatory
           "2024-01-01T00:00:00",          // no offset
           "2024-01-01T00:00:00+0500",     // ':' in the offset is mandatory
           "2024-01-01T00:00:00+05",
           "2024-01-01T00:00:00+5:00",
           "2024-01-01T00:00:00+05:00:00",
           "2024-01-01T00:00:00+24:00",
           "2024-01-01T00:00:00+99:00",
           "2024-01-01T00:00:00+05:60",
           "2024-01-01T00:00:00UTC",
           "2024-01-01T00:00:00 Z",
           "2024-01-01T00:00:00.Z",
           "2024-01-01T00:00:00,5Z",
           "2024-01-01T00:00:00\xE2\x88",  // cut-off U+2212
           " 2024-01-01T00:00:00Z",
           "2024-01-01T00:00:00Z ",
           "2024-01-01T00:00:00ZZ",
           "2024-01-01  00:00:00Z",
           "2024-01-01_00:00:00Z",
           "2023-02-29T00:00:00Z",
           "1900-02-29T00:00:00Z",
           "2023-04-31T00:00:00Z",
           "2023-13-01T00:00:00Z",
           "2023-00-01T00:00:00Z",
           "2023-01-00T00:00:00Z",
           "2023-01-01T24:00:00Z",
           "2023-01-01T23:60:00Z",
           "2023-01-01T23:59:61Z",
           "+2024-01-01T00:00:00Z",
           "20240-01-01T00:00:00Z",
           "2024-1-01T00:00:00Z",
           "2024-01-01T0:00:00Z",
           "２０２４-01-01T00:00:00Z",
           "",
       }) {
    EXPECT_EQ(show(parse_rfc3339(text)), "rejected") << text;
  }
}

// ERN's xs:dateTime may omit the offset (UTC then), and its xs:date fields read as midnight.
TEST(DateTimeTest, ErnDateTimesAndDates) {
  // One input with the outcome expected from each of the two readers, written as show would print
  // it.
  struct Case {
    std::string text;
    std::string date_time;  // parse_date_time
    std::string either;     // parse_date_or_date_time
  };
  const std::string k0830 = show(DateTime{k20240115T0830, 0});
  const std::string kMidnight = show(DateTime{k20240101, 0});
  // A timestamp with a time part reads the same in both columns; a bare date is accepted only by
  // the second reader. A date's offset moves its midnight: 2024-01-01+01:00 starts 3,600 seconds
  // before UTC midnight, and -05:00 starts 18,000 seconds after it.
  const Case cases[] = {
      {"2024-01-15T08:30:00", k0830, k0830},
      {"2024-01-15T10:30:00+02:00", k0830, k0830},
      {"2024-01-01T00:00:00.5", show(DateTime{k20240101, 500'000'000}),
       show(DateTime{k20240101, 500'000'000})},
      {"2024-01-01", "rejected", kMidnight},
      {"2024-01-01Z", "rejected", kMidnight},
      {"2024-01-01+01:00", "rejected", show(DateTime{k20240101 - 3600, 0})},
      {"2024-01-01-05:00", "rejected", show(DateTime{k20240101 + 5 * 3600, 0})},
      // Still strict otherwise.
      {"2023", "rejected", "rejected"},
      {"2023-02-29", "rejected", "rejected"},
      {"2024-01-01 ", "rejected", "rejected"},
      {"2024-01-01+0100", "rejected", "rejected"},
      {"2024-01-01T00:00", "rejected", "rejected"},
      {"2024-01-15T08:30:00 ", "rejected", "rejected"},
      {"", "rejected", "rejected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(parse_date_time(c.text)), c.date_time) << c.text;
    EXPECT_EQ(show(parse_date_or_date_time(c.text)), c.either) << c.text;
  }
}

// The fraction takes the shortest of 3, 6 or 9 digits that loses nothing and is left out at zero:
// 120,000,000 gives .120, 1,000 gives .000001 and 100 gives .000000100. The offset is written as
// +00:00, not Z.
TEST(DateTimeTest, Writer) {
  // Second -1 must land on the previous day, so the split into days has to round down, not toward
  // zero. Years outside 0000 to 9999 carry a sign. The two 64-bit limits check that the calendar
  // arithmetic does not overflow on the way.
  const std::vector<std::pair<DateTime, std::string>> cases = {
      {{k20240115T0830, 0}, "2024-01-15T08:30:00+00:00"},
      {{0, 0}, "1970-01-01T00:00:00+00:00"},
      {{-1, 0}, "1969-12-31T23:59:59+00:00"},
      {{k20240101, 1'000'000}, "2024-01-01T00:00:00.001+00:00"},
      {{k20240101, 120'000'000}, "2024-01-01T00:00:00.120+00:00"},
      {{k20240101, 1'000}, "2024-01-01T00:00:00.000001+00:00"},
      {{k20240101, 100}, "2024-01-01T00:00:00.000000100+00:00"},
      {{k20240101, 123'456'789}, "2024-01-01T00:00:00.123456789+00:00"},
      {{1'483'228'799, kSecond}, "2016-12-31T23:59:60+00:00"},
      {{1'483'228'799, kSecond + 500'000'000}, "2016-12-31T23:59:60.500+00:00"},
      {{-62'167'219'200, 0}, "0000-01-01T00:00:00+00:00"},
      {{-62'167'222'800, 0}, "-0001-12-31T23:00:00+00:00"},
      {{253'402'300'800, 0}, "+10000-01-01T00:00:00+00:00"},
      {{std::numeric_limits<std::int64_t>::max(), 0}, "+292277026596-12-04T15:30:07+00:00"},
      {{std::numeric_limits<std::int64_t>::min(), 0}, "-292277022657-01-27T08:29:52+00:00"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(format_rfc3339(t), text) << t.unix_seconds;
}

// The range ends at the first second of year 0000 and the last of 9999, because the signed years
// written beyond it are not in the form the strict parser takes.
TEST(DateTimeTest, WriterOutputParsesBack) {
  // A fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937_64 random(20240115);
  std::uniform_int_distribution<std::int64_t> seconds(-62'167'219'200, 253'402'300'799);
  // Stopping at kSecond - 1 keeps leap seconds out, since a random second is rarely the last of
  // its minute.
  std::uniform_int_distribution<std::uint32_t> nanos(0, kSecond - 1);
  for (int i = 0; i < 2000; ++i) {
    // The mix exercises different fraction lengths: every fourth value has none, other multiples
    // of three are divided by 1000 and so stay below 1,000,000 ns, and the rest use the full
    // range. Braces evaluate left to right, so the seconds are drawn before the nanoseconds.
    const DateTime t{seconds(random), i % 4 == 0 ? 0 : nanos(random) / (i % 3 == 0 ? 1000 : 1)};
    EXPECT_EQ(show(parse_rfc3339(format_rfc3339(t))), show(t)) << format_rfc3339(t);
  }
}

// The March dates follow a leap February: 2000-03-01 is 10,957 + 31 + 29 = 11,017. Year 0 is a
// leap year too, so its first day is 60 before -719,468, and the last day of year -1 is one
// earlier, at -719,529.
TEST(DateTimeTest, DaysFromCivil) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11'017);
  EXPECT_EQ(days_from_civil(0, 3, 1), -719'468);
  EXPECT_EQ(days_from_civil(-1, 12, 31), -719'529);
}

// Passing needs a machine clock set later than the start of 2024. The strict upper bound also
// means the clock reading is not in the leap-second form.
TEST(DateTimeTest, NowIsAPlausibleUtcInstant) {
  const DateTime now = now_utc();
  EXPECT_GT(now.unix_seconds, k20240101);
  EXPECT_LT(now.nanoseconds, kSecond);
}

}  // namespace
}  // namespace cadenza
