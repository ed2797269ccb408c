/*
 * Decides whether a text is a literal of a schema built-in type by hand-written scanning, with one
 * function for each form. The helpers share a cursor i, passed by reference and moved past what
 * they accept, and a form holds only if the cursor ends at the end of the text. Dates and times
 * are checked for shape first, then for the ranges of their numbers. A second function gives the
 * type names used in messages.
 */
#include "validate/lexical.h"

#include "parser/xml_validator.h"

namespace cadenza::validate {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// n or more digits at i; returns how many were read (0 when fewer than n).
std::size_t digits(std::string_view s, std::size_t& i, std::size_t n) {
  const std::size_t begin = i;
  while (i < s.size() && digit(s[i])) ++i;
  // The cursor goes back on failure, so a caller can treat 0 as nothing read and try something
  // else at the same place.
  if (i - begin < n) {
    i = begin;
    return 0;
  }
  return i - begin;
}

int number(std::string_view s, std::size_t from, std::size_t count) {
  // The range must already be known to hold digits. Callers pass six at most, so int cannot
  // overflow.
  int v = 0;
  for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

bool is_integer(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  return digits(s, i, 1) != 0 && i == s.size();
}

bool is_decimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t whole = digits(s, i, 1);
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fraction = digits(s, i, 1);
  }
  // Digits on either side of the point are enough: "5." and "+.5" pass, while "." and a bare sign
  // fail.
  return (whole != 0 || fraction != 0) && i == s.size();
}

// An optional time zone at i: Z or (+|-)hh:mm with hh:mm at most 14:00.
bool time_zone(std::string_view s, std::size_t& i) {
  if (i == s.size()) return true;
  if (s[i] == 'Z') return ++i == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  // Exactly six characters must remain, which keeps the indexes in range and makes the zone the
  // last thing in the text.
  if (s.size() - i != 6 || !digit(s[i + 1]) || !digit(s[i + 2]) || s[i + 3] != ':' ||
      !digit(s[i + 4]) || !digit(s[i + 5])) {
    return false;
  }
  const int hh = number(s, i + 1, 2);
  const int mm = number(s, i + 4, 2);
  i = s.size();
  // +14:00 and -13:59 pass, +14:01 does not.
  return mm <= 59 && (hh < 14 || (hh == 14 && mm == 0));
}

// A year of four or more digits (no leading zero beyond four, not 0000), with an optional
// minus.
bool year(std::string_view s, std::size_t& i, int& value) {
  if (i < s.size() && s[i] == '-') ++i;
  const std::size_t begin = i;
  const std::size_t n = digits(s, i, 4);
  // 02024 fails here for its extra leading zero, and 0000 on the next line.
  if (n == 0 || (n > 4 && s[begin] == '0')) return false;
  if (s.substr(begin, n).find_first_not_of('0') == std::string_view::npos) return false;
  value = n <= 6 ? number(s, begin, n) : 1;
  return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool is_date_time(std::string_view s) {
  std::size_t i = 0;
  int y = 0;
  if (!year(s, i, y)) return false;
  // -MM-DDThh:mm:ss
  if (s.size() < i + 15) return false;
  if (s[i] != '-' || !digit(s[i + 1]) || !digit(s[i + 2]) || s[i + 3] != '-' || !digit(s[i + 4]) ||
      !digit(s[i + 5]) || s[i + 6] != 'T' || !digit(s[i + 7]) || !digit(s[i + 8]) ||
      s[i + 9] != ':' || !digit(s[i + 10]) || !digit(s[i + 11]) || s[i + 12] != ':' ||
      !digit(s[i + 13]) || !digit(s[i + 14])) {
    return false;
  }
  const int month = number(s, i + 1, 2);
  const int day = number(s, i + 4, 2);
  const int hour = number(s, i + 7, 2);
  const int minute = number(s, i + 10, 2);
  const int second = number(s, i + 13, 2);
  // Past the fixed part, whose length was checked before its characters were indexed.
  i += 15;
  // Remembered for hour 24, which is accepted only as exact midnight: 24:00:00.0 passes,
  // 24:00:00.1 does not.
  bool fraction_zero = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t begin = i;
    if (digits(s, i, 1) == 0) return false;
    for (std::size_t k = begin; k < i; ++k) fraction_zero = fraction_zero && s[k] == '0';
  }
  if (!time_zone(s, i)) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays. February has 29 days there, and the next line
  // refuses the 29th outside leap years, as in 1900.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  if (month == 2 && day == 29 && !leap(y)) return false;
  if (hour == 24) return minute == 0 && second == 0 && fraction_zero;
  return hour <= 23 && minute <= 59 && second <= 59;
}

