/*
 * Checks identifiers in two steps, first the form and then, where the scheme has one, the check
 * character computed from the characters before it. The form test comes first because the
 * arithmetic and the fixed indexes rely on the length and character set it establishes. Messages
 * quote the value as it was given, hyphens included. Territory codes are looked up in a bit table
 * built at compile time.
 */
#include "validate/identifiers.h"

#include <array>
#include <cstdint>

namespace cadenza::validate {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_alnum_upper(char c) { return is_digit(c) || is_upper(c); }

std::string quoted(std::string_view value) { return std::string("'") + std::string(value) + "'"; }

}  // namespace

std::string check_isrc(std::string_view v) {
  // The length is tested first and ok guards each loop, so a short value is refused before an
  // index could run past its end.
  bool ok = v.size() == 12 && is_upper(v[0]) && is_upper(v[1]);
  for (std::size_t i = 2; ok && i < 5; ++i) ok = is_alnum_upper(v[i]);
  for (std::size_t i = 5; ok && i < 12; ++i) ok = is_digit(v[i]);
  if (ok) return {};
  return std::string("ISRC ") + quoted(v) +
         " is not of the form CCXXXYYNNNNN (two letters, three letters or digits, seven digits)";
}

std::string check_icpn(std::string_view v) {
  bool digits = v.size() == 8 || (v.size() >= 12 && v.size() <= 14);
  for (char c : v) digits = digits && is_digit(c);
  if (!digits) {
    return std::string("ICPN ") + quoted(v) + " is not a GTIN of 8, 12, 13 or 14 digits (EAN or UPC)";
  }
  // GS1: from the right, the digits before the check digit weigh 3, 1, 3, ...
  int sum = 0;
  int weight = 3;
  // Starts at the digit left of the check digit. For 12345670 the sum from the right is
  // 21+6+15+4+9+2+3 = 60, and the outer % 10 below turns 10 - 0 into the check digit 0.
  for (std::size_t i = v.size() - 1; i-- > 0;) {
    sum += (v[i] - '0') * weight;
    weight = 4 - weight;
  }
  const int check = (10 - sum % 10) % 10;
  if (check == v.back() - '0') return {};
  return std::string("ICPN ") + quoted(v) + " has check digit " + v.back() + ", expected " +
         static_cast<char>('0' + check);
}

std::string check_grid(std::string_view v) {
  std::string chars;
  for (char c : v) {
    if (c == '-') continue;
    chars.push_back(c);
  }
  bool ok = chars.size() == 18;
  for (char c : chars) ok = ok && is_alnum_upper(c);
  if (!ok) return std::string("GRid ") + quoted(v) + " is not 18 upper-case letters and digits";
  // ISO 7064 Mod 37,36 (hybrid): digits are 0-9, letters 10-35.
  constexpr int m = 36;
  // s is kept in 1..36, so 2s is not a multiple of 37 and p stays in 1..36 too. A first character
  // A (10) gives s = 46 % 36 = 10 and p = 20; a final p of 20 would give check 17, the letter H.
  int p = m;
  auto value_of = [](char c) { return is_digit(c) ? c - '0' : c - 'A' + 10; };
  for (std::size_t i = 0; i < 17; ++i) {
    int s = (p + value_of(chars[i])) % m;
    if (s == 0) s = m;
    p = (s * 2) % (m + 1);
  }
  const int check = (m + 1 - p) % m;
  const char expected = check < 10 ? static_cast<char>('0' + check) : static_cast<char>('A' + check - 10);
  if (chars[17] == expected) return {};
  return std::string("GRid ") + quoted(v) + " has check character " + chars[17] + ", expected " + expected;
}

std::string check_isni(std::string_view v) {
  bool ok = v.size() == 16;
  for (std::size_t i = 0; ok && i < 15; ++i) ok = is_digit(v[i]);
  ok = ok && (is_digit(v[15]) || v[15] == 'X');
  if (!ok) return std::string("ISNI ") + quoted(v) + " is not 15 digits and a check character (a digit or X)";
  // ISO 7064 Mod 11-2.
  int total = 0;
  for (std::size_t i = 0; i < 15; ++i) total = (total + (v[i] - '0')) * 2 % 11;
  // total is 0..10 here, so check is 0..10 as well: a total of 1 gives 0, and a total of 2 gives
  // 10, written X. Fifteen zeros leave total 0 and need the check character 1.
  const int check = (12 - total % 11) % 11;
  const char expected = check == 10 ? 'X' : static_cast<char>('0' + check);
  if (v[15] == expected) return {};
  return std::string("ISNI ") + quoted(v) + " has check character " + v[15] + ", expected " + expected;
}

std::string check_iswc(std::string_view v) {
  std::string digits;
  bool ok = !v.empty() && v[0] == 'T';
  for (std::size_t i = 1; ok && i < v.size(); ++i) {
    if (is_digit(v[i])) {
      digits.push_back(v[i]);
    } else {
      ok = v[i] == '-' || v[i] == '.';
    }
  }
  ok = ok && digits.size() == 10;
  if (!ok) return std::string("ISWC ") + quoted(v) + " is not T followed by ten digits";
  // The sum starts at 1 and the nine digits weigh 1 to 9 from the left. For T-123.456.789-4 it is
  // 1 + 285 = 286, so the check digit is 4.
  int sum = 1;
  for (std::size_t i = 0; i < 9; ++i) sum += (digits[i] - '0') * static_cast<int>(i + 1);
  const int check = (10 - sum % 10) % 10;
  if (digits[9] - '0' == check) return {};
  return std::string("ISWC ") + quoted(v) + " has check digit " + digits[9] + ", expected " +
         static_cast<char>('0' + check);
}

namespace {

// ISO 3166-1 alpha-2 codes in current use, and XK (Kosovo), which DDEX's lists carry.
constexpr std::string_view kIsoCodes =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ "
    "BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM "
    "DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS "
    "GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN "
    "KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ "
    "MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM "
    "PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV "
    "SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI "
    "VN VU WF WS XK YE YT ZA ZM ZW";

constexpr std::array<std::uint32_t, 26> iso_table() {
  std::array<std::uint32_t, 26> rows{};
  // Each code takes three characters with its space, so every literal but the last must end in
  // one. The first letter picks the row and the second the bit: DE sets bit 4 of row 3.
  for (std::size_t i = 0; i + 1 < kIsoCodes.size(); i += 3) {
    rows[kIsoCodes[i] - 'A'] |= std::uint32_t{1} << (kIsoCodes[i + 1] - 'A');
  }
  return rows;
}

// Being constexpr, a list out of step fails to compile, because a space would become an index or
// shift out of range.
constexpr std::array<std::uint32_t, 26> kIsoTable = iso_table();

}  // namespace

bool is_iso_territory(std::string_view code) {
  if (code == "Worldwide") return true;
  // The Spanish subdivisions DDEX lists beside the countries (Ceuta, Canarias, Melilla).
  if (code == "ES-CE" || code == "ES-CN" || code == "ES-ML") return true;
  // Both letters must be known to be upper case before they index the table and set the shift.
  return code.size() == 2 && is_upper(code[0]) && is_upper(code[1]) &&
         (kIsoTable[code[0] - 'A'] >> (code[1] - 'A') & 1) != 0;
}

}  // namespace cadenza::validate
