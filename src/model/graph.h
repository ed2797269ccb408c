#pragma once
// The graph model: one ERN message as read, before flattening. Records refer to each other by
// reference strings only; every record owns its data, so a copy shares nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/version.h"
#include "util/box.h"
#include "util/datetime.h"
#include "util/duration.h"
#include "util/small_list.h"

namespace cadenza {

// Codes are stable; 2 and 4 are reserved and never assigned.
enum class IdentifierType : std::uint8_t {
  PartyId = 0,
  Isrc = 1,
  Icpn = 3,
  Grid = 5,
  Grin = 6,
  ProprietaryId = 7,
  CatalogNumber = 8
};
std::string_view debug_name(IdentifierType v);  // "ISRC", "ICPN", "GRid", "ProprietaryId", ...

struct Identifier {
  std::string value;  // trimmed, never empty
  IdentifierType id_type = IdentifierType::PartyId;
  std::string id_namespace;  // the Namespace attribute of a ProprietaryId or CatalogNumber
  bool operator==(const Identifier&) const = default;
};

struct LocalizedText {
  std::string text;  // trimmed, never empty
  bool operator==(const LocalizedText&) const = default;
};

// An enumeration with named values and Other carrying the text as written.
template <class Name>
struct OpenEnum {
  Name name{};
  std::string other;  // the text, when name == Name::Other
  bool operator==(const OpenEnum&) const = default;
};

enum class ReleaseTypeName : std::uint8_t { Album, Single, EP, Compilation, Other };
enum class CommercialModelTypeName : std::uint8_t {
  PayAsYouGoModel,
  SubscriptionModel,
  AdSupportedModel,
  Other
};
enum class UseTypeName : std::uint8_t { Stream, Download, OnDemandStream, NonInteractiveStream, Other };

using ReleaseType = OpenEnum<ReleaseTypeName>;
using CommercialModelType = OpenEnum<CommercialModelTypeName>;
using UseType = OpenEnum<UseTypeName>;

// The first five are the kinds named by every ERN version; MIDI (3.8.x), Software and
// UserDefinedResource (3.8.x) are read too, so that a release's reference to one resolves.
enum class ResourceType : std::uint8_t {
  SoundRecording,
  Video,
  Image,
  Text,
  SheetMusic,
  MIDI,
  Software,
  UserDefinedResource
};
// Resources a release plays: its tracks. Images, texts, sheet music and software are not.
constexpr bool is_playable(ResourceType t) {
  return t == ResourceType::SoundRecording || t == ResourceType::Video || t == ResourceType::MIDI;
}
enum class MessageType : std::uint8_t { NewReleaseMessage, UpdateReleaseMessage, TakedownMessage };
enum class MessageProfile : std::uint8_t { AudioAlbum, AudioSingle, Video, Mixed };

// Exact, case-sensitive mapping of a trimmed, non-empty text.
ReleaseType to_release_type(std::string_view text);
CommercialModelType to_commercial_model_type(std::string_view text);
UseType to_use_type(std::string_view text);

// Debug names: the value's name, or Other("text") with the text's debug rendering.
std::string debug_name(const ReleaseType& v);
std::string debug_name(const CommercialModelType& v);
std::string debug_name(const UseType& v);
std::string_view debug_name(ResourceType v);
std::string_view debug_name(MessageType v);
std::string_view debug_name(MessageProfile v);

struct PartyDescriptor {
  std::vector<Identifier> party_ids;  // id_type PartyId, document order
  std::vector<LocalizedText> party_names;
  bool operator==(const PartyDescriptor&) const = default;
};

struct MessageHeader {
  std::string message_id;
  PartyDescriptor message_sender;
  PartyDescriptor message_recipient;
  std::optional<std::string> message_thread_id;
  DateTime message_created_date_time;
  MessageType message_type = MessageType::NewReleaseMessage;
  std::optional<std::string> message_control_type;  // LiveMessage, TestMessage
  std::optional<std::string> update_indicator;      // 3.8.x, a child of the root
  bool operator==(const MessageHeader&) const = default;
};

struct ReleaseResourceReference {
  std::string resource_reference;  // trimmed, never empty
  // The SequenceNumber (else the position) of the ReleaseComponent resource group that lists it.
  std::optional<std::int32_t> disc_number;
  bool operator==(const ReleaseResourceReference&) const = default;
};

// Lists that mostly hold one element keep it inline (ERN records repeat them by the thousand).
using Texts = SmallList<LocalizedText, 1>;
using Identifiers = SmallList<Identifier, 2>;  // a 4.x recording gives its ISRC twice
using Roles = SmallList<std::string, 1>;

struct DisplayArtist {
  Roles roles;  // ArtistRole / DisplayArtistRole; "MainArtist" if none given
  Texts names;  // default language first
  // ERN 4.x ArtistPartyReference: names come from the PartyList when the message is assembled.
  std::optional<std::string> party_reference;
  bool operator==(const DisplayArtist&) const = default;
};

using DisplayArtists = SmallList<DisplayArtist, 1>;

// A contributor to a resource: 3.8.x ResourceContributor / IndirectResourceContributor with an
// inline name, 4.x Contributor with a party reference resolved like a display artist's.
struct Contributor {
  Roles roles;  // as written (a UserDefined role as its UserDefinedValue)
  Texts names;
  std::optional<std::string> party_reference;
  bool operator==(const Contributor&) const = default;
};
using Contributors = SmallList<Contributor, 1>;

// A PLine or CLine.
struct RightsLine {
  std::optional<std::string> year;
  std::string text;  // PLineText / CLineText, never empty
  bool operator==(const RightsLine&) const = default;
};

// One TechnicalDetails (3.8.x Technical*Details) block of a resource and its file.
struct TechnicalFile {
  std::optional<std::string> technical_reference;  // TechnicalResourceDetailsReference
  std::optional<std::string> delivery_type;        // 4.3 DeliveryFile/Type
  std::optional<std::string> codec;                // AudioCodecType, VideoCodecType, ...
  std::optional<std::string> container_format;     // 3.8.x ContainerFormat
  std::optional<std::uint32_t> bitrate;            // kbps
  std::optional<std::uint32_t> sample_rate;        // Hz
  std::optional<std::uint32_t> bits_per_sample;
  std::optional<std::uint32_t> channels;
  std::optional<bool> is_preview;                  // IsPreview, 4.3 IsClip
  std::optional<std::string> uri;                  // URI, URL, else FilePath + FileName
  std::optional<std::string> hash_sum;
  std::optional<std::string> hash_algorithm;
  std::optional<std::uint64_t> file_size;
  bool operator==(const TechnicalFile&) const = default;
};

struct Genre {
  std::string text;
  std::optional<std::string> sub_genre;
  bool operator==(const Genre&) const = default;
};

// What a release states beyond its title, artists, tracks, label, genre and dates.
struct ReleaseFacts {
  // Every ReleaseType as written, a UserDefined one as its UserDefinedValue.
  std::vector<std::string> release_types_as_written;
  std::optional<RightsLine> p_line;
  std::optional<RightsLine> c_line;
  std::optional<std::string> parental_warning;  // ParentalWarningType
  std::optional<std::string> visibility_reference;  // ERN 4.x ReleaseVisibilityReference
  bool operator==(const ReleaseFacts&) const = default;
};

struct Release {
  std::string release_reference;
  Identifiers release_ids;  // Grid, Grin, Icpn, Isrc (the record's own ReleaseId)
  Texts titles;             // never empty after building
  std::optional<Texts> subtitles;
  std::optional<ReleaseType> release_type;
  std::vector<Genre> genres;
  // Every resource the release lists, tracks or not (the flattener keeps the playable ones).
  std::vector<ReleaseResourceReference> resource_references;
  DisplayArtists display_artists;
  // ERN 4.x DisplayArtistName; when absent the artists' names are joined instead.
  std::optional<std::string> display_artist_name;
  std::optional<DateTime> release_date;
  std::optional<DateTime> original_release_date;
  std::optional<std::string> label_name;
  // ERN 4.x ReleaseLabelReference, resolved into label_name when the message is assembled.
  std::optional<std::string> label_reference;
  Box<ReleaseFacts> facts;  // absent when the release states none of them
  bool track_release = false;  // an ERN 4.x TrackRelease
  bool title_defaulted = false;  // titles hold only the "Release V4_3" default
  bool operator==(const Release&) const = default;
};

// What a resource states beyond its reference, ids, title, duration and artists.
struct ResourceFacts {
  std::optional<std::string> subtitle;
  std::optional<std::string> type_as_written;  // Type, SoundRecordingType, ImageType, ...
  Contributors contributors;
  std::optional<RightsLine> p_line;
  std::optional<RightsLine> c_line;
  std::optional<std::string> parental_warning;
  std::vector<TechnicalFile> files;
  bool operator==(const ResourceFacts&) const = default;
};

struct Resource {
  std::string resource_reference;
  Identifiers resource_ids;  // Isrc
  Texts titles;              // never empty after building
  std::optional<Duration> duration;  // the resource's own Duration, never a preview's
  ResourceType resource_type = ResourceType::SoundRecording;
  DisplayArtists display_artists;
  std::optional<std::string> display_artist_name;  // as Release::display_artist_name
  Box<ResourceFacts> facts;  // absent when the resource states none of them
  bool operator==(const Resource&) const = default;
};

// One PartyList/Party (ERN 4.x): what artist and label references resolve to.
struct Party {
  std::string party_reference;
  std::optional<std::string> name;  // its PartyName/FullName, default language first
  bool operator==(const Party&) const = default;
};

struct ValidityPeriod {
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  bool operator==(const ValidityPeriod&) const = default;
};

// ERN 4.x DealList/ReleaseVisibility or TrackReleaseVisibility: when a release may be shown.
struct Visibility {
  std::string reference;  // VisibilityReference
  std::optional<DateTime> release_display_start;
  std::optional<DateTime> cover_art_preview_start;
  std::optional<DateTime> track_listing_preview_start;  // (Full)TrackListingPreviewStartDateTime
  std::optional<DateTime> clip_preview_start;
  bool operator==(const Visibility&) const = default;
};

// One PriceInformation of a deal, values as written.
struct Price {
  std::optional<std::string> price_type;  // 4.x @PriceType (UserDefinedValue), 3.8.x PriceType
  std::optional<std::string> price_code;  // 4.x PriceCode
  std::optional<std::string> wholesale_price;  // WholesalePricePerUnit, a decimal
  std::optional<std::string> wholesale_currency;  // its @CurrencyCode
  std::optional<std::string> suggested_retail_price;
  std::optional<std::string> suggested_retail_currency;
  bool operator==(const Price&) const = default;
};

struct DealTerms {
  std::vector<std::string> territory_codes;
  std::vector<std::string> excluded_territory_codes;
  std::vector<CommercialModelType> commercial_model_types;
  std::vector<UseType> use_types;
  // The same values as written: an allowed value, or the UserDefinedValue of UserDefined.
  std::vector<std::string> commercial_models_as_written;
  std::vector<std::string> use_types_as_written;
  std::optional<ValidityPeriod> validity_period;  // the last, with the dates found so far
  std::vector<ValidityPeriod> validity_periods;   // every one, as written
  std::optional<DateTime> start_date;
  bool take_down = false;            // 3.8.x TakeDown true
  bool all_deals_cancelled = false;  // 3.8.x AllDealsCancelled true
  std::optional<bool> is_pre_order_deal;
  std::optional<bool> is_promotional;
  std::optional<DateTime> pre_order_release_date;
  std::optional<DateTime> pre_order_preview_date;
  std::optional<DateTime> release_display_start;
  std::optional<DateTime> track_listing_preview_start;
  std::optional<DateTime> cover_art_preview_start;
  std::optional<DateTime> clip_preview_start;
  std::vector<Price> prices;
  // DistributionChannel / ExcludedDistributionChannel: each DSP's name, else its PartyId.
  std::vector<std::string> distribution_channels;
  std::vector<std::string> excluded_distribution_channels;
  bool operator==(const DealTerms&) const = default;
};

// One Deal element; its ReleaseDeal's DealReleaseReferences are copied into each.
struct Deal {
  std::optional<std::string> deal_reference;
  std::vector<std::string> release_references;
  DealTerms terms;
  std::optional<DateTime> effective_date;  // 3.8.x ReleaseDeal/EffectiveDate
  bool operator==(const Deal&) const = default;
};

struct ErnMessage {
  MessageHeader message_header;
  std::vector<Party> parties;       // document order
  std::vector<Resource> resources;  // document order
  std::vector<Release> releases;
  std::vector<Deal> deals;
  std::vector<Visibility> visibilities;  // ERN 4.x, document order
  ErnVersion version = ErnVersion::V4_3;
  std::optional<MessageProfile> profile;  // never filled by the builders
  std::optional<std::string> release_profile;  // the root's ReleaseProfileVersionId
  bool operator==(const ErnMessage&) const = default;
};

// Records with the builders' defaults: "MSG_"/"R_"/"RES_" + version name, created time now.
MessageHeader default_header(ErnVersion v);
// A record's defaults, set on a default-constructed one in place (titles are filled at finish,
// see the readers).
void set_release_defaults(Release& release, ErnVersion v);
void set_resource_defaults(Resource& resource, ErnVersion v,
                           ResourceType type = ResourceType::SoundRecording);
std::string default_release_title(ErnVersion v);   // "Release V4_3"
// "Sound Recording V4_3", "Video V4_3", "Image V4_3", "Text V4_3", "Sheet Music V4_3", ...
std::string default_resource_title(ErnVersion v,
                                   ResourceType type = ResourceType::SoundRecording);

}  // namespace cadenza
