/*
 * Turns date texts into seconds and nanoseconds in UTC and writes them back, with a day count from
 * 1970-01-01 as the meeting point. A Cursor walks the text once, read_date and read_zone take
 * their parts from it, and only when the whole text has matched are the numbers range-checked and
 * passed to days_from_civil. Writing goes the other way through civil_from_days. No state outlives
 * a call, and bad input gives an empty optional rather than an exception.
 */
#include "util/datetime.h"

#include <chrono>

namespace cadenza {
namespace {

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, since it indexes the table unchecked; valid_date tests it first.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of days_from_civil.
Civil civil_from_days(std::int64_t days) {
  // Days now count from 0000-03-01. With years starting in March the leap day comes last, so it
  // shifts no month. Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives
  // 1970-01-01.
  days += 719'468;
  // Division truncates toward zero, so negative days are lowered first to get the floor: -1
  // belongs to era -1, and doe stays within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(days - era * 146'097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Reads the fixed layout left to right; every accessor fails on a mismatch.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }

  // On failure the position stays put, but value may already be overwritten. pos_ never passes the
  // end, so the subtraction cannot wrap.
  bool digits(std::size_t count, unsigned& value) {
    if (text_.size() - pos_ < count) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos_ += count;
    return true;
  }

  bool literal(std::string_view expected) {
    if (text_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }

  bool one_of(std::string_view chars) {
    if (at_end() || chars.find(text_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }

  // '.' and at least one digit; digits after the ninth are read and dropped.
  bool fraction(std::uint32_t& nanos) {
    // The fraction is optional: without a point this succeeds and leaves nanos as the caller set
    // it.
    if (!literal(".")) return true;
    std::size_t count = 0;
    nanos = 0;
    while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
      ++count;
      ++pos_;
    }
    if (count == 0) return false;
    // Scales short fractions to nanoseconds: ".5" reads as 5 and is multiplied by ten eight times,
    // giving 500,000,000.
    for (; count < 9; ++count) nanos *= 10;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// value in decimal, zero-filled to at least width digits (width <= 20).
void append_padded(std::string& out, std::uint64_t value, int width) {
  // Twenty digits hold the largest 64-bit value. They are filled from the end, as the lowest digit
  // comes first.
  char buffer[20];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - p < width) *--p = '0';
  out.append(p, end);
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Counts January and February as months 10 and 11 of the previous March-based year: 2024-02-29
  // is day 365 of year 2023, and the result is 19782.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

namespace {

enum class Zone : std::uint8_t { Required, Optional };

// "Z" or a +hh:mm / -hh:mm / U+2212 offset at the cursor, as seconds east of UTC; absent
// (offset 0) is allowed only under Zone::Optional, at the end of the text.
bool read_zone(Cursor& in, Zone zone, std::int64_t& offset) {
  offset = 0;
  if (in.at_end()) return zone == Zone::Optional;
  if (in.one_of("Zz")) return true;
  int sign = 0;
  if (in.literal("+")) {
    sign = 1;
  } else if (in.literal("-") || in.literal("\xE2\x88\x92")) {  // U+2212 MINUS SIGN
    sign = -1;
  } else {
    return false;
  }
  unsigned offset_hours = 0, offset_minutes = 0;
  if (!(in.digits(2, offset_hours) && in.literal(":") && in.digits(2, offset_minutes))) {
    return false;
  }
  if (offset_hours > 23 || offset_minutes > 59) return false;
  // The cast to a signed type must precede the multiplication; in unsigned arithmetic a negative
  // sign would wrap.
  offset = sign * static_cast<std::int64_t>(offset_hours * 3600 + offset_minutes * 60);
  return true;
}

bool read_date(Cursor& in, unsigned& year, unsigned& month, unsigned& day) {
  return in.digits(4, year) && in.literal("-") && in.digits(2, month) && in.literal("-") &&
         in.digits(2, day);
}

bool valid_date(unsigned year, unsigned month, unsigned day) {
  // The month test must come before days_in_month, which relies on it.
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

std::optional<DateTime> parse_date_time_with(std::string_view text, Zone zone) {
  Cursor in(text);
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
  if (!(read_date(in, year, month, day) && in.one_of("Tt ") && in.digits(2, hour) &&
        in.literal(":") && in.digits(2, minute) && in.literal(":") && in.digits(2, second) &&
        in.fraction(nanos))) {
    return std::nullopt;
  }
  std::int64_t offset = 0;  // seconds east of UTC
  if (!read_zone(in, zone, offset) || !in.at_end()) return std::nullopt;

  if (!valid_date(year, month, day)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // A leap second is kept as second 59 with a whole extra second of nanoseconds.
  if (second == 60) {
    second = 59;
    // 23:59:60.5 becomes second 59 with 1,500,000,000 ns, which still fits 32 bits. Offsets are
    // whole minutes, so the UTC second is 59 too and format_rfc3339 can write :60 again.
    nanos += kNanosPerSecond;
  }
  const std::int64_t local = days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 +
                             minute * 60 + second;
  // Local time east of UTC is ahead, so the offset is subtracted: 08:30+02:00 is 06:30 UTC.
  return DateTime{local - offset, nanos};
}

}  // namespace

std::optional<DateTime> parse_rfc3339(std::string_view text) {
  return parse_date_time_with(text, Zone::Required);
}

std::optional<DateTime> parse_date_time(std::string_view text) {
  return parse_date_time_with(text, Zone::Optional);
}

std::optional<DateTime> parse_date_or_date_time(std::string_view text) {
  Cursor in(text);
  unsigned year = 0, month = 0, day = 0;
  std::int64_t offset = 0;
  // A time after the date makes read_zone fail, and the text is then parsed again from its start.
  // A well-formed but impossible date such as 2023-02-30 ends here.
  if (read_date(in, year, month, day) && read_zone(in, Zone::Optional, offset) && in.at_end()) {
    if (!valid_date(year, month, day)) return std::nullopt;
    // With an offset the midnight is local: "2004-04-01+02:00" is 22:00 UTC on March 31.
    return DateTime{days_from_civil(year, month, day) * kSecondsPerDay - offset, 0};
  }
  return parse_date_time(text);
}

std::string format_rfc3339(const DateTime& t) {
  std::int64_t days = t.unix_seconds / kSecondsPerDay;
  std::int64_t of_day = t.unix_seconds % kSecondsPerDay;
  // Division truncates toward zero, so instants before 1970 borrow a day: -1 becomes day -1,
  // second 86399, or 1969-12-31T23:59:59.
  if (of_day < 0) {
    of_day += kSecondsPerDay;
    --days;
  }
  const Civil date = civil_from_days(days);
  auto second = static_cast<std::uint64_t>(of_day % 60);
  std::uint32_t nanos = t.nanoseconds;
  if (nanos >= kNanosPerSecond) {  // leap second: written as :60
    nanos -= kNanosPerSecond;
    ++second;
  }

  std::string out;
  out.reserve(36);
  if (date.year >= 0 && date.year <= 9999) {
    append_padded(out, static_cast<std::uint64_t>(date.year), 4);
  } else {
    // Even parsed texts can get here, as an offset may push year 0 to -1 or 9999 to 10000. The
    // signed form is not readable by the parsers above, which take exactly four digits.
    out += date.year < 0 ? '-' : '+';
    // Negating in unsigned arithmetic stays defined for every year.
    const std::uint64_t magnitude = date.year < 0 ? 0 - static_cast<std::uint64_t>(date.year)
                                                  : static_cast<std::uint64_t>(date.year);
    append_padded(out, magnitude, 4);
  }
  out += '-';
  append_padded(out, date.month, 2);
  out += '-';
  append_padded(out, date.day, 2);
  out += 'T';
  append_padded(out, static_cast<std::uint64_t>(of_day / 3600), 2);
  out += ':';
  append_padded(out, static_cast<std::uint64_t>(of_day / 60 % 60), 2);
  out += ':';
  append_padded(out, second, 2);
  if (nanos != 0) {
    out += '.';
    // Picks the shortest of the three widths that loses nothing: 500,000,000 gives ".500", 12,000
    // gives ".000012" and 1,500 gives ".000001500".
    if (nanos % 1'000'000 == 0) {
      append_padded(out, nanos / 1'000'000, 3);
    } else if (nanos % 1'000 == 0) {
      append_padded(out, nanos / 1'000, 6);
    } else {
      append_padded(out, nanos, 9);
    }
  }
  out += "+00:00";
  return out;
}

DateTime now_utc() {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
  // floor, unlike duration_cast, rounds down before the epoch as well, so the remainder is never
  // negative and fits the unsigned field.
  const auto seconds = floor<std::chrono::seconds>(since_epoch);
  return DateTime{seconds.count(), static_cast<std::uint32_t>((since_epoch - seconds).count())};
}

}  // namespace cadenza
