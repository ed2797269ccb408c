#pragma once
// ERN versions this parser reads.

#include <cstdint>
#include <string_view>

namespace cadenza {

enum class ErnVersion : std::uint8_t { V3_8_2, V4_2, V4_3 };

// "V3_8_2", "V4_2", "V4_3": shown to JavaScript and built into default identifiers.
constexpr std::string_view version_name(ErnVersion v) {
  switch (v) {
    case ErnVersion::V3_8_2: return "V3_8_2";
    case ErnVersion::V4_2: return "V4_2";
    case ErnVersion::V4_3: return "V4_3";
  }
  return "";
}

}  // namespace cadenza
