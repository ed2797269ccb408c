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

struct FlattenedArtist {
  std::string name;  // the display artist's first name
  std::string role;  // its first role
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
  bool operator==(const FlattenedRelease&) const = default;
};

struct FlattenedResource {
  std::optional<std::uint64_t> file_size;  // technical details are not read: always absent
  std::optional<std::string> file_format;
  std::optional<std::uint32_t> bitrate;
  std::optional<std::uint32_t> sample_rate;
  std::string resource_id;
  std::string resource_type;  // debug name
  std::string title;
  std::optional<Duration> duration;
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
  bool operator==(const FlattenedDeal&) const = default;
};

struct FlattenedStats {
  std::size_t release_count = 0;
  std::size_t track_count = 0;  // tracks over all releases
  std::size_t deal_count = 0;
  Duration total_duration;      // sum of those tracks' durations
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
  bool operator==(const FlattenedMessage&) const = default;
};

}  // namespace cadenza
