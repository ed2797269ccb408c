/*
 * Translates between text and the model's enumerations, and makes default values that depend on
 * the version. Text found in a name table becomes the enumerator at that index; other text becomes
 * Other and is kept, so the debug name can still show it. Closed enumerations use switches
 * instead. Default ids and titles are a fixed prefix plus the version's name, so they are not
 * unique.
 */
#include "model/graph.h"

#include <array>
#include <cstddef>
#include <string>

#include "util/debug_string.h"

namespace cadenza {

namespace {

// Named values in code order; Other is the last enumerator of each open enumeration.
constexpr std::array<std::string_view, 4> kReleaseTypeNames = {"Album", "Single", "EP",
                                                               "Compilation"};
constexpr std::array<std::string_view, 3> kCommercialModelTypeNames = {
    "PayAsYouGoModel", "SubscriptionModel", "AdSupportedModel"};
constexpr std::array<std::string_view, 4> kUseTypeNames = {"Stream", "Download", "OnDemandStream",
                                                           "NonInteractiveStream"};
// Other must equal the number of names, because the functions below treat an index under that
// number as a named value. Only the count is checked: names in the wrong order would compile and
// map to the wrong enumerator.
static_assert(static_cast<std::size_t>(ReleaseTypeName::Other) == kReleaseTypeNames.size());
static_assert(static_cast<std::size_t>(CommercialModelTypeName::Other) ==
              kCommercialModelTypeNames.size());
static_assert(static_cast<std::size_t>(UseTypeName::Other) == kUseTypeNames.size());

// Tries the names in turn for an exact, case-sensitive match. "Single" is at index 1 and gives
// that enumerator with an empty text; "single" gives Other with the text "single".
template <class Name, std::size_t N>
OpenEnum<Name> to_open_enum(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return OpenEnum<Name>{static_cast<Name>(i), {}};
  }
  return OpenEnum<Name>{Name::Other, std::string(text)};
}

// Reverses to_open_enum. Other has index N, so it falls through to the quoted text: "Bundle" gives
// Other("Bundle"), 6 + 9 = 15 characters. Escapes only make the string grow past the reserved
// size.
template <class Name, std::size_t N>
std::string open_enum_name(const std::array<std::string_view, N>& names,
                           const OpenEnum<Name>& v) {
  const auto index = static_cast<std::size_t>(v.name);
  if (index < N) return std::string(names[index]);
  std::string out;
  out.reserve(v.other.size() + 9);  // Other("") and the text, without escapes
  out += "Other(";
  append_debug_string(out, v.other);
  out += ')';
  return out;
}

std::string prefixed(std::string_view prefix, ErnVersion v) {
  std::string out(prefix);
  out += version_name(v);
  return out;
}

}  // namespace

ReleaseType to_release_type(std::string_view text) {
  return to_open_enum<ReleaseTypeName>(kReleaseTypeNames, text);
}

CommercialModelType to_commercial_model_type(std::string_view text) {
  return to_open_enum<CommercialModelTypeName>(kCommercialModelTypeNames, text);
}

UseType to_use_type(std::string_view text) {
  return to_open_enum<UseTypeName>(kUseTypeNames, text);
}

std::string debug_name(const ReleaseType& v) { return open_enum_name(kReleaseTypeNames, v); }

std::string debug_name(const CommercialModelType& v) {
  return open_enum_name(kCommercialModelTypeNames, v);
}

std::string debug_name(const UseType& v) { return open_enum_name(kUseTypeNames, v); }

// There is no default label, so a compiler can warn when a new enumerator lacks a case. The last
// return serves only values outside the enumeration.
std::string_view debug_name(ResourceType v) {
  switch (v) {
    case ResourceType::SoundRecording: return "SoundRecording";
    case ResourceType::Video: return "Video";
    case ResourceType::Image: return "Image";
    case ResourceType::Text: return "Text";
    case ResourceType::SheetMusic: return "SheetMusic";
    case ResourceType::MIDI: return "MIDI";
    case ResourceType::Software: return "Software";
    case ResourceType::UserDefinedResource: return "UserDefinedResource";
  }
  return "";
}

// Some names are spelt differently from their enumerators: Isrc gives "ISRC" and Grid gives
// "GRid".
std::string_view debug_name(IdentifierType v) {
  switch (v) {
    case IdentifierType::PartyId: return "PartyId";
    case IdentifierType::Isrc: return "ISRC";
    case IdentifierType::Icpn: return "ICPN";
    case IdentifierType::Grid: return "GRid";
    case IdentifierType::Grin: return "GRIN";
    case IdentifierType::ProprietaryId: return "ProprietaryId";
    case IdentifierType::CatalogNumber: return "CatalogNumber";
  }
  return "";
}

std::string_view debug_name(MessageType v) {
  switch (v) {
    case MessageType::NewReleaseMessage: return "NewReleaseMessage";
    case MessageType::UpdateReleaseMessage: return "UpdateReleaseMessage";
    case MessageType::TakedownMessage: return "TakedownMessage";
  }
  return "";
}

std::string_view debug_name(MessageProfile v) {
  switch (v) {
    case MessageProfile::AudioAlbum: return "AudioAlbum";
    case MessageProfile::AudioSingle: return "AudioSingle";
    case MessageProfile::Video: return "Video";
    case MessageProfile::Mixed: return "Mixed";
  }
  return "";
}

// Sets three fields and leaves the others as MessageHeader makes them. Two headers of one version
// share the same id, while the time is read anew at each call.
MessageHeader default_header(ErnVersion v) {
  MessageHeader header;
  header.message_id = prefixed("MSG_", v);
  header.message_created_date_time = now_utc();
  header.message_type = MessageType::NewReleaseMessage;
  return header;
}

// Overwrites the reference, so it belongs before a real one is stored. Two releases of one version
// get the same value.
void set_release_defaults(Release& release, ErnVersion v) {
  release.release_reference = prefixed("R_", v);
}

void set_resource_defaults(Resource& resource, ErnVersion v, ResourceType type) {
  resource.resource_reference = prefixed("RES_", v);
  resource.resource_type = type;
}


std::string default_release_title(ErnVersion v) { return prefixed("Release ", v); }

// The words are separated here, unlike in debug_name: "Sound Recording " against "SoundRecording".
// The space that ends each prefix parts it from the version name.
std::string default_resource_title(ErnVersion v, ResourceType type) {
  switch (type) {
    case ResourceType::SoundRecording: return prefixed("Sound Recording ", v);
    case ResourceType::Video: return prefixed("Video ", v);
    case ResourceType::Image: return prefixed("Image ", v);
    case ResourceType::Text: return prefixed("Text ", v);
    case ResourceType::SheetMusic: return prefixed("Sheet Music ", v);
    case ResourceType::MIDI: return prefixed("MIDI ", v);
    case ResourceType::Software: return prefixed("Software ", v);
    case ResourceType::UserDefinedResource: return prefixed("User Defined Resource ", v);
  }
  return prefixed("Resource ", v);
}

}  // namespace cadenza
