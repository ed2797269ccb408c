#pragma once
// UTC instants with nanoseconds; RFC 3339 parsing and writing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cadenza {

struct DateTime {
  std::int64_t unix_seconds = 0;  // seconds since 1970-01-01T00:00:00Z
  // Below 1,000,000,000, except during a leap second (second 60 is kept as 59 + 1e9 ns and more).
  std::uint32_t nanoseconds = 0;

  bool operator==(const DateTime&) const = default;
};

// Strict RFC 3339: YYYY-MM-DD, 'T'/'t'/' ', hh:mm:ss, optional fraction (digits after the
// ninth are truncated), 'Z'/'z' or a +hh:mm / -hh:mm / U+2212 offset. The instant in UTC.
std::optional<DateTime> parse_rfc3339(std::string_view text);

// An xs:dateTime as ERN writes it: the RFC 3339 form, or the same without an offset, which
// reads as UTC ("2016-07-25T20:38:54").
std::optional<DateTime> parse_date_time(std::string_view text);

// An xs:date ("2004-04-01", optionally with "Z" or an offset) as the midnight that starts it,
// or else parse_date_time. Year-only or other texts are absent.
std::optional<DateTime> parse_date_or_date_time(std::string_view text);

// "2024-01-15T08:30:00+00:00", with a fraction of 3, 6 or 9 digits only when nanoseconds != 0.
std::string format_rfc3339(const DateTime& t);

// The current UTC time.
DateTime now_utc();

// Days since 1970-01-01 of a proleptic Gregorian date (no range check).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace cadenza
