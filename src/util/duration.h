#pragma once
// Durations: whole seconds plus nanoseconds, as ERN messages write them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cadenza {

struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000

  bool operator==(const Duration&) const = default;
};

// Trimmed duration text: "PT" forms ("PT3M25S" = 205 s, "PT4M23.583S" = 263.583 s, fractions
// kept to the nearest nanosecond, other letters skipped) or a plain decimal number of seconds ("185.5"). Absent when unreadable.
std::optional<Duration> parse_duration(std::string_view text);

// A non-negative number of seconds rounded to the nearest nanosecond (ties to even);
// absent for negative values (other than -0.0), NaN, infinities and values of 2^64 s or more.
std::optional<Duration> duration_from_seconds(double seconds);

// The decimal number grammar of durations (sign, digits, '.', exponent, inf, infinity, nan);
// correctly rounded. Absent when the text is not such a number.
std::optional<double> parse_decimal(std::string_view text);

// "{minutes}:{seconds}", seconds zero-padded to two digits; nanoseconds ignored (225 s -> "3:45").
std::string duration_text(const Duration& d);

// Saturating sum.
Duration add(const Duration& a, const Duration& b);

}  // namespace cadenza
