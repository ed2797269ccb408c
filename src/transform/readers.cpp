/*
 * Turns the tag and text events of single records into releases, resources, deals, visibilities
 * and parties. For each record begin resets the reader, on_start decides from tag and depth
 * whether a value or block opens, on_end trims the collected text and stores it, and finish
 * settles what depends on the whole record. Depth counts the record's own element as 1, so its
 * direct children are at 2. Titles, artists, rights lines and contributors go to helper readers
 * that are handed the same text buffer, which is why the order of calls within an event matters.
 */
#include "transform/readers.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "util/duration.h"
#include "xml/chars.h"

namespace cadenza {

namespace {

// The buffer without leading and trailing White_Space.
std::string_view trimmed(const std::string& text) { return xml::trim_white_space(text); }

// Blank text adds nothing. Repeated ids are all kept, in document order.
void append_identifier(Identifiers& ids, const std::string& text, IdentifierType type) {
  std::string_view value = trimmed(text);
  if (value.empty()) return;
  Identifier& id = ids.emplace_back();
  id.value.assign(value);
  id.id_type = type;
}

// A blank element keeps the earlier value or default; otherwise the last one read wins.
void replace_if_not_empty(std::string& field, const std::string& text) {
  std::string_view value = trimmed(text);
  if (!value.empty()) field.assign(value);
}

// Parses the trimmed text as a date (midnight UTC) or a date-time; an unreadable value leaves
// `found` alone.
void read_date(std::optional<DateTime>& found, const std::string& text) {
  std::string_view value = trimmed(text);
  if (value.empty()) return;
  // A later readable date replaces an earlier one, unlike the first_date helper of ReleaseReader,
  // which keeps the first.
  if (auto parsed = parse_date_or_date_time(value)) found = *parsed;
}

}  // namespace

// --- Release -----------------------------------------------------------------------------

void ReleaseReader::begin(ErnVersion version, bool track_release, std::vector<Release>* list) {
  version_ = version;
  set_release_defaults(record_.begin(list), version);
  track_release_ = track_release;
  if (track_release) {
    // Only a starting value: a ReleaseType element that is not blank replaces it in on_end.
    record_->release_type = to_release_type("TrackRelease");
    record_->track_release = true;
  }
  text_.clear();
  capturing_ = 0;
  scope_.begin();
  titles_.begin(TitleChoice::Record::Release, version);
  // The artist reader is bound to the list inside the record, so the record has to be opened above
  // first.
  artists_.begin(record_->display_artists);
  in_release_id_ = in_reference_list_ = false;
  group_depth_ = item_depth_ = genre_depth_ = 0;
  group_references_.clear();
  label_reference_.reset();
  lines_.begin();
  component_depth_ = 0;
  component_count_ = disc_ = 0;
  // Territory dates and global dates are collected apart, because their elements may come in
  // either order; finish chooses between them.
  release_date_.reset();
  original_release_date_.reset();
  global_release_date_.reset();
  global_original_release_date_.reset();
}

void ReleaseReader::on_start(Tag tag, std::size_t depth, const TagAttributes& attributes) {
  // on_end leaves on the same tag, so scope_ and the helpers see start and end events in pairs.
  if (tag == Tag::kOther) return;
  // The scope has to know this tag before place() is asked about it.
  scope_.on_start(tag, depth);
  const Place place = scope_.place(depth);
  const std::uint8_t parts = parts_of(tag);
  if (parts & kTitlePart) titles_.on_start(tag, place, attributes, text_);
  if (parts & kArtistPart) artists_.on_start(tag, place, attributes, text_);
  if (parts & kRightsPart) lines_.on_start(tag, depth, place.in_scope, text_);
  // Only direct children count: for a Genre at depth 3, a GenreText at 4 is taken and one at 5 is
  // not.
  const bool genre_child = genre_depth_ != 0 && depth == genre_depth_ + 1;
  switch (tag) {
    // Only the record's own ReleaseId: related releases and resource groups carry others.
    case Tag::kReleaseId:
      if (place.record_child) in_release_id_ = true;
      break;
    case Tag::kGRid:
      // ReleaseId sits at depth 2, so the release's own ids are at 3; the same tags deeper down
      // are left alone.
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
    case Tag::kProprietaryId:
      if (in_release_id_ && depth == 3) {
        start_text(kProprietaryId);
        // on_end gets no attributes, so they are kept here until the Namespace is needed.
        value_attributes_ = attributes;
      }
      break;
    case Tag::kCatalogNumber:
      if (in_release_id_ && depth == 3) {
        start_text(kCatalogNumber);
        value_attributes_ = attributes;
      }
      break;
    case Tag::kParentalWarningType:
      if (place.in_scope) start_text(kParentalWarning);
      break;
    case Tag::kReleaseType:
      start_text(kReleaseType);
      value_attributes_ = attributes;
      // A ReleaseType is captured at any place, but only one in scope is also listed as written.
      // on_end does not ask for the place, so the answer is remembered here.
      release_type_in_scope_ = place.in_scope;
      break;
    case Tag::kSequenceNumber:
      // Takes only the component's own number; content items carry theirs at a deeper level.
      if (component_depth_ != 0 && depth == component_depth_ + 1) start_text(kComponentSequence);
      break;
    case Tag::kReleaseVisibilityReference:
      if (place.record_child) start_text(kVisibilityReference);
      break;
    case Tag::kReleaseReference: start_text(kReleaseReference); break;
    case Tag::kReleaseResourceReferenceList: in_reference_list_ = true; break;
    case Tag::kReleaseResourceReference:
      // A reference counts in three places: in the flat list, directly in a content item, or
      // directly in a track release. The flat list is tested first, and a reference anywhere else
      // is ignored.
      if (in_reference_list_) {
        start_text(kListReference);
      } else if (item_depth_ != 0 && depth == item_depth_ + 1) {
        start_text(kItemReference);
      } else if (track_release_ && place.record_child) {
        start_text(kDirectReference);
      }
      break;
    case Tag::kResourceGroup:
      // The first group in scope becomes the outer one. Only a group directly inside it can open a
      // component, so with the outer group at depth 3 a component is at 4, and groups nested
      // deeper do not change the disc.
      if (group_depth_ == 0 && place.in_scope) {
        group_depth_ = depth;
      } else if (group_depth_ != 0 && depth == group_depth_ + 1 && component_depth_ == 0 &&
                 attribute_value(attributes, "ResourceGroupType") == "ReleaseComponent") {
        // A component of the release (a disc of a set): its SequenceNumber, else its position.
        component_depth_ = depth;
        // disc_ starts as the component's position, while component_count_ goes on counting
        // whatever SequenceNumber says. If the second of three components gives the number 5 and
        // the others give none, the discs are 1, 5 and 3.
        disc_ = ++component_count_;
      }
      break;
    case Tag::kResourceGroupContentItem:
      // Needs an open group, and keeps the depth of the outermost item so that an item within it
      // cannot take its place.
      if (group_depth_ != 0 && item_depth_ == 0) item_depth_ = depth;
      break;
    case Tag::kReleaseLabelReference:
      if (place.record_child) {
        start_text(kLabelReference);
        label_rank_ = rank_of(attributes);
      }
      break;
    case Tag::kLabelName:
      if (place.in_scope) start_text(kLabelName);
      break;
    case Tag::kGenre:
      // A Genre nested in another does not restart the texts already being collected.
      if (place.in_scope && genre_depth_ == 0) {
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

// Serves the flat list and the grouped references alike; blank references are skipped, and the
// buffer is emptied either way.
void ReleaseReader::add_reference(std::vector<ReleaseResourceReference>& to) {
  const std::string_view reference = trimmed(text_);
  if (!reference.empty()) {
    // A flat list after the resource groups (as ERN 4.x writes them) names as many resources.
    if (to.empty()) to.reserve(std::max<std::size_t>(group_references_.size(), 1));
    ReleaseResourceReference& entry = to.emplace_back();
    entry.resource_reference.assign(reference);
    // The address tells which list is being filled. Grouped references take disc_ as it stands
    // now; those of the flat list get their number in finish.
    if (component_depth_ != 0 && &to == &group_references_) entry.disc_number = disc_;
  }
  text_.clear();
}

void ReleaseReader::on_end(Tag tag, std::size_t depth) {
  if (tag == Tag::kOther) return;
  const std::uint8_t parts = parts_of(tag);
  // The helpers read the buffer before the switch below, whose cases clear it.
  if (parts & kTitlePart) titles_.on_end(tag, depth, text_);
  if (parts & kArtistPart) artists_.on_end(tag, depth, text_);
  if (parts & kRightsPart) lines_.on_end(tag, depth, text_);
  auto first_date = [this](std::optional<DateTime>& field) {
    // The first readable date wins: a date that fails to parse leaves the field empty, so a later
    // element can still fill it.
    if (!field) field = parse_date_or_date_time(trimmed(text_));
    text_.clear();
  };
  switch (tag) {
    case Tag::kGRid:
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
    case Tag::kProprietaryId:
    case Tag::kCatalogNumber:
      // Both kinds of id share this case because both carry a Namespace, taken from the attributes
      // saved at the start tag.
      if (end_text(tag == Tag::kProprietaryId ? kProprietaryId : kCatalogNumber)) {
        const std::string_view value = trimmed(text_);
        if (!value.empty()) {
          record_->release_ids.push_back(
              Identifier{std::string(value),
                         tag == Tag::kProprietaryId ? IdentifierType::ProprietaryId
                                                    : IdentifierType::CatalogNumber,
                         attribute_value(value_attributes_, "Namespace").value_or("")});
        }
        text_.clear();
      }
      break;
    case Tag::kParentalWarningType:
      if (end_text(kParentalWarning)) {
        const std::string_view value = trimmed(text_);
        if (!value.empty()) {
          // The facts are made only once there is a value to put in them, so a blank element
          // creates none. The first warning is kept.
          ReleaseFacts& facts = record_->facts.make();
          if (!facts.parental_warning) facts.parental_warning.emplace(value);
        }
        text_.clear();
      }
      break;
    case Tag::kSequenceNumber:
      if (end_text(kComponentSequence)) {
        std::int32_t n = 0;
        const std::string_view value = trimmed(text_);
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole text has to be a positive number that fits: "2" is taken, while "2a", "0",
        // "-1" or an overflowing number leaves the component's position in disc_.
        if (ec == std::errc() && end == value.data() + value.size() && n > 0) disc_ = n;
        text_.clear();
      }
      break;
    case Tag::kReleaseVisibilityReference:
      if (end_text(kVisibilityReference)) {
        const std::string_view value = trimmed(text_);
        if (!value.empty()) {
          ReleaseFacts& facts = record_->facts.make();
          if (!facts.visibility_reference) facts.visibility_reference.emplace(value);
        }
        text_.clear();
      }
      break;
    case Tag::kReleaseId:
      // A ReleaseId nested deeper must not end the record's own one.
      if (depth == 2) in_release_id_ = false;
      break;
    case Tag::kReleaseType:
      if (end_text(kReleaseType)) {
        const std::string_view value = trimmed(text_);
        if (!value.empty()) {
          // The last type that is not blank decides release_type, while the list below keeps each
          // one in scope with its attributes.
          record_->release_type = to_release_type(value);
          if (release_type_in_scope_) {
            record_->facts.make().release_types_as_written.push_back(
                as_written(value, value_attributes_));
          }
        }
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
      if (end_text(kListReference)) {
        // List and direct references share one list of the record; item references wait in
        // group_references_ until finish knows whether a flat list exists.
        add_reference(record_->resource_references);
      } else if (end_text(kDirectReference)) {
        add_reference(record_->resource_references);
      } else if (end_text(kItemReference)) {
        add_reference(group_references_);
      }
      break;
    case Tag::kReleaseResourceReferenceList: in_reference_list_ = false; break;
    case Tag::kResourceGroupContentItem:
      // Closing by depth keeps an inner item from ending the outer one. A depth of 0 means outside
      // and matches no end tag.
      if (depth == item_depth_) item_depth_ = 0;
      break;
    case Tag::kResourceGroup:
      if (depth == group_depth_) group_depth_ = 0;
      if (depth == component_depth_) component_depth_ = 0;
      break;
    case Tag::kReleaseLabelReference:
      if (end_text(kLabelReference)) {
        // Only offered with its rank here; finish copies the outcome into the record.
        label_reference_.offer(label_rank_, text_);
        text_.clear();
      }
      break;
    case Tag::kLabelName:
      if (end_text(kLabelName)) {
        const std::string_view value = trimmed(text_);
        // The first label name is kept, though PartyResolver::resolve_known may still replace it
        // with the name of the referenced party.
        if (!value.empty() && !record_->label_name) record_->label_name.emplace(value);
        text_.clear();
      }
      break;
    case Tag::kGenreText:
      if (end_text(kGenreText)) {
        // The first text that is not blank is kept for this Genre; the start tag of the next one
        // empties it.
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
        // A Genre without GenreText is dropped, even if it has a SubGenre.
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

// Call it after the record's last end tag: it consumes the grouped references and gives the
// helpers' results to the record. The reader needs begin before the next record.
Release& ReleaseReader::finish() {
  titles_.finish(record_->titles, record_->subtitles);
  if (record_->titles.empty()) {
    record_->titles.push_back(LocalizedText{default_release_title(version_)});
    record_->title_defaulted = true;
  }
  artists_.finish(record_->display_artist_name);
  // Without this test, facts would be made for releases that have no rights lines.
  if (!lines_.empty()) {
    ReleaseFacts& facts = record_->facts.make();
    lines_.finish(facts.p_line, facts.c_line);
  }
  // A flat list (ReleaseResourceReferenceList, or a TrackRelease's own reference) names every
  // resource; the resource groups list them again, so they count only without one, and give
  // the flat list's references their disc numbers.
  if (record_->resource_references.empty()) {
    record_->resource_references = std::move(group_references_);
  } else if (component_count_ != 0) {
    // The first grouped entry with the same reference gives the number: if A2 is listed on discs 1
    // and 2, the flat A2 gets 1. A reference that no group names stays as it was. Each flat entry
    // searches the grouped list from its start.
    for (ReleaseResourceReference& flat : record_->resource_references) {
      for (const ReleaseResourceReference& grouped : group_references_) {
        if (grouped.resource_reference == flat.resource_reference) {
          flat.disc_number = grouped.disc_number;
          break;
        }
      }
    }
  }
  // Needed on both paths: one has copied from the list, the other has moved it away.
  group_references_.clear();
  if (!label_reference_.empty()) record_->label_reference = label_reference_.text;
  // A territory's date (the first territory's), else the global one.
  record_->release_date = release_date_ ? release_date_ : global_release_date_;
  // The original date falls back on its own, so one date may come from a territory and the other
  // from the global element.
  record_->original_release_date =
      original_release_date_ ? original_release_date_ : global_original_release_date_;
  return *record_;
}

// --- Resources ---------------------------------------------------------------------------

void ResourceReader::begin(ErnVersion version, ResourceType type, std::vector<Resource>* list) {
  version_ = version;
  // The record is opened first because the artist and contributor readers below are bound to parts
  // of it.
  set_resource_defaults(record_.begin(list), version, type);
  text_.clear();
  capturing_ = 0;
  scope_.begin();
  titles_.begin(TitleChoice::Record::Resource, version);
  artists_.begin(record_->display_artists);
  lines_.begin();
  contributors_.begin(record_->facts);
  field_ = Field::None;
  // These depths double as flags: 0 means outside such a block, which no element's depth can
  // equal.
  edition_depth_ = id_block_depth_ = 0;
  technical_depth_ = file_depth_ = hash_depth_ = clip_depth_ = 0;
}

void ResourceReader::on_start(Tag tag, std::size_t depth, const TagAttributes& attributes) {
  if (tag == Tag::kOther) return;
  scope_.on_start(tag, depth);
  const Place place = scope_.place(depth);
  const std::uint8_t parts = parts_of(tag);
  if (parts & kTitlePart) titles_.on_start(tag, place, attributes, text_);
  if (parts & kArtistPart) artists_.on_start(tag, place, attributes, text_);
  const bool edition_child = edition_depth_ != 0 && depth == edition_depth_ + 1;
  // Rights lines directly under an Edition count too, although place.in_scope alone may not admit
  // them.
  if (parts & kRightsPart) lines_.on_start(tag, depth, place.in_scope || edition_child, text_);
  if (parts & kContributorPart) contributors_.on_start(tag, place, attributes, text_);
  // This branch returns for each tag in the block, so a Duration or ISRC in there never reaches
  // the switch below, which reads the resource's own values.
  if (technical_depth_ != 0) {
    // Inside a TechnicalDetails block; a clip's or preview's own details are skipped.
    if (clip_depth_ != 0) return;
    const bool block_child = depth == technical_depth_ + 1;
    // True at any level below File. It is worked out before the switch, so the File start tag
    // itself does not count as inside.
    const bool in_file = file_depth_ != 0 && depth > file_depth_;
    switch (tag) {
      case Tag::kClipDetails: clip_depth_ = depth; break;
      case Tag::kTechnicalResourceDetailsReference:
        if (block_child) capture(Field::TechnicalReference, attributes);
        break;
      case Tag::kResourceTypeName:
        // The delivery type is written two levels below the block; a ResourceTypeName directly in
        // the resource is its own type and is read further down.
        if (depth == technical_depth_ + 2) capture(Field::DeliveryType, attributes);
        break;
      case Tag::kCodecType: capture(Field::Codec, attributes); break;
      case Tag::kContainerFormat: capture(Field::ContainerFormat, attributes); break;
      case Tag::kBitRate: capture(Field::BitRate, attributes); break;
      case Tag::kSamplingRate: capture(Field::SamplingRate, attributes); break;
      case Tag::kBitsPerSample: capture(Field::BitsPerSample, attributes); break;
      case Tag::kNumberOfChannels: capture(Field::Channels, attributes); break;
      case Tag::kIsPreview:
        if (block_child) capture(Field::IsPreview, attributes);
        break;
      case Tag::kFile:
        // Only the first File of a block is read: its end sets file_seen_, and later ones never
        // open, so their names, sizes and hashes are ignored.
        if (file_depth_ == 0 && !file_seen_) file_depth_ = depth;
        break;
      case Tag::kURI:
        if (in_file) capture(Field::Uri, attributes);
        break;
      case Tag::kFileName:
        if (in_file) capture(Field::FileName, attributes);
        break;
      case Tag::kFilePath:
        if (in_file) capture(Field::FilePath, attributes);
        break;
      case Tag::kFileSize:
        if (in_file) capture(Field::FileSize, attributes);
        break;
      case Tag::kHashSum:
        // 3.8.x nests the value in a HashSum of its own.
        if (hash_depth_ == 0 && in_file) {
          hash_depth_ = depth;
        } else if (hash_depth_ != 0 && depth == hash_depth_ + 1) {
          capture(Field::HashSumValue, attributes);
        }
        break;
      case Tag::kHashSumValue:
        if (hash_depth_ != 0) capture(Field::HashSumValue, attributes);
        break;
      case Tag::kHashAlgorithm:
        if (hash_depth_ != 0) capture(Field::HashAlgorithm, attributes);
        break;
      default: break;
    }
    return;
  }
  switch (tag) {
    case Tag::kEdition:
      if (place.record_child) edition_depth_ = depth;
      break;
    case Tag::kResourceTypeName:
      if (place.record_child) capture(Field::TypeName, attributes);
      break;
    case Tag::kParentalWarningType:
      if (place.in_scope) capture(Field::ParentalWarning, attributes);
      break;
    case Tag::kTechnicalDetails:
      // Opens one file entry. The fields of the block before are reset here, so that nothing
      // carries over from one block to the next.
      if (technical_depth_ == 0 && (place.in_scope || edition_child)) {
        technical_depth_ = depth;
        technical_ = TechnicalFile{};
        file_seen_ = false;
        file_name_.clear();
        file_path_.clear();
      }
      break;
    // The resource's own ids: 3.8.x SoundRecordingId / VideoId, 4.2 ResourceId, 4.3 the
    // edition's ResourceId. Related resources and cue sheets carry others.
    case Tag::kResourceIdBlock:
      if (id_block_depth_ == 0 &&
          (place.record_child || (edition_depth_ != 0 && depth == edition_depth_ + 1))) {
        id_block_depth_ = depth;
      }
      break;
    case Tag::kISRC:
      // Only a direct child of the open id block is one of this resource's own ids.
      if (id_block_depth_ != 0 && depth == id_block_depth_ + 1) {
        text_.clear();
        // These three values use bits of capturing_ rather than field_, so end_field does not
        // handle them; their own cases in on_end do.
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
      text_.clear();
      capturing_ |= kResourceReference;
      break;
    default: break;
  }
}

namespace {

// Accepts digits and nothing else: "1024" gives 1024, while "1024 KB", "-1", blank text or a
// number beyond 64 bits gives no value rather than part of one.
std::optional<std::uint64_t> read_count(std::string_view value) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

std::optional<std::uint32_t> to_u32(std::optional<double> value) {
  // Written as !(x >= 0) so that a NaN is refused together with negative numbers; x < 0 would let
  // it through to the cast.
  if (!value || !(*value >= 0) || *value >= 4294967296.0) return std::nullopt;
  // The cast cuts off the fraction, so adding a half rounds to the nearest number: 2.6 becomes 3.1
  // and then 3.
  return static_cast<std::uint32_t>(*value + 0.5);
}

// A rate in the unit its UnitOfMeasure names, in base units times scale (bit rates in kbps,
// sampling rates in Hz).
std::optional<std::uint32_t> read_rate(std::string_view value, const TagAttributes& attributes,
                                       double default_factor,
                                       std::initializer_list<std::pair<std::string_view, double>>
                                           units) {
  std::optional<double> number = parse_decimal(value);
  if (!number) return std::nullopt;
  // A missing unit and one that is not in the list both leave the default factor in use.
  double factor = default_factor;
  if (auto unit = attribute_value(attributes, "UnitOfMeasure")) {
    for (const auto& [name, f] : units) {
      if (*unit == name) factor = f;
    }
  }
  // With the sampling units, 44.1 in kHz becomes 44.1 * 1000 and is stored as 44100.
  return to_u32(*number * factor);
}

}  // namespace

// Stores the text of the open capture in the slot that field_ names, then closes the capture.
// Blank text stores nothing, so a later element can still fill the slot.
void ResourceReader::end_field() {
  const Field field = field_;
  // Reset before the early return below, so that a blank value closes its capture as well.
  field_ = Field::None;
  const std::string_view value = trimmed(text_);
  if (value.empty()) {
    text_.clear();
    return;
  }
  auto set = [&](std::optional<std::string>& slot) {
    // The first value that is not blank wins for the slots set this way.
    if (!slot) slot.emplace(value);
  };
  TechnicalFile& t = technical_;
  switch (field) {
    case Field::None: break;
    case Field::TypeName: {
      ResourceFacts& facts = record_->facts.make();
      // The type is kept with its attributes beside resource_type, which was already given to
      // begin.
      if (!facts.type_as_written) facts.type_as_written = as_written(value, field_attributes_);
      break;
    }
    case Field::ParentalWarning: set(record_->facts.make().parental_warning); break;
    case Field::TechnicalReference: set(t.technical_reference); break;
    case Field::DeliveryType: set(t.delivery_type); break;
    case Field::Codec:
      if (!t.codec) t.codec = as_written(value, field_attributes_);
      break;
    case Field::ContainerFormat:
      if (!t.container_format) t.container_format = as_written(value, field_attributes_);
      break;
    case Field::BitRate:
      if (!t.bitrate) {
        // Stored in kbps, so 320000 bps becomes 320 and 1.5 Mbps becomes 1500. A value that cannot
        // be read leaves the slot empty for a later BitRate.
        t.bitrate = read_rate(value, field_attributes_, 1,
                              {{"bps", 0.001}, {"kbps", 1}, {"Mbps", 1000}, {"Gbps", 1e6}});
      }
      break;
    case Field::SamplingRate:
      if (!t.sample_rate) {
        t.sample_rate = read_rate(value, field_attributes_, 1,
                                  {{"Hz", 1}, {"kHz", 1000}, {"MHz", 1e6}, {"GHz", 1e9}});
      }
      break;
    case Field::BitsPerSample:
      if (!t.bits_per_sample) t.bits_per_sample = to_u32(parse_decimal(value));
      break;
    case Field::Channels:
      if (!t.channels) t.channels = to_u32(parse_decimal(value));
      break;
    case Field::IsPreview:
      // Text other than these four forms changes nothing. Here a later element replaces an earlier
      // one.
      if (value == "true" || value == "1") t.is_preview = true;
      if (value == "false" || value == "0") t.is_preview = false;
      break;
    case Field::Uri: set(t.uri); break;
    case Field::FileName:
      // Name and path are held back until the block ends, since either may come first and a URI
      // makes both needless.
      if (file_name_.empty()) file_name_.assign(value);
      break;
    case Field::FilePath:
      if (file_path_.empty()) file_path_.assign(value);
      break;
    case Field::HashSumValue: set(t.hash_sum); break;
    case Field::HashAlgorithm:
      if (!t.hash_algorithm) t.hash_algorithm = as_written(value, field_attributes_);
      break;
    case Field::FileSize:
      if (!t.file_size) t.file_size = read_count(value);
      break;
  }
  text_.clear();
}

void ResourceReader::on_end(Tag tag, std::size_t depth) {
  if (tag == Tag::kOther) return;
  const std::uint8_t parts = parts_of(tag);
  if (parts & kTitlePart) titles_.on_end(tag, depth, text_);
  if (parts & kArtistPart) artists_.on_end(tag, depth, text_);
  if (parts & kRightsPart) lines_.on_end(tag, depth, text_);
  if (parts & kContributorPart) contributors_.on_end(tag, depth, text_);
  // A capture ends at the next end tag of a known element, without comparing tags, as the captured
  // elements hold plain text. It has to come before the depth tests, which are for blocks only.
  if (field_ != Field::None) {
    end_field();
    return;
  }
  if (technical_depth_ != 0 && depth >= technical_depth_) {
    // Blocks are closed by depth alone. Each open block has a depth of its own, and a closed one
    // is 0, so at most one of these branches fits.
    if (depth == clip_depth_) {
      clip_depth_ = 0;
    } else if (depth == hash_depth_) {
      hash_depth_ = 0;
    } else if (depth == file_depth_) {
      file_depth_ = 0;
      file_seen_ = true;
    } else if (depth == technical_depth_) {
      technical_depth_ = 0;
      // The two are joined without a separator: "audio/" and "A1.flac" give "audio/A1.flac". A URI
      // takes precedence, and a path without a file name gives none.
      if (!technical_.uri && !file_name_.empty()) technical_.uri = file_path_ + file_name_;
      // Each block adds an entry, even if none of its values could be read. The moved-from object
      // is replaced when the next block opens.
      record_->facts.make().files.push_back(std::move(technical_));
    }
    return;
  }
  switch (tag) {
    case Tag::kISRC:
      if (capturing_ & kIsrc) {
        append_identifier(record_->resource_ids, text_, IdentifierType::Isrc);
        text_.clear();
        capturing_ &= ~kIsrc;
      }
      break;
    case Tag::kResourceIdBlock:
      // Only the end at the recorded depth closes the block, after which another id block may
      // open.
      if (depth == id_block_depth_) id_block_depth_ = 0;
      break;
    case Tag::kEdition:
      if (depth == edition_depth_) edition_depth_ = 0;
      break;
    case Tag::kDuration:
      if (capturing_ & kDuration) {
        const std::string_view value = trimmed(text_);
        if (!value.empty()) {
          // A duration that cannot be parsed leaves the record's value as it was.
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
  // The title reader yields a list of subtitles, but a resource keeps one text, so they go into a
  // local first and only the front one is stored.
  std::optional<Texts> subtitles;
  titles_.finish(record_->titles, subtitles);
  if (subtitles && !subtitles->empty()) {
    record_->facts.make().subtitle = std::move(subtitles->front().text);
  }
  if (!lines_.empty()) {
    ResourceFacts& facts = record_->facts.make();
    lines_.finish(facts.p_line, facts.c_line);
  }
  // Tested after the title reader has handed over its titles, so the default appears only when
  // there were none. Its wording depends on version and type.
  if (record_->titles.empty()) {
    record_->titles.push_back(
        LocalizedText{default_resource_title(version_, record_->resource_type)});
  }
  artists_.finish(record_->display_artist_name);
  return *record_;
}

// --- Release deal ------------------------------------------------------------------------

namespace {

// Text other than these four forms gives no value, which lets a caller choose between a default
// and leaving the field empty.
std::optional<bool> read_boolean(std::string_view value) {
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  return std::nullopt;
}

}  // namespace

// Starts one group of deals, appended to the caller's list or to own_ when there is none.
void DealReader::begin(std::vector<Deal>* list) {
  own_.clear();
  list_ = list != nullptr ? list : &own_;
  // Marks where this group begins: if the list already holds 3 deals, first_ is 3 and finish
  // leaves positions 0 to 2 alone.
  first_ = list_->size();
  in_deal_ = in_terms_ = false;
  release_references_.clear();
  effective_date_.reset();
  text_.clear();
  capture_ = Capture::None;
}

void DealReader::on_start(Tag tag, std::size_t depth, const TagAttributes& attributes) {
  if (tag == Tag::kOther) return;
  if (depth == 2) {
    switch (tag) {
      case Tag::kDealReleaseReference: capture(Capture::ReleaseReference); break;
      case Tag::kEffectiveDate: capture(Capture::EffectiveDate); break;
      case Tag::kDeal:
        // The deal is remembered by position, since adding the next one may move the whole list
        // and leave a pointer stale.
        current_ = list_->size();
        list_->emplace_back();
        in_deal_ = true;
        // Without this reset, a deal that has no dates would take over those of the deal before
        // it.
        start_date_.reset();
        end_date_.reset();
        break;
      default: break;
    }
    return;
  }
  // Below depth 2, only what lies inside a Deal is of interest.
  if (!in_deal_) return;
  if (depth == 3) {
    if (tag == Tag::kDealReference) capture(Capture::DealReference);
    if (tag == Tag::kDealTerms) in_terms_ = true;
    return;
  }
  if (!in_terms_) return;
  if (depth == 4) {
    // Kept for the end tag, where the type as written and the currency are read from them.
    capture_attributes_ = attributes;
    switch (tag) {
      case Tag::kTerritoryCode: capture(Capture::Territory); break;
      case Tag::kExcludedTerritoryCode: capture(Capture::ExcludedTerritory); break;
      case Tag::kCommercialModelType: capture(Capture::CommercialModel); break;
      case Tag::kUseType: capture(Capture::Use); break;
      case Tag::kTakeDown: capture(Capture::TakeDown); break;
      case Tag::kAllDealsCancelled: capture(Capture::AllDealsCancelled); break;
      case Tag::kIsPreOrderDeal: capture(Capture::IsPreOrderDeal); break;
      case Tag::kIsPromotional: capture(Capture::IsPromotional); break;
      case Tag::kPreOrderReleaseDate: capture(Capture::PreOrderReleaseDate); break;
      case Tag::kPreOrderPreviewDate: capture(Capture::PreOrderPreviewDate); break;
      case Tag::kReleaseDisplayStartDate: capture(Capture::ReleaseDisplayStart); break;
      case Tag::kTrackListingPreviewStartDate: capture(Capture::TrackListingPreviewStart); break;
      case Tag::kCoverArtPreviewStartDate: capture(Capture::CoverArtPreviewStart); break;
      case Tag::kClipPreviewStartDate: capture(Capture::ClipPreviewStart); break;
      case Tag::kValidityPeriod:
        in_validity_period_ = true;
        // Each period starts empty, whereas start_date_ and end_date_ run on through the whole
        // deal.
        period_ = ValidityPeriod{};
        break;
      case Tag::kPriceInformation: {
        in_price_ = true;
        price_ = Price{};
        // 4.x writes the price type as an attribute of PriceInformation.
        if (auto type = attribute_value(attributes, "PriceType")) {
          const std::string value = as_written(xml::trim_white_space(*type), attributes);
          // Only a first value: a PriceType child of the same PriceInformation replaces it when
          // its end tag is read.
          if (!value.empty()) price_.price_type = value;
        }
        break;
      }
      case Tag::kDistributionChannel:
      case Tag::kExcludedDistributionChannel:
        in_channel_ = true;
        // Both channel elements are read the same way; this flag alone decides at the end which
        // list gets the name.
        excluded_channel_ = tag == Tag::kExcludedDistributionChannel;
        channel_id_.clear();
        channel_name_.clear();
        break;
      default: break;
    }
    return;
  }
  if (depth == 5) {
    capture_attributes_ = attributes;
    switch (tag) {
      // 3.8.x puts the use types in a Usage.
      case Tag::kUseType: capture(Capture::Use); break;
      case Tag::kStartDate:
        // The flag keeps out a StartDate that has some other parent at depth 4.
        if (in_validity_period_) capture(Capture::StartDate);
        break;
      case Tag::kEndDate:
        if (in_validity_period_) capture(Capture::EndDate);
        break;
      case Tag::kPriceType:
        if (in_price_) capture(Capture::PriceType);
        break;
      case Tag::kPriceCode:
        if (in_price_) capture(Capture::PriceCode);
        break;
      case Tag::kWholesalePricePerUnit:
        if (in_price_) capture(Capture::WholesalePrice);
        break;
      case Tag::kSuggestedRetailPrice:
        if (in_price_) capture(Capture::SuggestedRetailPrice);
        break;
      case Tag::kPartyId:
        if (in_channel_) capture(Capture::ChannelPartyId);
        break;
      default: break;
    }
    return;
  }
  // A channel's name is one level below its id: PartyId is at depth 5, and FullName is at 6.
  if (depth == 6 && tag == Tag::kFullName && in_channel_) capture(Capture::ChannelFullName);
}

void DealReader::on_end(Tag tag, std::size_t depth) {
  if (tag == Tag::kOther) return;
  // While a capture is open, the next end tag of a known element belongs to it. The return below
  // keeps the containers from being handled in the same call.
  if (capture_ != Capture::None) {
    const Capture what = capture_;
    capture_ = Capture::None;
    // A view into text_, so the buffer may be cleared only after the switch has used it.
    const std::string_view value = trimmed(text_);
    auto date = [&](std::optional<DateTime>& field) { read_date(field, text_); };
    auto optional_text = [&](std::optional<std::string>& field) {
      if (!value.empty()) field.emplace(value);
    };
    switch (what) {
      case Capture::None: break;
      case Capture::ReleaseReference:
        // Gathered for the whole group, because references and deals are siblings; finish hands
        // them to each deal.
        if (!value.empty()) release_references_.emplace_back(value);
        break;
      case Capture::EffectiveDate: date(effective_date_); break;
      case Capture::DealReference:
        if (!value.empty()) deal().deal_reference.emplace(value);
        break;
      case Capture::Territory:
        if (!value.empty()) deal().terms.territory_codes.emplace_back(value);
        break;
      case Capture::ExcludedTerritory:
        if (!value.empty()) deal().terms.excluded_territory_codes.emplace_back(value);
        break;
      case Capture::CommercialModel:
        if (!value.empty()) {
          DealTerms& terms = deal().terms;
          // Both lists grow together, so the same index gives the recognised type and its text as
          // written. The use types below keep the same rule.
          terms.commercial_model_types.push_back(to_commercial_model_type(value));
          terms.commercial_models_as_written.push_back(as_written(value, capture_attributes_));
        }
        break;
      case Capture::Use:
        if (!value.empty()) {
          DealTerms& terms = deal().terms;
          terms.use_types.push_back(to_use_type(value));
          terms.use_types_as_written.push_back(as_written(value, capture_attributes_));
        }
        break;
      case Capture::StartDate:
        // The date goes to two places: the running dates of the deal, where the last readable one
        // wins, and the period being read now.
        read_date(start_date_, text_);
        read_date(period_.start, text_);
        break;
      case Capture::EndDate:
        read_date(end_date_, text_);
        read_date(period_.end, text_);
        break;
      case Capture::TakeDown:
        // Text that is not a boolean counts as false here. IsPreOrderDeal and IsPromotional stay
        // empty instead, so there an unreadable value differs from false.
        deal().terms.take_down = read_boolean(value).value_or(false);
        break;
      case Capture::AllDealsCancelled:
        deal().terms.all_deals_cancelled = read_boolean(value).value_or(false);
        break;
      case Capture::IsPreOrderDeal: deal().terms.is_pre_order_deal = read_boolean(value); break;
      case Capture::IsPromotional: deal().terms.is_promotional = read_boolean(value); break;
      case Capture::PreOrderReleaseDate: date(deal().terms.pre_order_release_date); break;
      case Capture::PreOrderPreviewDate: date(deal().terms.pre_order_preview_date); break;
      case Capture::ReleaseDisplayStart: date(deal().terms.release_display_start); break;
      case Capture::TrackListingPreviewStart:
        date(deal().terms.track_listing_preview_start);
        break;
      case Capture::CoverArtPreviewStart: date(deal().terms.cover_art_preview_start); break;
      case Capture::ClipPreviewStart: date(deal().terms.clip_preview_start); break;
      case Capture::PriceType:
        if (!value.empty()) price_.price_type = as_written(value, capture_attributes_);
        break;
      case Capture::PriceCode: optional_text(price_.price_code); break;
      case Capture::WholesalePrice:
        optional_text(price_.wholesale_price);
        // The currency is an attribute of the amount's own element, so each amount carries its
        // own.
        price_.wholesale_currency = attribute_value(capture_attributes_, "CurrencyCode");
        break;
      case Capture::SuggestedRetailPrice:
        optional_text(price_.suggested_retail_price);
        price_.suggested_retail_currency = attribute_value(capture_attributes_, "CurrencyCode");
        break;
      case Capture::ChannelPartyId:
        // The first id that is not blank is kept. It serves only as a fallback for the name.
        if (channel_id_.empty()) channel_id_.assign(value);
        break;
      case Capture::ChannelFullName:
        if (channel_name_.empty()) channel_name_.assign(value);
        break;
    }
    text_.clear();
    return;
  }
  switch (tag) {
    case Tag::kValidityPeriod:
      if (depth == 4 && in_validity_period_) {
        in_validity_period_ = false;
        DealTerms& terms = deal().terms;
        // validity_period is overwritten at each period with the running dates, while
        // validity_periods gets one entry per element. Two periods therefore leave two entries in
        // the list and the last dates read in the single field.
        terms.validity_period = ValidityPeriod{start_date_, end_date_};
        terms.validity_periods.push_back(period_);
      }
      break;
    case Tag::kPriceInformation:
      if (depth == 4 && in_price_) {
        in_price_ = false;
        // Moving is enough, as price_ is set anew when the next PriceInformation opens.
        deal().terms.prices.push_back(std::move(price_));
      }
      break;
    case Tag::kDistributionChannel:
    case Tag::kExcludedDistributionChannel:
      if (depth == 4 && in_channel_) {
        in_channel_ = false;
        // The name is preferred to the id, and with neither the channel is dropped. The reference
        // lets the chosen string be moved out; both are cleared when the next channel opens.
        std::string& name = channel_name_.empty() ? channel_id_ : channel_name_;
        if (!name.empty()) {
          DealTerms& terms = deal().terms;
          (excluded_channel_ ? terms.excluded_distribution_channels : terms.distribution_channels)
              .push_back(std::move(name));
        }
      }
      break;
    case Tag::kDealTerms:
      if (depth == 3) in_terms_ = false;
      break;
    case Tag::kDeal:
      if (depth == 2 && in_deal_) {
        in_deal_ = in_terms_ = false;
        // Stored when the deal closes, once all its periods have been read; it stays empty if none
        // had a readable start.
        deal().terms.start_date = start_date_;
      }
      break;
    default: break;
  }
}

// Call it at the end of the group. References and the effective date may come after the deals they
// apply to, so each deal gets its copy only now: with two references and three deals, all three
// carry both.
void DealReader::finish() {
  for (std::size_t i = first_; i < list_->size(); ++i) {
    Deal& d = (*list_)[i];
    d.release_references = release_references_;
    d.effective_date = effective_date_;
  }
}

// --- Release visibility ------------------------------------------------------------------

void VisibilityReader::begin(std::vector<Visibility>* list) {
  record_.begin(list);
  text_.clear();
  // kOther stands for no open capture, which works because on_start never captures that tag.
  capture_ = Tag::kOther;
}

void VisibilityReader::on_start(Tag tag, std::size_t depth) {
  if (depth != 2) return;
  switch (tag) {
    case Tag::kVisibilityReference:
    case Tag::kReleaseDisplayStartDate:
    case Tag::kCoverArtPreviewStartDate:
    case Tag::kTrackListingPreviewStartDate:
    case Tag::kClipPreviewStartDate:
      text_.clear();
      // The tag itself is the capture state, so on_end can both match it and choose the field by
      // it.
      capture_ = tag;
      break;
    default: break;
  }
}

void VisibilityReader::on_end(Tag tag, std::size_t depth) {
  // An unknown tag that ends at depth 2 with nothing captured does pass this test; it then meets
  // the default case and merely clears the buffer.
  if (depth != 2 || tag != capture_) return;
  capture_ = Tag::kOther;
  Visibility& v = *record_;
  switch (tag) {
    case Tag::kVisibilityReference: replace_if_not_empty(v.reference, text_); break;
    case Tag::kReleaseDisplayStartDate: read_date(v.release_display_start, text_); break;
    case Tag::kCoverArtPreviewStartDate: read_date(v.cover_art_preview_start, text_); break;
    case Tag::kTrackListingPreviewStartDate: read_date(v.track_listing_preview_start, text_); break;
    case Tag::kClipPreviewStartDate: read_date(v.clip_preview_start, text_); break;
    default: break;
  }
  text_.clear();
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
      // Only the party's own reference counts; one nested deeper may name some other party.
      if (depth == 2) {
        text_.clear();
        in_reference_ = true;
      }
      break;
    case Tag::kPartyName:
      if (depth == 2 && party_name_depth_ == 0) {
        party_name_depth_ = depth;
        // The rank comes from the attributes of PartyName, but the text comes from its FullName,
        // so it is kept until that ends.
        name_rank_ = rank_of(attributes);
      }
      break;
    case Tag::kFullName:
      // Only a FullName directly inside the open PartyName is a candidate for the name.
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
        // A party may have several names; each is offered with its rank, and finish takes the one
        // that name_ holds.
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
  // A party without a name leaves the field unset, and PartyResolver then passes it over when it
  // builds its index.
  if (!name_.empty()) record_->name = name_.text;
  return *record_;
}

}  // namespace cadenza
