#include "transform/flatten.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/version.h"
#include "util/duration.h"
#include "util/position_index.h"

namespace cadenza {

namespace {

ParseError missing(const char* path) { return errors::MissingField{path}; }

// The flattening runs over a message it keeps (const) or one it consumes: a value the
// flattened message keeps is copied from the one and moved out of the other. Each is handed
// over once, after every read of it.
template <class T>
decltype(auto) hand(T& value) {
  if constexpr (std::is_const_v<T>) {
    return static_cast<const T&>(value);
  } else {
    return std::move(value);
  }
}

// First resource per reference, in document order: later duplicates never serve as lookup
// targets. Positions in the message's resources, which outlive the releases stage.
class ResourceIndex {
 public:
  explicit ResourceIndex(const std::vector<Resource>& resources) : resources_(resources) {
    const ReferenceAt key_at{resources};
    index_.reserve(resources.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
      index_.find_or_insert(resources[i].resource_reference, i, key_at);
    }
  }

  const Resource* find(std::string_view reference) const {
    const std::size_t found = index_.find(reference, ReferenceAt{resources_});
    return found == PositionIndex::kNone ? nullptr : &resources_[found];
  }

 private:
  struct ReferenceAt {
    const std::vector<Resource>& resources;
    const std::string& operator()(std::size_t i) const { return resources[i].resource_reference; }
  };