bool is_g_year(std::string_view s) {
  std::size_t i = 0;
  int y = 0;
  // time_zone accepts only at the end of the text, so 2024 and 2024Z pass while 2024-05 fails.
  return year(s, i, y) && time_zone(s, i);
}

// -?P(nY)?(nM)?(nD)?(T(nH)?(nM)?(n(.n)?S)?)? with at least one part, and a part after T.
bool is_duration(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i == s.size() || s[i++] != 'P') return false;
  std::string_view order = "YMD";  // the designators that may still come
  bool any = false;
  bool in_time = false;
  bool time_any = false;
  while (i < s.size()) {
    if (s[i] == 'T') {
      if (in_time) return false;
      in_time = true;
      // A fresh list after T lets M come again, now before S; until then it stands between Y and
      // D.
      order = "HMS";
      ++i;
      continue;
    }
    // Seconds may be written "1.", ".5" or "1.5" (libxml2 takes all three).
    const std::size_t whole = digits(s, i, 1);
    bool fraction = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      const std::size_t part = digits(s, i, 1);
      if (whole == 0 && part == 0) return false;
      fraction = true;
    } else if (whole == 0) {
      return false;
    }
    if (i == s.size()) return false;
    const std::size_t at = order.find(s[i]);
    if (at == std::string_view::npos || (fraction && s[i] != 'S')) return false;
    // Dropping the designator and those before it allows each one once and in order. After the D
    // of P1D the list is empty, so P1D1Y fails at its Y.
    order.remove_prefix(at + 1);
    ++i;
    any = true;
    time_any = time_any || in_time;
  }
  // P alone fails for want of a part, and P1DT because nothing follows the T; PT5M passes.
  return any && (!in_time || time_any);
}

bool is_ncname(std::string_view s) {
  // Colons are refused here, and the parser's element name check decides the rest.
  if (s.empty() || s.find(':') != std::string_view::npos) return false;
  return XmlValidator::check_element_name(s, 0).ok();
}

}  // namespace

bool valid_lexical(schema::Builtin builtin, std::string_view text) {
  using schema::Builtin;
  switch (builtin) {
    case Builtin::String:
    case Builtin::AnySimpleType: return true;
    case Builtin::Boolean: return text == "true" || text == "false" || text == "1" || text == "0";
    case Builtin::Integer: return is_integer(text);
    case Builtin::Decimal: return is_decimal(text);
    case Builtin::DateTime: return is_date_time(text);
    case Builtin::Duration: return is_duration(text);
    case Builtin::GYear: return is_g_year(text);
    case Builtin::Id:
    // Only the form is judged; whether an ID is unique or an IDREF has a target does not enter
    // into it.
    case Builtin::IdRef: return is_ncname(text);
  }
  return true;
}

std::string_view builtin_name(schema::Builtin builtin) {
  using schema::Builtin;
  switch (builtin) {
    case Builtin::String: return "xs:string";
    case Builtin::Boolean: return "xs:boolean";
    case Builtin::Integer: return "xs:integer";
    case Builtin::Decimal: return "xs:decimal";
    case Builtin::DateTime: return "xs:dateTime";
    case Builtin::Duration: return "xs:duration";
    case Builtin::GYear: return "xs:gYear";
    case Builtin::Id: return "xs:ID";
    case Builtin::IdRef: return "xs:IDREF";
    case Builtin::AnySimpleType: return "xs:anySimpleType";
  }
  return "";
}

}  // namespace cadenza::validate
