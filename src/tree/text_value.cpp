/*
 * Reads booleans, integers and decimals from text, giving nothing when the text does not fit. Each
 * function first trims the whitespace at both ends, then checks the form itself, and only then
 * lets from_chars convert the digits. The sign is handled here as well, since from_chars does not
 * take a leading plus.
 */
#include "tree/text_value.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace cadenza::tree {

namespace {

std::string_view collapse(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  // Whitespace inside the text stays, so "1 2" fails the checks that follow.
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits with an optional sign in front: the sign's length, or npos when s is not that.
std::size_t sign_and_digits(std::string_view s) {
  const std::size_t sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  // Rejects an empty text and a lone sign, so callers may read s[0] after a success.
  if (s.size() == sign) return std::string_view::npos;
  for (std::size_t i = sign; i < s.size(); ++i) {
    if (!is_digit(s[i])) return std::string_view::npos;
  }
  return sign;
}

}  // namespace

std::optional<bool> boolean_value(std::string_view text) {
  const std::string_view s = collapse(text);
  if (s == "true" || s == "1") return true;
  if (s == "false" || s == "0") return false;
  return std::nullopt;
}

std::optional<double> integer_value(std::string_view text) {
  const std::string_view s = collapse(text);
  const std::size_t sign = sign_and_digits(s);
  if (sign == std::string_view::npos) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(s.data() + sign, s.data() + s.size(), magnitude);
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  // A magnitude beyond 64 bits sets error; one that fits is still refused above 2^53, so
  // 9007199254740992 passes and 9007199254740993 does not.
  if (error != std::errc{} || end != s.data() + s.size() || magnitude > kExact) return std::nullopt;
  const double value = static_cast<double>(magnitude);
  return s[0] == '-' ? -value : value;
}

std::optional<double> decimal_value(std::string_view text) {
  const std::string_view s = collapse(text);
  // [+-]? (digits (. digits?)? | . digits): no exponent, no INF or NaN.
  std::size_t i = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  // Refuses ".", which has no digit, and "1e5", where the scan stops at the 'e'; from_chars alone
  // would read the latter as 100000.
  if (digits == 0 || i != s.size()) return std::nullopt;
  double value = 0;
  const std::string_view number = s.substr(start);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) {
    // from_chars wants a digit before a trailing point ("5." is a valid decimal).
    std::string padded(number);
    // Turns "5." into "5.0". A number outside the range of double also gets here, fails again and
    // gives nothing.
    padded.push_back('0');
    const auto retry = std::from_chars(padded.data(), padded.data() + padded.size(), value);
    if (retry.ec != std::errc{}) return std::nullopt;
  }
  return s[0] == '-' ? -value : value;
}

}  // namespace cadenza::tree