  const std::vector<Resource>& resources_;
  PositionIndex index_;
};

std::optional<std::string> first_isrc(const Resource& resource) {
  for (const Identifier& id : resource.resource_ids) {
    if (id.id_type == IdentifierType::Isrc) return id.value;
  }
  return std::nullopt;
}

// The first names of the display artists joined with ", ", or "" without any; nameless
// artists are skipped (the release's check reports them).
std::string joined_names(const DisplayArtists& display_artists) {
  std::string out;
  for (const DisplayArtist& artist : display_artists) {
    if (artist.names.empty()) continue;
    if (!out.empty()) out += ", ";
    out += artist.names.front().text;
  }
  return out;
}

// A release's or resource's display artist text: ERN 4.x's DisplayArtistName where the
// message gives one, else the display artists' names.
std::string display_artist_text(const std::optional<std::string>& display_artist_name,
                                const DisplayArtists& display_artists) {
  if (display_artist_name) return *display_artist_name;
  return joined_names(display_artists);
}

// Display artist text and artists. Every artist's name is checked before any role, so a
// nameless artist wins over an earlier roleless one.
template <class R>
Status flatten_artists(R& release, FlattenedRelease& out) {
  auto& display_artists = release.display_artists;
  for (const DisplayArtist& artist : display_artists) {
    if (artist.names.empty()) return missing("Artist/DisplayArtistName");
  }
  out.display_artist = display_artist_text(release.display_artist_name, display_artists);
  out.artists.reserve(display_artists.size());
  for (auto& artist : display_artists) {
    if (artist.roles.empty()) return missing("Artist/ArtistRole");
    std::string role = artist.roles.front();
    out.artists.push_back(FlattenedArtist{hand(artist.names.front().text), std::move(role),
                                          hand(artist.roles)});
  }
  return Ok{};
}

// Display artists or contributors with a name, each with every role (the first as role).
template <class People>
std::vector<FlattenedArtist> named(const People& people) {
  std::vector<FlattenedArtist> out;
  out.reserve(people.size());
  for (const auto& person : people) {
    if (person.names.empty()) continue;
    FlattenedArtist& flat = out.emplace_back();
    flat.name = person.names.front().text;
    if (!person.roles.empty()) flat.role = person.roles.front();
    flat.roles = person.roles;
  }
  return out;
}

// The contributors of a release's tracks, each name once, its roles gathered in order.
std::vector<FlattenedArtist> release_contributors(const std::vector<FlattenedTrack>& tracks) {
  std::vector<FlattenedArtist> out;
  for (const FlattenedTrack& track : tracks) {
    for (const FlattenedArtist& contributor : track.contributors) {
      auto same = std::find_if(out.begin(), out.end(), [&](const FlattenedArtist& a) {
        return a.name == contributor.name;
      });
      if (same == out.end()) {
        out.push_back(contributor);
        continue;
      }
      for (const std::string& role : contributor.roles) {
        if (std::find(same->roles.begin(), same->roles.end(), role) == same->roles.end()) {
          same->roles.push_back(role);
        }
      }
    }
  }
  return out;
}

// Tracks are the references to playable resources (sound recordings, videos, MIDI), in the
// order the release lists them; a cover image or a booklet is listed but is no track. A
// reference must name some resource of the message.
Status flatten_tracks(const std::vector<ReleaseResourceReference>& references,
                      const ResourceIndex& resources, FlattenedRelease& out) {
  out.tracks.reserve(references.size());
  for (const ReleaseResourceReference& reference : references) {
    const Resource* found = resources.find(reference.resource_reference);
    if (found == nullptr || found->titles.empty()) {
      return missing("Resource/ReferenceTitle/TitleText");
    }
    const Resource& resource = *found;
    if (!is_playable(resource.resource_type)) continue;
    if (!resource.duration) return missing("Resource/Duration");

    FlattenedTrack& track = out.tracks.emplace_back();
    track.track_id = reference.resource_reference;
    track.title = resource.titles.front().text;
    track.display_artist =
        display_artist_text(resource.display_artist_name, resource.display_artists);
    track.duration = *resource.duration;
    track.duration_text = duration_text(track.duration);
    track.isrc = first_isrc(resource);
    track.disc_number = reference.disc_number;
    track.position = out.tracks.size();
    track.resource_reference = reference.resource_reference;
    if (const ResourceFacts* facts = resource.facts.get()) {
      track.subtitle = facts->subtitle;
      track.contributors = named(facts->contributors);
    }
  }
  return Ok{};
}

std::optional<std::size_t> disc_count(const std::vector<ReleaseResourceReference>& references) {
  std::optional<std::int32_t> highest;
  for (const ReleaseResourceReference& reference : references) {
    if (reference.disc_number && (!highest || *reference.disc_number > *highest)) {
      highest = reference.disc_number;
    }
  }
  if (!highest) return std::nullopt;
  // A negative disc number counts no disc.
  return static_cast<std::size_t>(std::max<std::int32_t>(*highest, 0));
}

// Fills out, a default record; on an error the caller drops the whole message.
template <class R>
Status flatten_release(R& release, ErnVersion version, const ResourceIndex& resources,
                       FlattenedRelease& out) {
  out.release_id = release.release_reference;

  if (release.titles.empty()) return missing("Release/Title/TitleText");
  out.default_title = release.titles.front().text;
  out.titles = hand(release.titles);

  if (release.subtitles && !release.subtitles->empty()) {
    out.subtitle = hand(release.subtitles->front().text);
  }

  if (Status status = flatten_artists(release, out); !status) return status;

  // ERN 4.x requires a ReleaseType on every Release; 3.8.x leaves it optional, and a release
  // without one has the empty type text.
  if (release.release_type) {
    out.release_type = debug_name(*release.release_type);
  } else if (version != ErnVersion::V3_8_2) {
    return missing("Release/ReleaseType");
  }

  if (!release.genres.empty()) {
    out.genre = hand(release.genres.front().text);
    out.sub_genre = hand(release.genres.front().sub_genre);
  }

  if (Status status = flatten_tracks(release.resource_references, resources, out); !status) {
    return status;
  }
  out.track_count = out.tracks.size();
  out.disc_count = disc_count(release.resource_references);

  // A track release (4.x TrackRelease, 3.8.x ReleaseType TrackRelease) that gives no title or
  // artist of its own is its recording's.
  const bool track_release =
      release.track_release ||
      (release.release_type && (release.release_type->other == "TrackRelease" ||
                                release.release_type->other == "VideoTrackRelease"));
  if (track_release && !out.tracks.empty()) {
    const FlattenedTrack& track = out.tracks.front();
    if (release.title_defaulted) {
      out.default_title = track.title;
      out.titles = Texts{{track.title}};
      if (!out.subtitle) out.subtitle = track.subtitle;
    }
    if (release.display_artists.empty() && !release.display_artist_name) {
      out.display_artist = track.display_artist;
    }
  }

  out.release_date = hand(release.release_date);
  out.original_release_date = hand(release.original_release_date);
  out.label_name = hand(release.label_name);
  out.identifiers.assign(std::make_move_iterator(release.release_ids.begin()),
                         std::make_move_iterator(release.release_ids.end()));
  out.contributors = release_contributors(out.tracks);
  if (auto* facts = release.facts.get()) {
    out.p_line = hand(facts->p_line);
    out.c_line = hand(facts->c_line);
    out.parental_warning = hand(facts->parental_warning);
    out.release_types = hand(facts->release_types_as_written);
  }
  return Ok{};
}

// Stage 1.
template <class M>
Status flatten_releases(M& message, FlattenedMessage& out) {
  const ResourceIndex resources(message.resources);
  out.releases.reserve(message.releases.size());
  for (auto& release : message.releases) {
    FlattenedRelease& flat = out.releases.emplace_back();
    if (Status s = flatten_release(release, message.version, resources, flat); !s) return s;
  }
  return Ok{};
}

// A resource's facts and, from its first file that is no preview (else its first file), the
// technical values of the specified shape.
template <class F>
void flatten_facts(F& facts, FlattenedResource& flat) {
  flat.type_as_written = hand(facts.type_as_written);
  flat.subtitle = hand(facts.subtitle);
  flat.p_line = hand(facts.p_line);
  flat.c_line = hand(facts.c_line);
  flat.parental_warning = hand(facts.parental_warning);
  flat.files = hand(facts.files);
  if (flat.files.empty()) return;
  const TechnicalFile* main = &flat.files.front();
  for (const TechnicalFile& file : flat.files) {
    if (file.is_preview != true) {
      main = &file;
      break;
    }
  }
  flat.file_size = main->file_size;
  flat.file_format = main->container_format ? main->container_format : main->codec;
  flat.bitrate = main->bitrate;
  flat.sample_rate = main->sample_rate;
}

// Stage 2. A repeated reference keeps its first position and takes the latest values.
template <class Resources>
Status flatten_resources(Resources& resources, FlattenedMessage& out) {
  out.resources.reserve(resources.size());
  for (auto& resource : resources) {
    if (resource.titles.empty()) return missing("Resource/ReferenceTitle/TitleText");
    FlattenedResource& flat = out.resources.assign_default(resource.resource_reference);
    flat.resource_type = std::string(debug_name(resource.resource_type));
    flat.title = hand(resource.titles.front().text);
    flat.resource_id = hand(resource.resource_reference);
    flat.duration = resource.duration;
    if (auto* facts = resource.facts.get()) flatten_facts(*facts, flat);
  }
  return Ok{};
}

// Stage 3, one FlattenedDeal per Deal element. DealReference is optional in ERN and rare: a
// deal without one is named by its 1-based position among the message's Deals ("DEAL_V4_3_2").
// ERN 4.x keeps the dates a release may be shown from in a ReleaseVisibility that the release
// refers to: a deal without such dates of its own takes those of its releases' visibility, when
// all of its releases that have one have the same.
class VisibilityOf {
 public:
  explicit VisibilityOf(const ErnMessage& message) {
    if (message.visibilities.empty()) return;
    for (const Release& release : message.releases) {
      const ReleaseFacts* facts = release.facts.get();
      if (facts == nullptr || !facts->visibility_reference) continue;
      for (const Visibility& v : message.visibilities) {
        if (v.reference == *facts->visibility_reference) {
          by_release_.emplace_back(&release.release_reference, &v);
          break;
        }
      }
    }
  }

