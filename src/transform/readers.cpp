/*
 * Turns the tag and text events from inside one release, resource, deal or party element into one
 * model record. A start tag at an accepted place empties the shared text buffer and marks a
 * capture as open; the matching end tag trims the buffer, stores the value and closes the capture.
 * The release and resource readers first pass title and artist tags to their collectors, which
 * work on that same buffer. begin() must come first, because it picks the record and clears what
 * the previous one left; finish() then settles values that had several candidates and fills in
 * defaults.
 */
#include "transform/readers.h"

#include <utility>

#include "util/duration.h"
#include "xml/chars.h"

namespace cadenza {

namespace {

// The buffer without leading and trailing White_Space.
std::string_view trimmed(const std::string& text) { return xml::trim_white_space(text); }

// Blank text adds nothing, so an empty GRid element leaves no empty identifier behind. Repeated
// values are kept, in document order.
void append_identifier(Identifiers& ids, const std::string& text, IdentifierType type) {
  std::string_view value = trimmed(text);
  if (value.empty()) return;
  ids.push_back(Identifier{std::string(value), type});
}

// Blank text keeps the value already there, while a later non-blank one replaces it: after "R0",
// blank and "R1" the field holds "R1".
void replace_if_not_empty(std::string& field, const std::string& text) {
  std::string_view value = trimmed(text);
  if (!value.empty()) field.assign(value);
}

// Parses the trimmed text as a date (midnight UTC) or a date-time; an unreadable value leaves
// `found` alone.
void read_date(std::optional<DateTime>& found, const std::string& text) {
  std::string_view value = trimmed(text);
  if (value.empty()) return;
  // Overwrites an earlier date, so the last readable one wins. The release reader's first_date
  // does the opposite and keeps the first.
  if (auto parsed = parse_date_or_date_time(value)) found = *parsed;
}

}  // namespace

// --- Release -----------------------------------------------------------------------------

void ReleaseReader::begin(ErnVersion version, bool track_release, std::vector<Release>* list) {
  version_ = version;
  set_release_defaults(record_.begin(list), version);
  track_release_ = track_release;
  // Comes after the defaults so that they cannot replace it. A ReleaseType element with text would
  // still override it in on_end().
  if (track_release) record_->release_type = to_release_type("TrackRelease");
  text_.clear();
  // A bit, flag or depth left over from the previous record would make this one accept elements at
  // the wrong place, so they all go back to "nothing open" here.
  capturing_ = 0;
  scope_.begin();
  titles_.begin(TitleChoice::Record::Release, version);
  artists_.begin();
  in_release_id_ = in_reference_list_ = false;
  group_depth_ = item_depth_ = genre_depth_ = 0;
  group_references_.clear();
  label_reference_.reset();
  release_date_.reset();
  original_release_date_.reset();
  global_release_date_.reset();
  global_original_release_date_.reset();
}

void ReleaseReader::on_start(Tag tag, std::size_t depth, const TagAttributes& attributes) {
  if (tag == Tag::kOther) return;
  scope_.on_start(tag, depth);
  // Example: the first DetailsByTerritory block opens at depth 2, so its children at depth 3 are
  // in scope. A second block raises the seen count to 2, which puts its children out of scope, so
  // values of different territories do not mix.
  const Place place = scope_.place(depth);
  // The tags the two collectors act on do not occur in the switch below, so each captured text has
  // one owner that clears the buffer, uses it and clears it again.
  if (TitleChoice::handles(tag)) titles_.on_start(tag, place, attributes, text_);
  if (ArtistCollector::handles(tag)) artists_.on_start(tag, place, attributes, text_);
  // Direct children only: with Genre open at depth 3, a GenreText counts at depth 4 and is ignored
  // at depth 5.
  const bool genre_child = genre_depth_ != 0 && depth == genre_depth_ + 1;
  switch (tag) {
    // Only the record's own ReleaseId: related releases and resource groups carry others.
    case Tag::kReleaseId:
      if (place.record_child) in_release_id_ = true;
      break;
    case Tag::kGRid:
      if (in_release_id_ && depth == 3) start_text(kGrid);
      break;
    case Tag::kGRIN:
      if (in_release_id_ && depth == 3) start_text(kGrin);
      break;
    case Tag::kICPN:
      if (in_release_id_ && depth == 3) start_text(kIcpn);
      break;
    case Tag::kISRC:
      if (in_release_id_ && depth == 3) start_text(kIsrc);
      break;
    // These two are captured at any depth. on_end() replaces the field with each non-blank text,
    // so the last one in the element wins.
    case Tag::kReleaseType: start_text(kReleaseType); break;
    case Tag::kReleaseReference: start_text(kReleaseReference); break;
    case Tag::kReleaseResourceReferenceList: in_reference_list_ = true; break;
    case Tag::kReleaseResourceReference:
      // One element name has three meanings, tested in this order: an entry of the flat list, an
      // entry directly inside a resource group item, or a TrackRelease's own child at depth 2.
      // Elsewhere no bit is set, so the end tag stores nothing.
      if (in_reference_list_) {
        start_text(kListReference);
      } else if (item_depth_ != 0 && depth == item_depth_ + 1) {
        start_text(kItemReference);
      } else if (track_release_ && place.record_child) {
        start_text(kDirectReference);
      }
      break;
    case Tag::kResourceGroup:
      // Only the outermost group's depth is kept, so items of nested groups count too. With groups
      // at depths 2 and 3 and an item at 4, the end of the inner group does not match 2 and the
      // outer one stays open.
      if (group_depth_ == 0 && place.in_scope) group_depth_ = depth;
      break;
    case Tag::kResourceGroupContentItem:
      if (group_depth_ != 0 && item_depth_ == 0) item_depth_ = depth;
      break;
    case Tag::kReleaseLabelReference:
      if (place.record_child) {
        start_text(kLabelReference);
        // The end tag carries no attributes, so the rank is worked out here and held until
        // on_end() offers the text with it.
        label_rank_ = rank_of(attributes);
      }
      break;
    case Tag::kLabelName:
      if (place.in_scope) start_text(kLabelName);
      break;
    case Tag::kGenre:
      if (place.in_scope && genre_depth_ == 0) {
        // The texts are emptied with each new Genre; otherwise a genre without a SubGenre would
        // take over the one before it.
        genre_depth_ = depth;
        genre_text_.clear();
        sub_genre_.clear();
      }
      break;
    case Tag::kGenreText:
      if (genre_child) start_text(kGenreText);
      break;
    case Tag::kSubGenre:
      if (genre_child) start_text(kSubGenre);
      break;
    case Tag::kReleaseDate:
      if (place.in_scope) start_text(kReleaseDate);
      break;
    case Tag::kOriginalReleaseDate:
      if (place.in_scope) start_text(kOriginalReleaseDate);
      break;
    case Tag::kGlobalReleaseDate:
      if (place.record_child) start_text(kGlobalReleaseDate);
      break;
    case Tag::kGlobalOriginalReleaseDate:
      if (place.record_child) start_text(kGlobalOriginalReleaseDate);
      break;
    default: break;
  }
}

// Appends the buffered reference unless it is blank, and empties the buffer itself, so the callers
// in on_end() need not. Duplicates are kept.
void ReleaseReader::add_reference(std::vector<ReleaseResourceReference>& to) {
  const std::string_view reference = trimmed(text_);
  if (!reference.empty()) {
    ReleaseResourceReference entry;
    entry.resource_reference.assign(reference);
    to.push_back(std::move(entry));
  }
  text_.clear();
}

void ReleaseReader::on_end(Tag tag, std::size_t depth) {
  if (tag == Tag::kOther) return;
  if (TitleChoice::handles(tag)) titles_.on_end(tag, depth, text_);
  if (ArtistCollector::handles(tag)) artists_.on_end(tag, depth, text_);
  // Fills a date that is still missing. A text that cannot be parsed leaves the field empty, so a
  // later element of the same name can still supply it; once a date is set, later ones are
  // ignored.
  auto first_date = [this](std::optional<DateTime>& field) {
    if (!field) field = parse_date_or_date_time(trimmed(text_));
    text_.clear();
  };
  switch (tag) {
    case Tag::kGRid:
      // end_text() is true only if on_start() accepted this element. A GRid inside a related
      // release never set the bit, so its end tag changes nothing here. The other captures below
      // work the same way.
      if (end_text(kGrid)) {
        append_identifier(record_->release_ids, text_, IdentifierType::Grid);
        text_.clear();
      }
      break;
    case Tag::kGRIN:
      if (end_text(kGrin)) {
        append_identifier(record_->release_ids, text_, IdentifierType::Grin);
        text_.clear();
      }
      break;
    case Tag::kICPN:
      if (end_text(kIcpn)) {
        append_identifier(record_->release_ids, text_, IdentifierType::Icpn);
        text_.clear();
      }
      break;
    case Tag::kISRC:
      if (end_text(kIsrc)) {
        append_identifier(record_->release_ids, text_, IdentifierType::Isrc);
        text_.clear();
      }
      break;
    case Tag::kReleaseId:
      // The flag belongs to the ReleaseId at depth 2; one nested deeper neither sets nor ends it.
      if (depth == 2) in_release_id_ = false;
      break;
    case Tag::kReleaseType:
      if (end_text(kReleaseType)) {
        const std::string_view value = trimmed(text_);
        if (!value.empty()) record_->release_type = to_release_type(value);
        text_.clear();
      }
      break;
    case Tag::kReleaseReference:
      if (end_text(kReleaseReference)) {
        replace_if_not_empty(record_->release_reference, text_);
        text_.clear();
      }
      break;
    case Tag::kReleaseResourceReference:
      // Tells which of the three meanings on_start() chose. References from group items go to a
      // separate list, because finish() uses them only as a fallback.
      if (end_text(kListReference)) {
        add_reference(record_->resource_references);
      } else if (end_text(kDirectReference)) {
        add_reference(record_->resource_references);
      } else if (end_text(kItemReference)) {
        add_reference(group_references_);
      }
      break;
    case Tag::kReleaseResourceReferenceList: in_reference_list_ = false; break;
    case Tag::kResourceGroupContentItem:
      // The depth 0 stands for "none open". Elements have depth 1 or more, so an unrelated end tag
      // cannot match it.
      if (depth == item_depth_) item_depth_ = 0;
      break;
    case Tag::kResourceGroup:
      if (depth == group_depth_) group_depth_ = 0;
      break;
    case Tag::kReleaseLabelReference:
      if (end_text(kLabelReference)) {
        label_reference_.offer(label_rank_, text_);
        text_.clear();
      }
      break;
    case Tag::kLabelName:
      if (end_text(kLabelName)) {
        const std::string_view value = trimmed(text_);
        // The first non-blank label name wins.
        if (!value.empty() && !record_->label_name) record_->label_name = std::string(value);
        text_.clear();
      }
      break;
    case Tag::kGenreText:
      if (end_text(kGenreText)) {
        // Tests the stored text rather than a flag, so a blank GenreText does not block a
        // following one that has a value.
        if (genre_text_.empty()) genre_text_.assign(trimmed(text_));
        text_.clear();
      }
      break;
    case Tag::kSubGenre:
      if (end_text(kSubGenre)) {
        if (sub_genre_.empty()) sub_genre_.assign(trimmed(text_));
        text_.clear();
      }
      break;
    case Tag::kGenre:
      if (depth == genre_depth_) {
        // A Genre needs its GenreText: a SubGenre alone is dropped, and a missing SubGenre stays
        // nullopt instead of becoming an empty string.
        if (!genre_text_.empty()) {
          Genre genre{genre_text_, std::nullopt};
          if (!sub_genre_.empty()) genre.sub_genre = sub_genre_;
          record_->genres.push_back(std::move(genre));
        }
        genre_depth_ = 0;
      }
      break;
    case Tag::kReleaseDate:
      if (end_text(kReleaseDate)) first_date(release_date_);
      break;
    case Tag::kOriginalReleaseDate:
      if (end_text(kOriginalReleaseDate)) first_date(original_release_date_);
      break;
    case Tag::kGlobalReleaseDate:
      if (end_text(kGlobalReleaseDate)) first_date(global_release_date_);
      break;
    case Tag::kGlobalOriginalReleaseDate:
      if (end_text(kGlobalOriginalReleaseDate)) first_date(global_original_release_date_);
      break;
    default: break;
  }
  scope_.on_end(tag, depth);
}

// Settles what could not be decided while events were still arriving. The titles collector adds
// nothing when it found no title, and that is what the check for the default title relies on.
Release& ReleaseReader::finish() {
  titles_.finish(record_->titles, record_->subtitles);
  if (record_->titles.empty())
    record_->titles.push_back(LocalizedText{default_release_title(version_)});
  artists_.finish(record_->display_artists, record_->display_artist_name);
  // A flat list (ReleaseResourceReferenceList, or a TrackRelease's own reference) names every
  // resource; the resource groups list them again, so they count only without one.
  if (record_->resource_references.empty()) {
    record_->resource_references = std::move(group_references_);
  }
  // Needed on both paths: the vector is either moved from, with unspecified content, or still
  // holds group references that were not used.
  group_references_.clear();
  if (!label_reference_.empty()) record_->label_reference = label_reference_.text;
  // A territory's date (the first territory's), else the global one.
  record_->release_date = release_date_ ? release_date_ : global_release_date_;
  // Each date falls back by itself. With a territory ReleaseDate of 2020-03-01 and only a
  // GlobalOriginalReleaseDate of 1999-01-01, the record gets 2020-03-01 as release date and
  // 1999-01-01 as original release date.
  record_->original_release_date =
      original_release_date_ ? original_release_date_ : global_original_release_date_;
  return *record_;
}

// --- Resources ---------------------------------------------------------------------------

void ResourceReader::begin(ErnVersion version, ResourceType type, std::vector<Resource>* list) {
  version_ = version;
  set_resource_defaults(record_.begin(list), version, type);
  text_.clear();
  capturing_ = 0;
  scope_.begin();
  titles_.begin(TitleChoice::Record::Resource, version);
  artists_.begin();
  edition_depth_ = id_block_depth_ = 0;
}

void ResourceReader::on_start(Tag tag, std::size_t depth, const TagAttributes& attributes) {
  if (tag == Tag::kOther) return;
  scope_.on_start(tag, depth);
  const Place place = scope_.place(depth);
  if (TitleChoice::handles(tag)) titles_.on_start(tag, place, attributes, text_);
  if (ArtistCollector::handles(tag)) artists_.on_start(tag, place, attributes, text_);
  switch (tag) {
    case Tag::kEdition:
      // Remembered so that an id block one level below the edition is accepted as the resource's
      // own.
      if (place.record_child) edition_depth_ = depth;
      break;
    // The resource's own ids: 3.8.x SoundRecordingId / VideoId, 4.2 ResourceId, 4.3 the
    // edition's ResourceId. Related resources and cue sheets carry others.
    case Tag::kResourceIdBlock:
      // Two layouts are accepted. An id block at depth 2 has its ISRC at depth 3; with an edition
      // at depth 2, the block is at 3 and the ISRC at 4. While one block is open, a nested one
      // cannot replace its depth.
      if (id_block_depth_ == 0 &&
          (place.record_child || (edition_depth_ != 0 && depth == edition_depth_ + 1))) {
        id_block_depth_ = depth;
      }
      break;
    case Tag::kISRC:
      if (id_block_depth_ != 0 && depth == id_block_depth_ + 1) {
        text_.clear();
        capturing_ |= kIsrc;
      }
      break;
    // Only the resource's own Duration: previews, clips and samples nest theirs deeper.
    case Tag::kDuration:
      if (place.record_child) {
        text_.clear();
        capturing_ |= kDuration;
      }
      break;
    case Tag::kResourceReference:
      // Taken at any depth; as in the release reader, the last non-blank reference stays.
      text_.clear();
      capturing_ |= kResourceReference;
      break;
    default: break;
  }
}

void ResourceReader::on_end(Tag tag, std::size_t depth) {
  if (tag == Tag::kOther) return;
  if (TitleChoice::handles(tag)) titles_.on_end(tag, depth, text_);
  if (ArtistCollector::handles(tag)) artists_.on_end(tag, depth, text_);
  switch (tag) {
    case Tag::kISRC:
      // The bit is set only for an ISRC directly inside an accepted id block, so those of related
      // resources are passed over. Several accepted ones are all appended.
      if (capturing_ & kIsrc) {
        append_identifier(record_->resource_ids, text_, IdentifierType::Isrc);
        text_.clear();
        capturing_ &= ~kIsrc;
      }
      break;
    case Tag::kResourceIdBlock:
      if (depth == id_block_depth_) id_block_depth_ = 0;
      break;
    case Tag::kEdition:
      if (depth == edition_depth_) edition_depth_ = 0;
      break;
    case Tag::kDuration:
      if (capturing_ & kDuration) {
        const std::string_view value = trimmed(text_);
        if (!value.empty()) {
          // A duration that cannot be parsed leaves the field as it was.
          if (auto duration = parse_duration(value)) record_->duration = *duration;
        }
        text_.clear();
        capturing_ &= ~kDuration;
      }
      break;
    case Tag::kResourceReference:
      if (capturing_ & kResourceReference) {
        replace_if_not_empty(record_->resource_reference, text_);
        text_.clear();
        capturing_ &= ~kResourceReference;
      }
      break;
    default: break;
  }
  scope_.on_end(tag, depth);
}

Resource& ResourceReader::finish() {
  // The collector's finish() needs somewhere to put a subtitle, so it gets this local, which is
  // then discarded.
  std::optional<Texts> subtitles;  // a resource keeps no subtitle
  titles_.finish(record_->titles, subtitles);
  if (record_->titles.empty()) {
    record_->titles.push_back(
        LocalizedText{default_resource_title(version_, record_->resource_type)});
  }
  artists_.finish(record_->display_artists, record_->display_artist_name);
  return *record_;
}

// --- Release deal ------------------------------------------------------------------------

void DealReader::begin(std::vector<Deal>* list) {
  // Dates are gathered in members, not in the record, because they feed two places: the validity
  // period and the start date of the terms.
  record_.begin(list);
  text_.clear();
  start_date_.reset();
  end_date_.reset();
  in_deal_terms_ = in_validity_period_ = in_deal_reference_ = in_release_reference_ = false;
  in_territory_code_ = in_commercial_model_ = in_use_type_ = false;
  in_start_date_ = in_end_date_ = false;
}

// Works from flags instead of depths: an enclosing DealTerms or ValidityPeriod has to be open
// before the elements inside it are captured.
void DealReader::on_start(Tag tag) {
  switch (tag) {
    case Tag::kDealTerms: in_deal_terms_ = true; break;
    case Tag::kDealReference:
      text_.clear();
      in_deal_reference_ = true;
      break;
    case Tag::kDealReleaseReference:
      text_.clear();
      in_release_reference_ = true;
      break;
    case Tag::kTerritoryCode:
      // A TerritoryCode outside DealTerms is not captured, and its end tag finds the flag unset.
      if (in_deal_terms_) {
        text_.clear();
        in_territory_code_ = true;
      }
      break;
    case Tag::kCommercialModelType:
      if (in_deal_terms_) {
        text_.clear();
        in_commercial_model_ = true;
      }
      break;
    case Tag::kUseType:
      if (in_deal_terms_) {
        text_.clear();
        in_use_type_ = true;
      }
      break;
    case Tag::kValidityPeriod:
      if (in_deal_terms_) in_validity_period_ = true;
      break;
    case Tag::kStartDate:
      // A StartDate or EndDate counts only inside a ValidityPeriod, which in turn counts only
      // inside DealTerms.
      if (in_validity_period_) {
        text_.clear();
        in_start_date_ = true;
      }
      break;
    case Tag::kEndDate:
      if (in_validity_period_) {
        text_.clear();
        in_end_date_ = true;
      }
      break;
    default: break;
  }
}

void DealReader::on_end(Tag tag) {
  switch (tag) {
    case Tag::kDealReference: {
      std::string_view value = trimmed(text_);
      if (!value.empty()) record_->deal_reference = std::string(value);
      text_.clear();
      in_deal_reference_ = false;
      break;
    }
    case Tag::kDealReleaseReference:
      if (in_release_reference_) {
        std::string_view value = trimmed(text_);
        // One deal can name several releases, so references add up in document order, while the
        // deal reference above is a single value that the last non-blank text sets.
        if (!value.empty()) record_->release_references.emplace_back(value);
        text_.clear();
        in_release_reference_ = false;
      }
      break;
    case Tag::kTerritoryCode:
      if (in_territory_code_) {
        std::string_view value = trimmed(text_);
        if (!value.empty()) record_->terms.territory_codes.emplace_back(value);
        text_.clear();
        in_territory_code_ = false;
      }
      break;
    case Tag::kCommercialModelType:
      if (in_commercial_model_) {
        std::string_view value = trimmed(text_);
        if (!value.empty())
          record_->terms.commercial_model_types.push_back(to_commercial_model_type(value));
        text_.clear();
        in_commercial_model_ = false;
      }
      break;
    case Tag::kUseType:
      if (in_use_type_) {
        std::string_view value = trimmed(text_);
        if (!value.empty()) record_->terms.use_types.push_back(to_use_type(value));
        text_.clear();
        in_use_type_ = false;
      }
      break;
    case Tag::kStartDate:
      if (in_start_date_) {
        // The date is kept only if it parses; the flag and the buffer are reset either way, so the
        // next capture starts empty.
        read_date(start_date_, text_);
        text_.clear();
        in_start_date_ = false;
      }
      break;
    case Tag::kEndDate:
      if (in_end_date_) {
        read_date(end_date_, text_);
        text_.clear();
        in_end_date_ = false;
      }
      break;
    case Tag::kValidityPeriod:
      // Written at the end tag, when both dates have been read. Either may be nullopt: a period
      // with only a StartDate gives an open end.
      record_->terms.validity_period = ValidityPeriod{start_date_, end_date_};
      in_validity_period_ = false;
      break;
    case Tag::kDealTerms: in_deal_terms_ = false; break;
    default: break;
  }
}

Deal& DealReader::finish() {
  // Copies the period's start date to the terms as well, so it can be read without going through
  // the validity period. It is nullopt if no start date was readable.
  record_->terms.start_date = start_date_;
  return *record_;
}

// --- Party -------------------------------------------------------------------------------

void PartyReader::begin(std::vector<Party>* list) {
  record_.begin(list);
  text_.clear();
  in_reference_ = in_full_name_ = false;
  party_name_depth_ = 0;
  name_.reset();
}

void PartyReader::on_start(Tag tag, std::size_t depth, const TagAttributes& attributes) {
  switch (tag) {
    case Tag::kPartyReference:
      // Only the party's own reference, a direct child of Party, is accepted.
      if (depth == 2) {
        text_.clear();
        in_reference_ = true;
      }
      break;
    case Tag::kPartyName:
      if (depth == 2 && party_name_depth_ == 0) {
        party_name_depth_ = depth;
        // Read from PartyName, since that is the element whose attributes rank the name; the
        // FullName inside it is offered with this rank.
        name_rank_ = rank_of(attributes);
      }
      break;
    case Tag::kFullName:
      // With PartyName at depth 2, the FullName must be at depth 3.
      if (party_name_depth_ != 0 && depth == party_name_depth_ + 1) {
        text_.clear();
        in_full_name_ = true;
      }
      break;
    default: break;
  }
}

void PartyReader::on_end(Tag tag, std::size_t depth) {
  switch (tag) {
    case Tag::kPartyReference:
      if (in_reference_) {
        replace_if_not_empty(record_->party_reference, text_);
        text_.clear();
        in_reference_ = false;
      }
      break;
    case Tag::kFullName:
      if (in_full_name_) {
        // Keeps the best-ranked non-blank name. On equal rank the earlier one stays.
        name_.offer(name_rank_, text_);
        text_.clear();
        in_full_name_ = false;
      }
      break;
    case Tag::kPartyName:
      if (depth == party_name_depth_) party_name_depth_ = 0;
      break;
    default: break;
  }
}

Party& PartyReader::finish() {
  // Without a usable FullName the record's name is left untouched.
  if (!name_.empty()) record_->name = name_.text;
  return *record_;
}

}  // namespace cadenza
