#pragma once
// The flattened message: references resolved into copies, enumerations as their names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/graph.h"
#include "util/datetime.h"
#include "util/duration.h"
#include "util/ordered_map.h"

namespace cadenza {

struct FlattenedParty {
  std::string name;  // first party name
  std::string id;    // first party id
  bool operator==(const FlattenedParty&) const = default;
};

// A display artist or a contributor.
struct FlattenedArtist {
  std::string name;  // the display artist's first name
  std::string role;  // its first role
  Roles roles;       // every role, in order
  bool operator==(const FlattenedArtist&) const = default;
};

struct FlattenedTrack {
  std::string track_id;  // the release's resource reference text
  std::string title;     // first title of the referenced recording
  std::string display_artist;  // the recording's display artist text
  std::optional<std::string> duration_text;  // "{minutes}:{seconds}"
  std::optional<std::string> isrc;
  std::optional<std::int32_t> disc_number;
  Duration duration;
  std::size_t position = 0;  // 1-based within the release
  std::string resource_reference;  // the same text as track_id
  std::optional<std::string> subtitle;  // the recording's
  std::vector<FlattenedArtist> contributors;  // the recording's
  bool operator==(const FlattenedTrack&) const = default;
};

struct FlattenedRelease {
  std::optional<std::size_t> disc_count;
  std::string release_id;
  Texts titles;
  std::string default_title;
  // ERN 4.x DisplayArtistName, else the first names of the display artists joined with ", "
  std::string display_artist;
  std::vector<FlattenedArtist> artists;
  std::string release_type;  // debug name
  std::vector<FlattenedTrack> tracks;  // the references to playable resources, in order
  std::optional<std::string> subtitle;
  std::optional<std::string> genre;
  std::optional<std::string> sub_genre;
  std::size_t track_count = 0;  // tracks.size()
  std::optional<DateTime> release_date;
  std::optional<DateTime> original_release_date;
  std::optional<std::string> label_name;
  std::vector<Identifier> identifiers;  // the release's own ReleaseId, in order
  // Its tracks' contributors, each name once with the roles of all its tracks.
  std::vector<FlattenedArtist> contributors;
  std::optional<RightsLine> p_line;
  std::optional<RightsLine> c_line;
  std::optional<std::string> parental_warning;
  std::vector<std::string> release_types;  // every ReleaseType as written
  bool operator==(const FlattenedRelease&) const = default;
};

struct FlattenedResource {
  // From the first file that is not a preview (else the first file).
  std::optional<std::uint64_t> file_size;
  std::optional<std::string> file_format;  // ContainerFormat, else the codec
  std::optional<std::uint32_t> bitrate;
  std::optional<std::uint32_t> sample_rate;
  std::string resource_id;
  std::string resource_type;  // debug name
  std::string title;
  std::optional<Duration> duration;
  std::optional<std::string> type_as_written;
  std::optional<std::string> subtitle;
  std::optional<RightsLine> p_line;
  std::optional<RightsLine> c_line;
  std::optional<std::string> parental_warning;
  std::vector<TechnicalFile> files;
  bool operator==(const FlattenedResource&) const = default;
};

struct FlattenedDeal {
  std::string deal_id;
  std::vector<std::string> release_references;
  std::vector<std::string> territories;
  std::vector<std::string> usage_rights;            // debug names of the use types
  std::vector<std::string> commercial_model_types;  // debug names
  std::vector<std::string> restrictions;            // always empty
  std::optional<DateTime> start_date;
  std::optional<DateTime> end_date;
  std::vector<std::string> excluded_territories;
  std::vector<std::string> commercial_models;  // as written
  std::vector<std::string> use_types;          // as written
  std::vector<ValidityPeriod> validity_periods;
  bool take_down = false;
  bool all_deals_cancelled = false;
  std::optional<bool> is_pre_order_deal;
  std::optional<bool> is_promotional;
  std::optional<DateTime> pre_order_release_date;
  std::optional<DateTime> pre_order_preview_date;
  std::optional<DateTime> release_display_start;
  std::optional<DateTime> track_listing_preview_start;
  std::optional<DateTime> cover_art_preview_start;
  std::optional<DateTime> clip_preview_start;
  std::vector<Price> prices;
  std::vector<std::string> distribution_channels;
  std::vector<std::string> excluded_distribution_channels;
  std::optional<DateTime> effective_date;
  bool operator==(const FlattenedDeal&) const = default;
};

struct FlattenedStats {
  std::size_t release_count = 0;
  std::size_t track_count = 0;  // distinct tracks over all releases (by resource reference)
  std::size_t deal_count = 0;
  Duration total_duration;      // sum of those tracks' durations, each once
  bool operator==(const FlattenedStats&) const = default;
};

struct FlattenedMessage {
  std::string message_id;
  std::string message_type;
  FlattenedParty sender;
  FlattenedParty recipient;
  std::vector<FlattenedRelease> releases;
  InsertionOrderedMap<FlattenedResource> resources;  // keyed by resource reference
  std::vector<FlattenedDeal> deals;
  std::string version;
  std::optional<std::string> profile;
  FlattenedStats stats;
  DateTime message_date;
  std::optional<std::string> message_thread_id;
  std::optional<std::string> message_control_type;
  std::optional<std::string> update_indicator;
  bool operator==(const FlattenedMessage&) const = default;
};

}  // namespace cadenza