  // The one visibility of the deal's releases, or nullptr (none, or several that differ).
  const Visibility* of(const Deal& deal) const {
    const Visibility* found = nullptr;
    for (const std::string& reference : deal.release_references) {
      for (const auto& [release, visibility] : by_release_) {
        if (*release != reference) continue;
        if (found != nullptr && !(*found == *visibility)) return nullptr;
        found = visibility;
        break;
      }
    }
    return found;
  }

 private:
  std::vector<std::pair<const std::string*, const Visibility*>> by_release_;
};

template <class M>
void flatten_deals(M& message, FlattenedMessage& out) {
  auto& deals = message.deals;
  const ErnVersion version = message.version;
  const VisibilityOf visibility(message);
  out.deals.reserve(deals.size());
  for (auto& deal : deals) {
    FlattenedDeal& flat = out.deals.emplace_back();
    const Visibility* v = visibility.of(deal);
    if (deal.deal_reference) {
      flat.deal_id = hand(*deal.deal_reference);
    } else {
      flat.deal_id = "DEAL_";
      flat.deal_id += version_name(version);
      flat.deal_id += '_';
      flat.deal_id += std::to_string(out.deals.size());
    }
    auto& terms = deal.terms;
    flat.release_references = hand(deal.release_references);
    flat.territories = hand(terms.territory_codes);
    flat.usage_rights.reserve(deal.terms.use_types.size());
    for (const UseType& use : deal.terms.use_types) flat.usage_rights.push_back(debug_name(use));
    flat.commercial_model_types.reserve(deal.terms.commercial_model_types.size());
    for (const CommercialModelType& model : deal.terms.commercial_model_types) {
      flat.commercial_model_types.push_back(debug_name(model));
    }
    flat.start_date = deal.terms.start_date;
    if (deal.terms.validity_period) flat.end_date = deal.terms.validity_period->end;
    flat.excluded_territories = hand(terms.excluded_territory_codes);
    flat.commercial_models = hand(terms.commercial_models_as_written);
    flat.use_types = hand(terms.use_types_as_written);
    flat.validity_periods = hand(terms.validity_periods);
    flat.take_down = terms.take_down;
    flat.all_deals_cancelled = terms.all_deals_cancelled;
    flat.is_pre_order_deal = terms.is_pre_order_deal;
    flat.is_promotional = terms.is_promotional;
    flat.pre_order_release_date = terms.pre_order_release_date;
    flat.pre_order_preview_date = terms.pre_order_preview_date;
    flat.release_display_start = terms.release_display_start;
    flat.track_listing_preview_start = terms.track_listing_preview_start;
    flat.cover_art_preview_start = terms.cover_art_preview_start;
    flat.clip_preview_start = terms.clip_preview_start;
    flat.prices = hand(terms.prices);
    flat.distribution_channels = hand(terms.distribution_channels);
    flat.excluded_distribution_channels = hand(terms.excluded_distribution_channels);
    flat.effective_date = deal.effective_date;
    if (v != nullptr) {
      if (!flat.release_display_start) flat.release_display_start = v->release_display_start;
      if (!flat.cover_art_preview_start) flat.cover_art_preview_start = v->cover_art_preview_start;
      if (!flat.track_listing_preview_start) {
        flat.track_listing_preview_start = v->track_listing_preview_start;
      }
      if (!flat.clip_preview_start) flat.clip_preview_start = v->clip_preview_start;
    }
  }
}

// Stage 4. ERN requires a PartyId and makes the PartyName optional (DDEX's own samples often
// leave it out), so a party needs one of them; the other reads as "". A party with neither
// (no header, say) fails with its name's path.
Status flatten_party(const PartyDescriptor& party, const char* name_path, FlattenedParty& out) {
  if (party.party_names.empty() && party.party_ids.empty()) return missing(name_path);
  if (!party.party_names.empty()) out.name = party.party_names.front().text;
  if (!party.party_ids.empty()) out.id = party.party_ids.front().value;
  return Ok{};
}

template <class H>
Status flatten_header(H& header, FlattenedMessage& out) {
  out.message_id = hand(header.message_id);
  out.message_type = std::string(debug_name(header.message_type));
  out.message_date = header.message_created_date_time;
  out.message_thread_id = hand(header.message_thread_id);
  out.message_control_type = hand(header.message_control_type);
  out.update_indicator = hand(header.update_indicator);
  if (Status s = flatten_party(header.message_sender, "MessageSender/PartyName", out.sender); !s) {
    return s;
  }
  return flatten_party(header.message_recipient, "MessageRecipient/PartyName", out.recipient);
}

// Stage 5.
template <class M>
void summarize(M& message, FlattenedMessage& out) {
  out.version = std::string(version_name(message.version));
  if (message.release_profile) {
    out.profile = hand(message.release_profile);
  } else if (message.profile) {
    out.profile = std::string(debug_name(*message.profile));
  }
  out.stats.release_count = message.releases.size();
  out.stats.deal_count = message.deals.size();
  // A recording that an album and its track release both carry is one track of the message.
  std::vector<const std::string*> seen_ids;
  PositionIndex seen;
  const auto key_at = [&seen_ids](std::size_t i) -> const std::string& { return *seen_ids[i]; };
  for (const FlattenedRelease& release : out.releases) {
    for (const FlattenedTrack& track : release.tracks) {
      if (seen.find_or_insert(track.track_id, seen_ids.size(), key_at) != PositionIndex::kNone) {
        continue;
      }
      seen_ids.push_back(&track.track_id);
      ++out.stats.track_count;
      out.stats.total_duration = add(out.stats.total_duration, track.duration);
    }
  }
}

template <class M>
Result<FlattenedMessage> flatten_message(M& message) {
  FlattenedMessage out;
  if (Status s = flatten_releases(message, out); !s) return std::move(s).error();
  if (Status s = flatten_resources(message.resources, out); !s) return std::move(s).error();
  flatten_deals(message, out);
  if (Status s = flatten_header(message.message_header, out); !s) return std::move(s).error();
  summarize(message, out);
  return out;
}

}  // namespace

Result<FlattenedMessage> flatten(ErnMessage message) { return flatten_message(message); }

Result<FlattenedMessage> flatten_taking(ErnMessage& message) { return flatten_message(message); }

Result<FlattenedMessage> flatten_copy(const ErnMessage& message) {
  return flatten_message(message);
}

}  // namespace cadenza
