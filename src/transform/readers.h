#pragma once
// The release, resource, deal and party readers. Each consumes the events inside one element
// (after its start tag, up to and including its end tag) and fills one record: flags say where
// in the element the reader is, one text buffer collects character data while a text flag is
// set, and end tags turn the collected text into field values. Where real ERN puts the same
// element name at several places, the element's depth inside the record (its own tag is
// depth 1) tells the record's value from a nested one (a preview's Duration, a related
// release's ReleaseId, a resource group's title).
//
// The caller drives them: it validates each event, keeps the nesting count, hands start and end
// tags over by Tag with that depth, hands decoded text over while wants_text(), and calls
// finish() once after the element's end tag, before the next begin(); finish() completes the
// record. Given a list, begin() builds the record in place as the list's new last element;
// without one the reader holds it, to be moved from. A reader object is reused from record to
// record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/graph.h"
#include "model/version.h"
#include "transform/element_names.h"
#include "transform/record_parts.h"
#include "transform/record_slot.h"
#include "util/datetime.h"

namespace cadenza {

// Tracks the record's first *DetailsByTerritory block, for Place::in_scope.
class DetailsScope {
 public:
  void begin() { depth_ = seen_ = 0; }
  Place place(std::size_t depth) const {
    const bool child = depth == 2;
    return Place{depth, child, child || (seen_ == 1 && depth_ != 0 && depth == depth_ + 1)};
  }
  void on_start(Tag tag, std::size_t depth) {
    if (tag == Tag::kDetailsByTerritory && depth == 2) {
      ++seen_;
      depth_ = depth;
    }
  }
  void on_end(Tag tag, std::size_t depth) {
    if (tag == Tag::kDetailsByTerritory && depth == depth_) depth_ = 0;
  }

 private:
  std::size_t depth_ = 0;  // of the open block, 0 if none
  std::size_t seen_ = 0;   // blocks started so far
};

// Release and, in ERN 4.x, TrackRelease.
class ReleaseReader {
 public:
  // A TrackRelease has no ReleaseType element; it reads as the type text "TrackRelease".
  void begin(ErnVersion version, bool track_release = false,
             std::vector<Release>* list = nullptr);
  void on_start(Tag tag, std::size_t depth, const TagAttributes& attributes);
  void on_end(Tag tag, std::size_t depth);
  bool wants_text() const {
    return capturing_ != 0 || titles_.wants_text() || artists_.wants_text();
  }
  void on_text(std::string_view decoded) { text_ += decoded; }
  // The finished record; adds the default title when the release has none.
  Release& finish();

 private:
  enum Bit : std::uint32_t {
    kGrid = 1u << 0,
    kGrin = 1u << 1,
    kIcpn = 1u << 2,
    kIsrc = 1u << 3,
    kReleaseType = 1u << 4,
    kReleaseReference = 1u << 5,
    kListReference = 1u << 6,    // in ReleaseResourceReferenceList
    kDirectReference = 1u << 7,  // a TrackRelease's own (a direct child)
    kItemReference = 1u << 8,    // in a ResourceGroupContentItem
    kLabelReference = 1u << 9,
    kLabelName = 1u << 10,
    kGenreText = 1u << 11,
    kSubGenre = 1u << 12,
    kReleaseDate = 1u << 13,
    kOriginalReleaseDate = 1u << 14,
    kGlobalReleaseDate = 1u << 15,
    kGlobalOriginalReleaseDate = 1u << 16,
  };
  void start_text(Bit bit) {
    text_.clear();
    capturing_ |= bit;
  }
  // Whether bit was set; clears it (the caller clears the text after using it).
  bool end_text(Bit bit) {
    const bool set = (capturing_ & bit) != 0;
    capturing_ &= ~bit;
    return set;
  }
  void add_reference(std::vector<ReleaseResourceReference>& to);

  ErnVersion version_ = ErnVersion::V4_3;
  RecordSlot<Release> record_;
  std::string text_;
  std::uint32_t capturing_ = 0;
  DetailsScope scope_;
  TitleChoice titles_;
  ArtistCollector artists_;
  bool track_release_ = false;
  bool in_release_id_ = false;  // a ReleaseId that is the record's own
  bool in_reference_list_ = false;
  std::size_t group_depth_ = 0;  // of the outermost ResourceGroup in scope, 0 if none
  std::size_t item_depth_ = 0;   // of the open ResourceGroupContentItem in it
  std::vector<ReleaseResourceReference> group_references_;
  std::size_t genre_depth_ = 0;  // of the open Genre in scope
  std::string genre_text_;
  std::string sub_genre_;
  RankedText label_reference_;
  int label_rank_ = 0;
  std::optional<DateTime> release_date_, original_release_date_;
  std::optional<DateTime> global_release_date_, global_original_release_date_;
};

// SoundRecording, Video, Image, Text, SheetMusic and the other resource kinds.
class ResourceReader {
 public:
  void begin(ErnVersion version, ResourceType type, std::vector<Resource>* list = nullptr);
  void on_start(Tag tag, std::size_t depth, const TagAttributes& attributes);
  void on_end(Tag tag, std::size_t depth);
  bool wants_text() const {
    return capturing_ != 0 || titles_.wants_text() || artists_.wants_text();
  }
  void on_text(std::string_view decoded) { text_ += decoded; }
  // The finished record; adds the default title when the resource has none.
  Resource& finish();

 private:
  enum Bit : std::uint8_t { kIsrc = 1, kDuration = 2, kResourceReference = 4 };

  ErnVersion version_ = ErnVersion::V4_3;
  RecordSlot<Resource> record_;
  std::string text_;
  std::uint8_t capturing_ = 0;
  DetailsScope scope_;
  TitleChoice titles_;
  ArtistCollector artists_;
  std::size_t edition_depth_ = 0;   // of the open SoundRecordingEdition / VideoEdition
  std::size_t id_block_depth_ = 0;  // of the open SoundRecordingId / VideoId / ResourceId
};

class DealReader {
 public:
  void begin(std::vector<Deal>* list = nullptr);
  void on_start(Tag tag);
  void on_end(Tag tag);
  bool wants_text() const {
    return in_deal_reference_ || in_release_reference_ || in_territory_code_ ||
           in_commercial_model_ || in_use_type_ || in_start_date_ || in_end_date_;
  }
  void on_text(std::string_view decoded) { text_ += decoded; }
  Deal& finish();

 private:
  RecordSlot<Deal> record_;
  std::string text_;
  std::optional<DateTime> start_date_;  // found so far
  std::optional<DateTime> end_date_;
  bool in_deal_terms_ = false;
  bool in_validity_period_ = false;
  bool in_deal_reference_ = false;
  bool in_release_reference_ = false;  // DealReleaseReference
  bool in_territory_code_ = false;
  bool in_commercial_model_ = false;
  bool in_use_type_ = false;
  bool in_start_date_ = false;
  bool in_end_date_ = false;
};

// PartyList/Party: its reference and name.
class PartyReader {
 public:
  void begin(std::vector<Party>* list = nullptr);
  void on_start(Tag tag, std::size_t depth, const TagAttributes& attributes);
  void on_end(Tag tag, std::size_t depth);
  bool wants_text() const { return in_reference_ || in_full_name_; }
  void on_text(std::string_view decoded) { text_ += decoded; }
  Party& finish();

 private:
  RecordSlot<Party> record_;
  std::string text_;
  bool in_reference_ = false;
  bool in_full_name_ = false;
  std::size_t party_name_depth_ = 0;
  RankedText name_;
  int name_rank_ = 0;
};

}  // namespace cadenza
