#pragma once
// JsMessage: the parse result as JavaScript receives it. Field order is the key order of the
// JavaScript objects; an absent optional gives no key at all.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tree/tree.h"
#include "validate/finding.h"

namespace cadenza::node {

// A display artist or contributor: its name and every role.
struct JsPerson {
  std::string name;
  std::vector<std::string> roles;
};

struct JsIdentifier {
  std::string type;  // ICPN, GRid, GRIN, ISRC, CatalogNumber, ProprietaryId
  std::string value;
  std::optional<std::string> id_namespace;
};

// A PLine or CLine.
struct JsRightsLine {
  std::optional<std::string> year;
  std::string text;
};

struct JsTrack {
  std::string track_id;
  std::string title;
  std::string artist;
  std::optional<std::string> duration;
  std::optional<std::uint32_t> position;
  std::optional<std::uint32_t> disc_number;
  std::optional<std::string> isrc;
  std::optional<std::string> resource_reference;
  std::optional<std::string> subtitle;
  std::vector<JsPerson> contributors;
};

struct JsRelease {
  std::string release_id;
  std::string title;
  std::string default_title;
  std::optional<std::string> subtitle;
  std::string display_artist;
  std::string release_type;
  std::optional<std::string> genre;
  std::optional<std::string> sub_genre;
  std::uint32_t track_count = 0;
  std::optional<std::uint32_t> disc_count;
  std::optional<std::string> release_date;
  std::optional<std::string> original_release_date;
  std::optional<std::string> label_name;
  std::vector<JsTrack> tracks;
  std::vector<JsIdentifier> identifiers;
  std::vector<JsPerson> artists;
  std::vector<JsPerson> contributors;
  std::optional<JsRightsLine> p_line;
  std::optional<JsRightsLine> c_line;
  std::optional<std::string> parental_warning;
  std::vector<std::string> release_types;
};

// A file of a resource: its technical details (snake_case keys, missing where absent).
struct JsFile {
  std::optional<std::string> technical_reference;
  std::optional<std::string> type;
  std::optional<std::string> codec;
  std::optional<std::string> container_format;
  std::optional<std::uint32_t> bitrate;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> bits_per_sample;
  std::optional<std::uint32_t> channels;
  std::optional<bool> is_preview;
  std::optional<std::string> uri;
  std::optional<std::string> hash_sum;
  std::optional<std::string> hash_algorithm;
  std::optional<std::string> file_size;
};

// A resource's object: its nine keys in ascending byte order, every one present, null where the
// value is absent.
struct JsResource {
  std::optional<std::uint32_t> bitrate;
  std::optional<double> duration_seconds;
  std::optional<std::string> duration_string;
  std::optional<std::string> file_format;
  std::optional<std::string> file_size;
  std::string resource_id;
  std::string resource_type;
  std::optional<std::uint32_t> sample_rate;
  std::string title;
  // After the nine: as written, null where absent.
  std::optional<std::string> type;
  std::optional<std::string> subtitle;
  std::optional<std::string> parental_warning;
  std::optional<JsRightsLine> p_line;
  std::optional<JsRightsLine> c_line;
  std::vector<JsFile> files;
};

struct JsPeriod {
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
};

struct JsPrice {
  std::optional<std::string> price_type;
  std::optional<std::string> price_code;
  std::optional<std::string> wholesale_price;
  std::optional<std::string> wholesale_currency;
  std::optional<std::string> suggested_retail_price;
  std::optional<std::string> suggested_retail_currency;
};

struct JsDeal {
  std::string deal_id;
  std::vector<std::string> releases;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::vector<std::string> territories;
  std::vector<std::string> usage_rights;
  std::vector<std::string> restrictions;
  std::string commercial_model;
  std::vector<std::string> excluded_territories;
  std::vector<std::string> commercial_models;
  std::vector<std::string> use_types;
  std::vector<JsPeriod> validity_periods;
  bool take_down = false;
  bool all_deals_cancelled = false;
  std::optional<bool> is_pre_order_deal;
  std::optional<bool> is_promotional;
  std::optional<std::string> pre_order_release_date;
  std::optional<std::string> pre_order_preview_date;
  std::optional<std::string> release_display_start_date;
  std::optional<std::string> track_listing_preview_start_date;
  std::optional<std::string> cover_art_preview_start_date;
  std::optional<std::string> clip_preview_start_date;
  std::vector<JsPrice> prices;
  std::vector<std::string> distribution_channels;
  std::vector<std::string> excluded_distribution_channels;
  std::optional<std::string> effective_date;
};

struct JsStatistics {
  double parse_time_ms = 0;
  std::uint32_t memory_used_bytes = 0;
  std::uint32_t element_count = 0;
  std::uint32_t attribute_count = 0;
  std::uint32_t comment_count = 0;
  std::uint32_t extension_count = 0;
  std::uint32_t namespace_count = 0;
  std::uint32_t file_size_bytes = 0;
};

struct JsFidelityInfo {
  std::string fidelity_level;
  std::string canonicalization_algorithm;
  bool comments_preserved = false;
  bool extensions_preserved = true;
  bool processing_instructions_preserved = false;
  bool attribute_order_preserved = true;
  bool namespace_prefixes_preserved = true;
};

struct JsMessage {
  std::string message_id;
  std::string message_type;
  std::string message_date;
  std::string sender_name;
  std::string sender_id;
  std::string recipient_name;
  std::string recipient_id;
  std::string version;
  std::optional<std::string> profile;
  std::uint32_t release_count = 0;
  std::uint32_t track_count = 0;
  std::uint32_t deal_count = 0;
  std::uint32_t resource_count = 0;
  double total_duration_seconds = 0;
  std::vector<JsRelease> releases;
  // resource reference -> its resource, in ascending byte order of the references (the key
  // order of the resources object), each reference once
  std::vector<std::pair<std::string, JsResource>> resources;
  std::vector<JsDeal> deals;
  std::optional<JsStatistics> statistics;
  std::optional<JsFidelityInfo> fidelity_info;
  std::optional<std::string> message_thread_id;
  std::optional<std::string> message_control_type;
  std::optional<std::string> update_indicator;
  // The findings of the validation validationLevel asked for.
  std::optional<validate::Report> validation;
  // The whole message as a schema-shaped tree, when includeRaw asked for it.
  std::optional<tree::Tree> raw;
};

}  // namespace cadenza::node
