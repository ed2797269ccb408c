/*
 * Turns the tags and character data of one record into its titles, display artists, rights lines
 * and contributors, with helpers that read attributes and rank rival values. The collectors share
 * one pattern: a start tag in an accepted place clears the reader's text buffer and sets a capture
 * bit, the reader appends text, and the end tag trims and stores it. A container's stored depth
 * tells its direct children from deeper elements. begin() must run before each record. Titles,
 * rights lines and the display artist name wait for finish(), while artists and contributors are
 * built directly in the record.
 */
#include "transform/record_parts.h"

#include <utility>

#include "xml/chars.h"
#include "xml/escape.h"
#include "xml/reader.h"

namespace cadenza {

namespace {

// The result is a view into text, so callers must copy it out before they clear the buffer.
std::string_view trimmed(const std::string& text) { return xml::trim_white_space(text); }

// Keeps the first non-empty value: ERN gives one TitleText and one SubTitle per container.
void keep_first(std::string& field, const std::string& text) {
  // A blank first value leaves the field empty, so a later element that has text can still fill
  // it.
  if (!field.empty()) return;
  field.assign(trimmed(text));
}

}  // namespace

// Rebuilds a start tag event from the saved tag content, so that the XML reader's own attribute
// iterator does the parsing. Gives nullopt when the attribute is absent or its references cannot
// be expanded; an attribute present but empty gives an empty string.
std::optional<std::string> attribute_value(const TagAttributes& attributes,
                                           std::string_view name) {
  if (attributes.tag.empty()) return std::nullopt;
  xml::Event event;
  event.kind = xml::EventKind::StartTag;
  event.content = attributes.tag;
  event.name_length = attributes.name_length;
  xml::AttributeIterator it(event);
  xml::Attribute attribute;
  while (it.next(attribute) == xml::AttributeIterator::Step::Attribute) {
    if (attribute.name != name) continue;
    std::string scratch;
    auto expanded = xml::expand_references(attribute.value, scratch);
    if (!expanded) return std::nullopt;
    // Copied into a string of its own, because scratch, which the expansion may have used, ends
    // with this block.
    return std::string(expanded.value());
  }
  return std::nullopt;
}

// The comparison is exact, hence the need for trimmed input. "UserDefined" with UserDefinedValue="
// Remix " gives "Remix"; with that attribute missing or blank it stays "UserDefined".
std::string as_written(std::string_view trimmed_text, const TagAttributes& attributes) {
  if (trimmed_text == "UserDefined") {
    if (auto value = attribute_value(attributes, "UserDefinedValue")) {
      const std::string_view v = xml::trim_white_space(*value);
      if (!v.empty()) return std::string(v);
    }
  }
  return std::string(trimmed_text);
}

void RankedText::offer(int r, std::string_view value) {
  value = xml::trim_white_space(value);
  // Equal ranks are refused, which is what keeps the first among equals. With offers of "A" at 1,
  // "B" at 1 and "C" at 4, A is kept, B is dropped and C replaces A. Blank values are refused
  // whatever their rank, so a rank of 0 or more implies a text.
  if (value.empty() || r <= rank) return;
  rank = r;
  text.assign(value);
  // A subtitle belongs to the text it came with and must not outlive it.
  subtitle.clear();
}

// --- Titles ------------------------------------------------------------------------------

void TitleChoice::begin(Record record, ErnVersion version) {
  // open_rank_ and display_text_rank_ are not reset here: each is set by the start tag of its
  // element before the end tag reads it.
  record_ = record;
  version_ = version;
  capturing_ = 0;
  in_release_title_ = false;
  release_titles_.clear();
  release_subtitle_.clear();
  // kSlots doubles as the mark for no open container.
  open_ = kSlots;
  open_depth_ = 0;
  pending_.reset();
  for (RankedText& slot : slots_) slot.reset();
}

void TitleChoice::on_start(Tag tag, const Place& place, const TagAttributes& attributes,
                           std::string& text) {
  // Opens a title container unless one is already open, so containers do not nest. The rank is
  // taken now because end tags carry no attributes.
  auto open = [&](Slot slot, bool allowed) {
    if (open_ != kSlots || !allowed) return;
    open_ = slot;
    open_depth_ = place.depth;
    open_rank_ = rank_of(attributes);
    pending_.reset();
  };
  // TitleText and SubTitle count just as direct children of the open container; deeper ones are
  // ignored.
  const bool in_container = open_ != kSlots && place.depth == open_depth_ + 1;
  switch (tag) {
    case Tag::kReleaseTitle:
      if (record_ == Record::Release) in_release_title_ = true;
      break;
    case Tag::kTitleText:
      // Tested before in_container, so inside a ReleaseTitle the text goes to the release titles
      // at whatever depth it stands.
      if (in_release_title_) {
        text.clear();
        capturing_ |= kReleaseTitleText;
      } else if (in_container) {
        text.clear();
        capturing_ |= kTitleText;
      }
      break;
    case Tag::kSubTitle:
      if (in_release_title_) {
        text.clear();
        capturing_ |= kReleaseSubTitle;
      } else if (in_container) {
        text.clear();
        capturing_ |= kSubTitle;
      }
      break;
    case Tag::kReferenceTitle: open(kReference, place.record_child); break;
    // Title is accepted in the first territory block as well, while the other containers must be
    // direct children of the record.
    case Tag::kTitle: open(kTitle, place.in_scope); break;
    case Tag::kDisplayTitle: open(kDisplayTitle, place.record_child); break;
    case Tag::kAdditionalTitle: open(kAdditional, place.record_child); break;
    case Tag::kDisplayTitleText:
      if (place.record_child) {
        text.clear();
        capturing_ |= kDisplayText;
        display_text_rank_ = rank_of(attributes);
      }
      break;
    default: break;
  }
}

void TitleChoice::on_end(Tag tag, std::size_t depth, std::string& text) {
  // Ends the open container and moves its title into the slot if it outranks what is there. The
  // depth check keeps a nested element of the same name from closing the outer one. For example,
  // Titles ranked 1, 0 and 5 leave the first in place until the third replaces it. A container
  // with a subtitle but no text is discarded.
  auto close = [&](Slot slot) {
    if (open_ != slot || depth != open_depth_) return;
    RankedText& kept = slots_[slot];
    if (!pending_.text.empty() && open_rank_ > kept.rank) {
      // Swapping text and subtitle together keeps the pair matched, and the old values land in
      // pending_, which is reset below.
      std::swap(kept.text, pending_.text);
      std::swap(kept.subtitle, pending_.subtitle);
      kept.rank = open_rank_;
    }
    pending_.reset();
    open_ = kSlots;
  };
  switch (tag) {
    case Tag::kTitleText:
      if (capturing_ & kReleaseTitleText) {
        const std::string_view value = trimmed(text);
        // No ranking here: each non-blank TitleText becomes a title, in document order.
        if (!value.empty()) release_titles_.emplace_back().text.assign(value);
        capturing_ &= ~kReleaseTitleText;
        text.clear();
      } else if (capturing_ & kTitleText) {
        keep_first(pending_.text, text);
        capturing_ &= ~kTitleText;
        text.clear();
      }
      break;
    case Tag::kSubTitle:
      if (capturing_ & kReleaseSubTitle) {
        keep_first(release_subtitle_, text);
        capturing_ &= ~kReleaseSubTitle;
        text.clear();
      } else if (capturing_ & kSubTitle) {
        keep_first(pending_.subtitle, text);
        capturing_ &= ~kSubTitle;
        text.clear();
      }
      break;
    case Tag::kReleaseTitle: in_release_title_ = false; break;
    case Tag::kReferenceTitle: close(kReference); break;
    case Tag::kTitle: close(kTitle); break;
    case Tag::kDisplayTitle: close(kDisplayTitle); break;
    case Tag::kAdditionalTitle: close(kAdditional); break;
    case Tag::kDisplayTitleText:
      if (capturing_ & kDisplayText) {
        // This element holds its text directly, so it is offered to its slot without passing
        // through pending_.
        slots_[kDisplayTitleText].offer(display_text_rank_, text);
        capturing_ &= ~kDisplayText;
        text.clear();
      }
      break;
    default: break;
  }
}

// Any ReleaseTitle text wins outright; otherwise the first filled slot in the order for the record
// kind and version supplies one title. When nothing was found, both outputs are left untouched.
void TitleChoice::finish(Texts& titles, std::optional<Texts>& subtitles) {
  if (!release_titles_.empty()) {
    titles = std::move(release_titles_);
    // A moved-from container has no guaranteed content, so it is emptied explicitly.
    release_titles_.clear();
    if (!release_subtitle_.empty()) subtitles = Texts{{release_subtitle_}};
    return;
  }
  // Each order must list all the slots: the loop below reads kSlots entries through a plain
  // pointer, so a new Slot needs a place in all four arrays.
  static constexpr Slot kRelease38[] = {kReference, kTitle, kDisplayTitle, kDisplayTitleText,
                                         kAdditional};
  static constexpr Slot kRelease4[] = {kDisplayTitle, kDisplayTitleText, kReference, kTitle,
                                       kAdditional};
  static constexpr Slot kResource38[] = {kReference, kTitle, kDisplayTitle, kDisplayTitleText,
                                         kAdditional};
  // Title is the element a resource title was always read from, so it leads in 4.x too.
  static constexpr Slot kResource4[] = {kTitle, kDisplayTitle, kDisplayTitleText, kReference,
                                        kAdditional};
  const bool v38 = version_ == ErnVersion::V3_8_2;
  const Slot* order = record_ == Record::Release ? (v38 ? kRelease38 : kRelease4)
                                                 : (v38 ? kResource38 : kResource4);
  // Slot order outranks rank, which counts just within one slot. In a 4.x release, a DisplayTitle
  // of rank 0 is chosen over a Title of rank 5.
  for (std::size_t i = 0; i < kSlots; ++i) {
    const RankedText& slot = slots_[order[i]];
    if (slot.empty()) continue;
    titles.emplace_back().text = slot.text;
    if (!slot.subtitle.empty()) subtitles = Texts{{slot.subtitle}};
    return;
  }
}

// --- Display artists ---------------------------------------------------------------------

void ArtistCollector::begin(DisplayArtists& artists) {
  capturing_ = 0;
  artist_depth_ = party_name_depth_ = 0;
  artists_ = &artists;
  artist_ = nullptr;
  display_name_.reset();
}

void ArtistCollector::on_start(Tag tag, const Place& place, const TagAttributes& attributes,
                               std::string& text) {
  const bool artist_child = artist_depth_ != 0 && place.depth == artist_depth_ + 1;
  switch (tag) {
    case Tag::kDisplayArtist:
      // Adding to the list may move its elements, but this happens with no artist open, so artist_
      // stays valid until its end tag.
      if (artist_depth_ == 0 && place.in_scope) {
        artist_depth_ = place.depth;
        artist_ = &artists_->emplace_back();
        first_name_other_language_ = false;
      }
      break;
    case Tag::kPartyName:
      if (artist_child && party_name_depth_ == 0) {
        party_name_depth_ = place.depth;
        // Remembered from the start tag, because the name is placed in the list at the end tag of
        // FullName.
        party_name_other_language_ = attributes.other_language;
      }
      break;
    case Tag::kFullName:
      if (party_name_depth_ != 0 && place.depth == party_name_depth_ + 1) {
        text.clear();
        capturing_ |= kFullName;
      }
      break;
    case Tag::kArtistPartyReference:
      if (artist_child) {
        text.clear();
        capturing_ |= kPartyReference;
      }
      break;
    case Tag::kArtistRole:
      if (artist_child) {
        text.clear();
        capturing_ |= kRole;
      }
      break;
    case Tag::kDisplayArtistName:
      if (place.in_scope) {
        text.clear();
        capturing_ |= kDisplayName;
        display_name_rank_ = rank_of(attributes);
      }
      break;
    default: break;
  }
}

void ArtistCollector::on_end(Tag tag, std::size_t depth, std::string& text) {
  switch (tag) {
    case Tag::kFullName:
      if (capturing_ & kFullName) {
        const std::string_view name = trimmed(text);
        if (!name.empty()) {
          Texts& names = artist_->names;
          // A name in the message's language goes before names in other languages.
          if (!names.empty() && first_name_other_language_ && !party_name_other_language_) {
            names.insert(names.begin(), LocalizedText{std::string(name)});
            // The flag describes the name now in front, so further names are appended. Names in
            // French, English and German, with an English message, end as English, French, German.
            first_name_other_language_ = false;
          } else {
            if (names.empty()) first_name_other_language_ = party_name_other_language_;
            names.emplace_back().text.assign(name);
          }
        }
        capturing_ &= ~kFullName;
        text.clear();
      }
      break;
    case Tag::kPartyName:
      if (depth == party_name_depth_) party_name_depth_ = 0;
      break;
    case Tag::kArtistPartyReference:
      if (capturing_ & kPartyReference) {
        const std::string_view reference = trimmed(text);
        // The first non-blank reference is kept, whereas roles accumulate.
        if (!reference.empty() && !artist_->party_reference) {
          artist_->party_reference.emplace(reference);
        }
        capturing_ &= ~kPartyReference;
        text.clear();
      }
      break;
    case Tag::kArtistRole:
      if (capturing_ & kRole) {
        const std::string_view role = trimmed(text);
        if (!role.empty()) artist_->roles.emplace_back(role);
        capturing_ &= ~kRole;
        text.clear();
      }
      break;
    case Tag::kDisplayArtist:
      if (depth == artist_depth_) {
        // Built in place: one without a name or a party reference is taken back.
        if (!artist_->names.empty() || artist_->party_reference) {
          // An artist that is kept but gives no role counts as a main artist, so kept artists have
          // at least one role.
          if (artist_->roles.empty()) artist_->roles.emplace_back("MainArtist");
        } else {
          artists_->pop_back();
        }
        artist_ = nullptr;
        artist_depth_ = party_name_depth_ = 0;
      }
      break;
    case Tag::kDisplayArtistName:
      if (capturing_ & kDisplayName) {
        display_name_.offer(display_name_rank_, text);
        capturing_ &= ~kDisplayName;
        text.clear();
      }
      break;
    default: break;
  }
}

void ArtistCollector::finish(std::optional<std::string>& display_name) {
  if (!display_name_.empty()) display_name = display_name_.text;
}

// --- P and C lines -----------------------------------------------------------------------

void RightsLines::begin() {
  capturing_ = 0;
  depth_ = 0;
  // finish() moves out of these, and a moved-from optional still holds a value. Without the reset,
  // the next record's line would look already kept and be dropped.
  p_line_.reset();
  c_line_.reset();
}

void RightsLines::on_start(Tag tag, std::size_t depth, bool allowed, std::string& text) {
  switch (tag) {
    case Tag::kPLine:
    case Tag::kCLine:
      if (depth_ == 0 && allowed) {
        depth_ = depth;
        // Noted at the start so that the end tag knows which of the two lines to fill.
        open_is_p_ = tag == Tag::kPLine;
        open_ = RightsLine{};
      }
      break;
    case Tag::kYear:
      if (depth_ != 0 && depth == depth_ + 1) {
        text.clear();
        capturing_ = kYear;
      }
      break;
    case Tag::kLineText:
      if (depth_ != 0 && depth == depth_ + 1) {
        text.clear();
        capturing_ = kText;
      }
      break;
    default: break;
  }
}

void RightsLines::on_end(Tag tag, std::size_t depth, std::string& text) {
  switch (tag) {
    case Tag::kYear:
    case Tag::kLineText:
      if (capturing_ != 0) {
        const std::string_view value = trimmed(text);
        if (!value.empty()) {
          if (capturing_ == kYear) {
            // A later non-blank Year replaces an earlier one, while for the text the first stays.
            open_.year.emplace(value);
          } else if (open_.text.empty()) {
            open_.text.assign(value);
          }
        }
        capturing_ = 0;
        text.clear();
      }
      break;
    case Tag::kPLine:
    case Tag::kCLine:
      if (depth == depth_) {
        std::optional<RightsLine>& kept = open_is_p_ ? p_line_ : c_line_;
        // A line with only a Year is dropped and leaves room for a later line of the same kind
        // that has a text.
        if (!kept && !open_.text.empty()) kept = std::move(open_);
        depth_ = 0;
      }
      break;
    default: break;
  }
}

void RightsLines::finish(std::optional<RightsLine>& p_line, std::optional<RightsLine>& c_line) {
  p_line = std::move(p_line_);
  c_line = std::move(c_line_);
}

// --- Contributors ------------------------------------------------------------------------

void ContributorCollector::begin(Box<ResourceFacts>& facts) {
  capturing_ = 0;
  depth_ = party_name_depth_ = 0;
  facts_ = &facts;
  open_ = nullptr;
}

void ContributorCollector::on_start(Tag tag, const Place& place, const TagAttributes& attributes,
                                    std::string& text) {
  const bool child = depth_ != 0 && place.depth == depth_ + 1;
  switch (tag) {
    case Tag::kContributor:
      if (depth_ == 0 && place.in_scope) {
        depth_ = place.depth;
        // Must be read before make() below, after which the facts exist in either case.
        made_facts_ = facts_->get() == nullptr;
        open_ = &facts_->make().contributors.emplace_back();
        party_id_.clear();
      }
      break;
    case Tag::kContributorPartyReference:
      if (child) {
        text.clear();
        capturing_ = kReference;
      }
      break;
    case Tag::kContributorRole:
      if (child) {
        text.clear();
        capturing_ = kRole;
        // Kept until the end tag, where as_written() may need UserDefinedValue. It holds a view of
        // the tag in the document, which must still be in memory then.
        role_attributes_ = attributes;
      }
      break;
    case Tag::kPartyId:
      if (child) {
        text.clear();
        capturing_ = kPartyId;
      }
      break;
    case Tag::kPartyName:
      if (child && party_name_depth_ == 0) party_name_depth_ = place.depth;
      break;
    case Tag::kFullName:
      if (party_name_depth_ != 0 && place.depth == party_name_depth_ + 1) {
        text.clear();
        capturing_ = kFullName;
      }
      break;
    default: break;
  }
}

void ContributorCollector::on_end(Tag tag, std::size_t depth, std::string& text) {
  // The capture bit, not the tag, says which field the text is for. The two containers are left
  // out because their end tags have to reach the depth handling below.
  if (capturing_ != 0 && tag != Tag::kContributor && tag != Tag::kPartyName) {
    const std::string_view value = trimmed(text);
    if (!value.empty()) {
      switch (capturing_) {
        case kReference:
          if (!open_->party_reference) open_->party_reference.emplace(value);
          break;
        case kRole: open_->roles.push_back(as_written(value, role_attributes_)); break;
        case kFullName:
          // Unlike a display artist, a contributor keeps a single name, the first that is not
          // blank.
          if (open_->names.empty()) open_->names.emplace_back().text.assign(value);
          break;
        case kPartyId:
          if (party_id_.empty()) party_id_.assign(value);
          break;
        default: break;
      }
    }
    capturing_ = 0;
    text.clear();
    return;
  }
  if (tag == Tag::kPartyName && depth == party_name_depth_) party_name_depth_ = 0;
  if (tag == Tag::kContributor && depth == depth_) {
    // A contributor named only by its PartyId is listed under that id.
    if (open_->names.empty() && !open_->party_reference && !party_id_.empty()) {
      open_->names.push_back(LocalizedText{party_id_});
    }
    // Built in place: one without a name or a party reference is taken back, and so are the
    // facts it made, when nothing else has filled them since.
    if (open_->names.empty() && !open_->party_reference) {
      ResourceFacts& facts = *facts_->get();
      facts.contributors.pop_back();
      // Facts that existed before this contributor are kept even if empty. After the reset the
      // reference facts is dangling, so nothing may use it past this point.
      if (made_facts_ && facts == ResourceFacts{}) facts_->reset();
    }
    open_ = nullptr;
    depth_ = party_name_depth_ = 0;
  }
}


}  // namespace cadenza
