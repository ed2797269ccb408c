/*
 * Picks one value out of several candidates for a release's or resource's title, subtitle and
 * display artist name, and gathers its display artists. Both collectors take the tags their reader
 * passes on, use that reader's text buffer, and note in capture bits which element the text
 * belongs to. Candidates are ranked by their attributes as they are read, but the choice between
 * kinds of title waits for finish(), because it depends on the version and on which kinds turned
 * up. finish() also moves the collected lists out, so begin() has to run before the next record.
 */
#include "transform/record_parts.h"

#include <utility>

#include "xml/chars.h"

namespace cadenza {

namespace {

std::string_view trimmed(const std::string& text) { return xml::trim_white_space(text); }

// Keeps the first non-empty value: ERN gives one TitleText and one SubTitle per container.
void keep_first(std::string& field, const std::string& text) {
  // A blank text leaves the field empty, so a later non-blank one is still accepted.
  if (!field.empty()) return;
  field.assign(trimmed(text));
}

}  // namespace

// Replaces the kept text only for a strictly higher rank: with rank 1 kept, another 1 is ignored
// and a 2 takes over. Blank text never claims a rank. The subtitle is dropped because it belonged
// to the replaced text.
void RankedText::offer(int r, std::string_view value) {
  value = xml::trim_white_space(value);
  if (value.empty() || r <= rank) return;
  rank = r;
  text.assign(value);
  subtitle.clear();
}

// --- Titles ------------------------------------------------------------------------------

void TitleChoice::begin(Record record, ErnVersion version) {
  record_ = record;
  version_ = version;
  capturing_ = 0;
  in_release_title_ = false;
  release_titles_.clear();
  release_subtitle_.clear();
  // kSlots, one past the real slots, means that no title container is open.
  open_ = kSlots;
  open_depth_ = 0;
  pending_.reset();
  for (RankedText& slot : slots_) slot.reset();
}

void TitleChoice::on_start(Tag tag, const Place& place, const TagAttributes& attributes,
                           std::string& text) {
  // Opens one container at a time: a title element nested in another is ignored until the outer
  // one closes. Its texts collect in pending_, since the rank decides only at the end tag whether
  // they are kept.
  auto open = [&](Slot slot, bool allowed) {
    if (open_ != kSlots || !allowed) return;
    open_ = slot;
    open_depth_ = place.depth;
    open_rank_ = rank_of(attributes);
    pending_.reset();
  };
  const bool in_container = open_ != kSlots && place.depth == open_depth_ + 1;
  switch (tag) {
    case Tag::kReleaseTitle:
      if (record_ == Record::Release) in_release_title_ = true;
      break;
    case Tag::kTitleText:
      // An open ReleaseTitle takes precedence; otherwise the text must be a direct child of the
      // open container, so a TitleText deeper down is skipped.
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
    // ReferenceTitle and DisplayTitle count only as children of the record, while Title may also
    // sit in the first territory block.
    case Tag::kReferenceTitle: open(kReference, place.record_child); break;
    case Tag::kTitle: open(kTitle, place.in_scope); break;
    case Tag::kDisplayTitle: open(kDisplayTitle, place.record_child); break;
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
  // Moves the pending title and subtitle into their slot as a pair, which offer() could not do
  // because it clears the subtitle. A container without title text is dropped even if it had a
  // subtitle, and on equal rank the earlier one stays. The depth test keeps a nested element of
  // the same name from closing the outer one.
  auto close = [&](Slot slot) {
    if (open_ != slot || depth != open_depth_) return;
    RankedText& kept = slots_[slot];
    if (!pending_.text.empty() && open_rank_ > kept.rank) {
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
        // Every non-blank ReleaseTitle text is kept, but just the first subtitle.
        if (!value.empty()) release_titles_.push_back(LocalizedText{std::string(value)});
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
    case Tag::kDisplayTitleText:
      if (capturing_ & kDisplayText) {
        slots_[kDisplayTitleText].offer(display_text_rank_, text);
        capturing_ &= ~kDisplayText;
        text.clear();
      }
      break;
    default: break;
  }
}

// ReleaseTitle texts win over all slots. Otherwise the first filled slot in the order for this
// record kind and version gives the single title. With both a ReferenceTitle "A" and a
// DisplayTitle "B", a 3.8.2 release gets "A" and a 4.x release "B". If nothing was found, titles
// stays as passed in and the reader adds its default.
void TitleChoice::finish(Texts& titles, std::optional<Texts>& subtitles) {
  if (!release_titles_.empty()) {
    titles = std::move(release_titles_);
    release_titles_.clear();
    if (!release_subtitle_.empty()) subtitles = Texts{{release_subtitle_}};
    return;
  }
  static constexpr Slot kRelease38[] = {kReference, kTitle, kDisplayTitle, kDisplayTitleText};
  static constexpr Slot kRelease4[] = {kDisplayTitle, kDisplayTitleText, kReference, kTitle};
  static constexpr Slot kResource38[] = {kReference, kTitle, kDisplayTitle, kDisplayTitleText};
  // Title is the element a resource title was always read from, so it leads in 4.x too.
  static constexpr Slot kResource4[] = {kTitle, kDisplayTitle, kDisplayTitleText, kReference};
  const bool v38 = version_ == ErnVersion::V3_8_2;
  const Slot* order = record_ == Record::Release ? (v38 ? kRelease38 : kRelease4)
                                                 : (v38 ? kResource38 : kResource4);
  for (std::size_t i = 0; i < 4; ++i) {
    const RankedText& slot = slots_[order[i]];
    if (slot.empty()) continue;
    titles.push_back(LocalizedText{slot.text});
    // The subtitle comes from the same slot as the title, never from another kind.
    if (!slot.subtitle.empty()) subtitles = Texts{{slot.subtitle}};
    return;
  }
}

// --- Display artists ---------------------------------------------------------------------

void ArtistCollector::begin() {
  capturing_ = 0;
  artist_depth_ = party_name_depth_ = 0;
  artists_.clear();
  display_name_.reset();
}

void ArtistCollector::on_start(Tag tag, const Place& place, const TagAttributes& attributes,
                               std::string& text) {
  const bool artist_child = artist_depth_ != 0 && place.depth == artist_depth_ + 1;
  switch (tag) {
    case Tag::kDisplayArtist:
      // An artist nested in an open one does not start a new entry.
      if (artist_depth_ == 0 && place.in_scope) {
        artist_depth_ = place.depth;
        artist_ = DisplayArtist{};
        first_name_other_language_ = false;
      }
      break;
    case Tag::kPartyName:
      if (artist_child && party_name_depth_ == 0) {
        party_name_depth_ = place.depth;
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
      if (place.record_child) {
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
          Texts& names = artist_.names;
          // A name in the message's language goes before names in other languages.
          if (!names.empty() && first_name_other_language_ && !party_name_other_language_) {
            // Example: "X" and "Y" in other languages, then "Z" in the message's language, give Z,
            // X, Y. Clearing the flag makes a further name in the message's language go to the
            // end, so "Z" stays first.
            names.insert(names.begin(), LocalizedText{std::string(name)});
            first_name_other_language_ = false;
          } else {
            if (names.empty()) first_name_other_language_ = party_name_other_language_;
            names.push_back(LocalizedText{std::string(name)});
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
        // The first non-blank reference wins, whereas roles below are all collected.
        if (!reference.empty() && !artist_.party_reference) {
          artist_.party_reference = std::string(reference);
        }
        capturing_ &= ~kPartyReference;
        text.clear();
      }
      break;
    case Tag::kArtistRole:
      if (capturing_ & kRole) {
        const std::string_view role = trimmed(text);
        if (!role.empty()) artist_.roles.emplace_back(role);
        capturing_ &= ~kRole;
        text.clear();
      }
      break;
    case Tag::kDisplayArtist:
      if (depth == artist_depth_) {
        // An artist with neither a name nor a party reference identifies nobody and is dropped.
        // One without a role gets "MainArtist".
        if (!artist_.names.empty() || artist_.party_reference) {
          if (artist_.roles.empty()) artist_.roles.emplace_back("MainArtist");
          // artist_ is left moved from; the next DisplayArtist start assigns a fresh one before it
          // is used.
          artists_.push_back(std::move(artist_));
        }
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

// Replaces the artist list outright, even with an empty one, but touches display_name only if a
// DisplayArtistName had text.
void ArtistCollector::finish(DisplayArtists& artists,
                             std::optional<std::string>& display_name) {
  artists = std::move(artists_);
  artists_.clear();
  if (!display_name_.empty()) display_name = display_name_.text;
}

}  // namespace cadenza
