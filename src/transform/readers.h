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
    return capturing_ != 0 || titles_.wants_text() || artists_.wants_text() ||
           lines_.wants_text();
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
    kProprietaryId = 1u << 17,
    kCatalogNumber = 1u << 18,
    kParentalWarning = 1u << 19,
    kComponentSequence = 1u << 20,  // a ReleaseComponent group's SequenceNumber
    kVisibilityReference = 1u << 21,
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
  RightsLines lines_;
  TagAttributes value_attributes_;  // of the open ReleaseType, ProprietaryId or CatalogNumber
  bool release_type_in_scope_ = false;
  // The open ReleaseComponent sub-group of the resource group (a disc), 0 if none, and the
  // disc number its items get.
  std::size_t component_depth_ = 0;
  std::int32_t component_count_ = 0;
  std::int32_t disc_ = 0;
};

// SoundRecording, Video, Image, Text, SheetMusic and the other resource kinds.
class ResourceReader {
 public:
  void begin(ErnVersion version, ResourceType type, std::vector<Resource>* list = nullptr);
  void on_start(Tag tag, std::size_t depth, const TagAttributes& attributes);
  void on_end(Tag tag, std::size_t depth);
  bool wants_text() const {
    return capturing_ != 0 || field_ != Field::None || titles_.wants_text() ||
           artists_.wants_text() || lines_.wants_text() || contributors_.wants_text();
  }
  void on_text(std::string_view decoded) { text_ += decoded; }
  // The finished record; adds the default title when the resource has none.
  Resource& finish();

 private:
  enum Bit : std::uint8_t { kIsrc = 1, kDuration = 2, kResourceReference = 4 };
  // Text fields beyond the three above; one at a time.
  enum class Field : std::uint8_t {
    None,
    TypeName,
    ParentalWarning,
    TechnicalReference,
    DeliveryType,
    Codec,
    ContainerFormat,
    BitRate,
    SamplingRate,
    BitsPerSample,
    Channels,
    IsPreview,
    Uri,
    FileName,
    FilePath,
    HashSumValue,
    HashAlgorithm,
    FileSize,
  };
  void capture(Field field, const TagAttributes& attributes) {
    text_.clear();
    field_ = field;
    field_attributes_ = attributes;
  }
  void end_field();

  ErnVersion version_ = ErnVersion::V4_3;
  RecordSlot<Resource> record_;
  std::string text_;
  std::uint8_t capturing_ = 0;
  DetailsScope scope_;
  TitleChoice titles_;
  ArtistCollector artists_;
  std::size_t edition_depth_ = 0;   // of the open SoundRecordingEdition / VideoEdition
  std::size_t id_block_depth_ = 0;  // of the open SoundRecordingId / VideoId / ResourceId
  RightsLines lines_;
  ContributorCollector contributors_;
  Field field_ = Field::None;
  TagAttributes field_attributes_;
  // The open TechnicalDetails block, its file and hash sum (0: none open), and a clip or
  // preview inside it, whose own file and values are not the resource's.
  std::size_t technical_depth_ = 0;
  std::size_t file_depth_ = 0;
  std::size_t hash_depth_ = 0;
  std::size_t clip_depth_ = 0;
  bool file_seen_ = false;  // the block's first File was read
  std::string file_name_, file_path_;
  TechnicalFile technical_;
};

// ReleaseDeal: one Deal record per Deal element (a Deal inside a 3.8.x RelatedReleaseOfferSet
// is part of its deal's terms, not a deal), each with the ReleaseDeal's release references.
class DealReader {
 public:
  // Given a list, each Deal is built in place as its new last element; without one the reader
  // keeps them (deals()).
  void begin(std::vector<Deal>* list = nullptr);
  void on_start(Tag tag, std::size_t depth, const TagAttributes& attributes);
  void on_end(Tag tag, std::size_t depth);
  bool wants_text() const { return capture_ != Capture::None; }
  void on_text(std::string_view decoded) { text_ += decoded; }
  // Completes the ReleaseDeal's Deals: its DealReleaseReferences and EffectiveDate go into each.
  void finish();
  // Without a list: the ReleaseDeal's Deals, complete after finish(), to be moved from.
  std::vector<Deal>& deals() { return own_; }

 private:
  // What the collected text is for; text elements of a deal do not nest.
  enum class Capture : std::uint8_t {
    None,
    ReleaseReference,
    EffectiveDate,
    DealReference,
    Territory,
    ExcludedTerritory,
    CommercialModel,
    Use,
    StartDate,
    EndDate,
    TakeDown,
    AllDealsCancelled,
    IsPreOrderDeal,
    IsPromotional,
    PreOrderReleaseDate,
    PreOrderPreviewDate,
    ReleaseDisplayStart,
    TrackListingPreviewStart,
    CoverArtPreviewStart,
    ClipPreviewStart,
    PriceType,
    PriceCode,
    WholesalePrice,
    SuggestedRetailPrice,
    ChannelPartyId,
    ChannelFullName,
  };
  void capture(Capture what) {
    text_.clear();
    capture_ = what;
  }
  Deal& deal() { return (*list_)[current_]; }

  std::vector<Deal>* list_ = nullptr;
  std::vector<Deal> own_;
  std::size_t first_ = 0;    // index in *list_ of the ReleaseDeal's first Deal
  std::size_t current_ = 0;  // of the open Deal
  bool in_deal_ = false;
  bool in_terms_ = false;
  std::vector<std::string> release_references_;
  std::optional<DateTime> effective_date_;
  std::string text_;
  Capture capture_ = Capture::None;
  TagAttributes capture_attributes_;  // of the element whose text is collected
  // The open Deal's dates found so far over its ValidityPeriods, and the open period's own.
  std::optional<DateTime> start_date_, end_date_;
  bool in_validity_period_ = false;
  ValidityPeriod period_;
  bool in_price_ = false;
  Price price_;
  bool in_channel_ = false;
  bool excluded_channel_ = false;
  std::string channel_id_, channel_name_;
};

// DealList/ReleaseVisibility and TrackReleaseVisibility (ERN 4.x): its reference and dates.
class VisibilityReader {
 public:
  void begin(std::vector<Visibility>* list);
  void on_start(Tag tag, std::size_t depth);
  void on_end(Tag tag, std::size_t depth);
  bool wants_text() const { return capture_ != Tag::kOther; }
  void on_text(std::string_view decoded) { text_ += decoded; }

 private:
  RecordSlot<Visibility> record_;
  std::string text_;
  Tag capture_ = Tag::kOther;  // the child whose text is collected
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
