#pragma once
// Forms and check characters of the identifiers ERN messages carry, and territory codes.
// Each check returns an empty text when the value is sound, else what is wrong with it.

#include <string>
#include <string_view>

namespace cadenza::validate {

// ISRC: two letters (country), three letters or digits (registrant), seven digits
// (year and designation); no hyphens. ISRCs have no check character.
std::string check_isrc(std::string_view value);
// ICPN: a GS1 number (EAN-13, UPC-A of 12 digits, EAN-8, or GTIN-14 as some senders pad it)
// with its check digit.
std::string check_icpn(std::string_view value);
// GRid: 18 letters and digits (hyphens between the parts allowed), the last an
// ISO 7064 Mod 37,36 check character.
std::string check_grid(std::string_view value);
// ISNI: 15 digits and an ISO 7064 Mod 11-2 check character (a digit or X).
std::string check_isni(std::string_view value);
// ISWC: T, nine digits and a check digit, with or without the usual '-' and '.'.
std::string check_iswc(std::string_view value);

// Whether code is an ISO 3166-1 alpha-2 code in current use, or "Worldwide".
bool is_iso_territory(std::string_view code);

}  // namespace cadenza::validate
