#include "util/duration.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace cadenza {
namespace {

constexpr std::uint64_t kMaxSeconds = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;
constexpr double kTwoPow64 = 18446744073709551616.0;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower_word[i]) return false;
  }
  return true;
}

// A component's number: digits with at most one point and at least one digit.
struct Component {
  std::uint64_t whole = 0;   // saturating
  std::uint64_t fraction = 0;  // the first 18 fraction digits
  std::uint64_t scale = 1;     // 10^(number of those digits)
};

std::optional<Component> read_component(std::string_view buffer) {
  Component c;
  bool point = false;
  bool digit = false;
  for (char ch : buffer) {
    if (ch == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    digit = true;
    const auto d = static_cast<std::uint64_t>(ch - '0');
    if (!point) {
      c.whole = c.whole > (kMaxSeconds - d) / 10 ? kMaxSeconds : c.whole * 10 + d;
    } else if (c.scale < 1'000'000'000'000'000'000ULL) {
      c.fraction = c.fraction * 10 + d;
      c.scale *= 10;
    }
  }
  if (!digit) return std::nullopt;
  return c;
}

// "PT" form: digits and points collect in a buffer that each H, M or S turns into a component.
// Fractions are kept to the nearest nanosecond; a total of 2^64 seconds or more saturates.
Duration parse_pt_form(std::string_view rest) {
  std::uint64_t total = 0;
  std::uint64_t nanos = 0;  // below 10^9 after each component
  bool saturated = false;
  std::string buffer;
  for (char c : rest) {
    if (is_digit(c) || c == '.') {
      buffer += c;
      continue;
    }
    std::uint64_t unit = 0;
    switch (c) {
      case 'H': unit = 3600; break;
      case 'M': unit = 60; break;
      case 'S': unit = 1; break;
      default: continue;  // any other character is skipped and keeps the buffer
    }
    if (auto component = read_component(buffer)) {
      using U128 = unsigned __int128;
      const U128 whole = static_cast<U128>(component->whole) * unit;
      U128 seconds = static_cast<U128>(total) + whole;
      std::uint64_t sum_nanos = nanos;
      // fraction * unit * 1e9 / scale, rounded to the nearest nanosecond; most components
      // have none, and skip the wide divisions.
      if (component->fraction != 0) {
        const U128 scaled = static_cast<U128>(component->fraction) * unit * kNanosPerSecond;
        const U128 part = (scaled + component->scale / 2) / component->scale + nanos;
        seconds += part / kNanosPerSecond;
        sum_nanos = static_cast<std::uint64_t>(part % kNanosPerSecond);
      }
      if (component->whole == kMaxSeconds || seconds > kMaxSeconds) {
        saturated = true;
      } else {
        total = static_cast<std::uint64_t>(seconds);
        nanos = sum_nanos;
      }
    }
    buffer.clear();
  }
  if (saturated) return Duration{kMaxSeconds, 0};
  return Duration{total, static_cast<std::uint32_t>(nanos)};
}

// Decimal exponent of the leading significant digit, plus one ("123" -> 3, "0.05" -> -1), for a
// text of the grammar below; only its sign matters, so the exponent is clamped.
long long decimal_order(std::string_view mantissa, long long exponent) {
  long long order = 0;
  bool seen_point = false, seen_significant = false;
  for (char c : mantissa) {
    if (c == '.') {
      seen_point = true;
    } else if (!seen_significant && c == '0') {
      if (seen_point) --order;
    } else {
      seen_significant = true;
      if (!seen_point) ++order;
    }
  }
  return order + exponent;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  // Up to 15 digits and nothing else (durations mostly): an integer below 2^53, exactly the
  // double that the general path below would give.
  if (!body.empty() && body.size() <= 15 && std::all_of(body.begin(), body.end(), is_digit)) {
    std::uint64_t integer = 0;
    for (char c : body) integer = integer * 10 + static_cast<std::uint64_t>(c - '0');
    return sign * static_cast<double>(integer);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [ '.' digits ] with at least one digit, then [ e|E [sign] digits ].
  std::size_t i = 0, digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::string_view mantissa = body.substr(0, i);
  long long exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) exponent_negative = body[i++] == '-';
    const std::size_t first = i;
    while (i < body.size() && is_digit(body[i])) {
      exponent = std::min(exponent * 10 + (body[i] - '0'), 1'000'000'000'000LL);
      ++i;
    }
    if (i == first) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; the magnitude tells overflow from underflow.
    value = decimal_order(mantissa, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::optional<Duration> duration_from_seconds(double seconds) {
  if (std::isnan(seconds) || seconds >= kTwoPow64) return std::nullopt;
  if (seconds < 0.0) return std::nullopt;
  if (seconds == 0.0) return Duration{};  // also -0.0

  // seconds = mantissa * 2^exponent exactly.
  const auto bits = std::bit_cast<std::uint64_t>(seconds);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  if (exponent >= 0) return Duration{mantissa << exponent, 0};  // whole, below 2^64

  const int shift = -exponent;
  if (shift >= 84) return Duration{};  // below 2^-31 s: under half a nanosecond
  const std::uint64_t whole = shift >= 64 ? 0 : mantissa >> shift;
  const std::uint64_t fraction =
      shift >= 64 ? mantissa : mantissa & ((std::uint64_t{1} << shift) - 1);
  // fraction < 2^53, so fraction * 1e9 < 2^83 fits, and shift < 84 keeps the half below 2^83.
  using U128 = unsigned __int128;
  const U128 scaled = static_cast<U128>(fraction) * kNanosPerSecond;
  auto nanos = static_cast<std::uint64_t>(scaled >> shift);
  const U128 remainder = scaled & ((U128{1} << shift) - 1);
  const U128 half = U128{1} << (shift - 1);
  if (remainder > half || (remainder == half && (nanos & 1) != 0)) ++nanos;
  if (nanos == kNanosPerSecond) return Duration{whole + 1, 0};
  return Duration{whole, static_cast<std::uint32_t>(nanos)};
}

std::optional<Duration> parse_duration(std::string_view text) {
  if (text.substr(0, 2) == "PT") return parse_pt_form(text.substr(2));
  const auto seconds = parse_decimal(text);
  if (!seconds) return std::nullopt;
  return duration_from_seconds(*seconds);
}

std::string duration_text(const Duration& d) {
  const std::uint64_t seconds = d.seconds % 60;
  std::string out = std::to_string(d.seconds / 60);
  out += ':';
  out += static_cast<char>('0' + seconds / 10);
  out += static_cast<char>('0' + seconds % 10);
  return out;
}

Duration add(const Duration& a, const Duration& b) {
  constexpr Duration kMax{kMaxSeconds, kNanosPerSecond - 1};
  if (b.seconds > kMaxSeconds - a.seconds) return kMax;
  std::uint64_t seconds = a.seconds + b.seconds;
  std::uint32_t nanos = a.nanoseconds + b.nanoseconds;  // both below 1e9: no overflow
  if (nanos >= kNanosPerSecond) {
    if (seconds == kMaxSeconds) return kMax;
    nanos -= kNanosPerSecond;
    ++seconds;
  }
  return Duration{seconds, nanos};
}

}  // namespace cadenza
