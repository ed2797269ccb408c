#pragma once
// Parts that the release and resource readers share: choosing one title among the several
// places ERN versions put it, and collecting display artists. Like the readers they are
// event consumers: the reader hands them start and end tags with the element's depth inside
// the record (the record's own tag is depth 1) and its one text buffer, which the reader fills
// while wants_text(); slots are reused from record to record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/graph.h"
#include "transform/element_names.h"

namespace cadenza {

// What the engine learns of a start tag's attributes; only a few elements need them.
struct AttributeFlags {
  bool is_default = false;          // IsDefault="true"
  bool display_title_type = false;  // TitleType="DisplayTitle"
  bool other_language = false;      // a LanguageAndScriptCode other than the message's
};
struct TagAttributes : AttributeFlags {
  // The tag's content (name and attributes) in the document, for the few elements whose other
  // attributes a reader reads (attribute_value); empty for a tag without attributes.
  std::string_view tag;
  std::uint32_t name_length = 0;
};

// The expanded value of the attribute `name` of a tag the engine has checked, if it has one.
std::optional<std::string> attribute_value(const TagAttributes& attributes,
                                           std::string_view name);

// A coded value as the message writes it: the trimmed text, or for "UserDefined" the
// UserDefinedValue attribute where it gives one. Empty when the text is.
std::string as_written(std::string_view trimmed_text, const TagAttributes& attributes);

// Where a start tag sits inside the record.
struct Place {
  std::size_t depth;  // the record's own tag is 1
  bool record_child;  // a direct child of the record
  // a direct child of the record or of its first *DetailsByTerritory block (3.8.x puts
  // titles, artists, labels and genres there, once per territory: the first one counts)
  bool in_scope;
};

// Values repeated per language or territory count once: IsDefault="true" first, then one in
// the message's language, then the first.
inline int rank_of(const TagAttributes& a) {
  return (a.is_default ? 4 : 0) + (a.display_title_type ? 2 : 0) + (a.other_language ? 0 : 1);
}

// One text value offered by several elements; the best rank wins, the first among equals.
struct RankedText {
  int rank = -1;  // -1: nothing offered yet
  std::string text;
  std::string subtitle;

  void reset() {
    rank = -1;
    text.clear();
    subtitle.clear();
  }
  bool empty() const { return rank < 0; }
  // Keeps text (trimmed, not empty) when it ranks higher than what is kept.
  void offer(int r, std::string_view value);
};

class TitleChoice {
 public:
  // Whether on_start / on_end can do anything with tag: most tags of a record are no title's.
  static constexpr bool handles(Tag tag) {
    return tag == Tag::kReleaseTitle || tag == Tag::kTitleText || tag == Tag::kSubTitle ||
           tag == Tag::kReferenceTitle || tag == Tag::kTitle || tag == Tag::kDisplayTitle ||
           tag == Tag::kDisplayTitleText || tag == Tag::kAdditionalTitle;
  }
  enum class Record : std::uint8_t { Release, Resource };

  // The precedence follows the version, with the other versions' elements as fallbacks:
  //   release 3.8.x   ReleaseTitle, ReferenceTitle, Title, DisplayTitle, DisplayTitleText
  //   release 4.x     ReleaseTitle, DisplayTitle, DisplayTitleText, ReferenceTitle, Title
  //   resource 3.8.x  ReferenceTitle, Title, DisplayTitle, DisplayTitleText
  //   resource 4.x    Title, DisplayTitle, DisplayTitleText, ReferenceTitle
  // then, last, an ERN 4.x AdditionalTitle of the record. ReleaseTitle (releases only) keeps
  // every TitleText inside it, at any depth.
  void begin(Record record, ErnVersion version);
  void on_start(Tag tag, const Place& place, const TagAttributes& attributes, std::string& text);
  void on_end(Tag tag, std::size_t depth, std::string& text);
  bool wants_text() const { return capturing_ != 0; }
  // The chosen title (none when no element gave one) and its subtitle.
  void finish(Texts& titles, std::optional<Texts>& subtitles);

 private:
  enum Slot : std::uint8_t {
    kReference,
    kTitle,
    kDisplayTitle,
    kDisplayTitleText,
    kAdditional,
    kSlots
  };
  enum Bit : std::uint8_t {
    kReleaseTitleText = 1,
    kReleaseSubTitle = 2,
    kTitleText = 4,
    kSubTitle = 8,
    kDisplayText = 16
  };

  Record record_ = Record::Release;
  ErnVersion version_ = ErnVersion::V4_3;
  std::uint8_t capturing_ = 0;

  // ReleaseTitle, read as it always was.
  bool in_release_title_ = false;
  Texts release_titles_;
  std::string release_subtitle_;

  // The open title container (ReferenceTitle, Title, DisplayTitle) and what it holds so far.
  Slot open_ = kSlots;
  std::size_t open_depth_ = 0;
  int open_rank_ = 0;
  RankedText pending_;
  int display_text_rank_ = 0;

  RankedText slots_[kSlots];
};

class ArtistCollector {
 public:
  static constexpr bool handles(Tag tag) {
    return tag == Tag::kDisplayArtist || tag == Tag::kPartyName || tag == Tag::kFullName ||
           tag == Tag::kArtistPartyReference || tag == Tag::kArtistRole ||
           tag == Tag::kDisplayArtistName;
  }
  // DisplayArtist elements with a name or a party reference go to artists, in order: the
  // record's own list, which stays where it is while the record is read.
  void begin(DisplayArtists& artists);
  void on_start(Tag tag, const Place& place, const TagAttributes& attributes, std::string& text);
  void on_end(Tag tag, std::size_t depth, std::string& text);
  bool wants_text() const { return capturing_ != 0; }
  // The chosen DisplayArtistName (a direct child of the record, as ERN 4.x writes it, or of
  // its first details block, as 3.8.x does).
  void finish(std::optional<std::string>& display_name);

 private:
  enum Bit : std::uint8_t { kFullName = 1, kPartyReference = 2, kRole = 4, kDisplayName = 8 };

  std::uint8_t capturing_ = 0;
  std::size_t artist_depth_ = 0;      // of the open DisplayArtist, 0 if none
  std::size_t party_name_depth_ = 0;  // of its open PartyName
  bool party_name_other_language_ = false;
  bool first_name_other_language_ = false;
  DisplayArtists* artists_ = nullptr;
  DisplayArtist* artist_ = nullptr;  // the open one, the last of *artists_
  int display_name_rank_ = 0;
  RankedText display_name_;
};

// PLine and CLine: the first of each with a text. The reader says where a line may stand.
class RightsLines {
 public:
  static constexpr bool handles(Tag tag) {
    return tag == Tag::kPLine || tag == Tag::kCLine || tag == Tag::kYear ||
           tag == Tag::kLineText;
  }
  void begin();
  // allowed: a PLine or CLine starting here is the record's.
  void on_start(Tag tag, std::size_t depth, bool allowed, std::string& text);
  void on_end(Tag tag, std::size_t depth, std::string& text);
  bool wants_text() const { return capturing_ != 0; }
  bool empty() const { return !p_line_ && !c_line_; }
  void finish(std::optional<RightsLine>& p_line, std::optional<RightsLine>& c_line);

 private:
  enum Bit : std::uint8_t { kYear = 1, kText = 2 };
  std::uint8_t capturing_ = 0;
  std::size_t depth_ = 0;  // of the open line, 0 if none
  bool open_is_p_ = false;
  RightsLine open_;
  std::optional<RightsLine> p_line_, c_line_;
};

// Contributors of a resource: 4.x Contributor (ContributorPartyReference, Role), 3.8.x
// ResourceContributor and IndirectResourceContributor (PartyName/FullName, PartyId and their
// role elements).
class ContributorCollector {
 public:
  static constexpr bool handles(Tag tag) {
    return tag == Tag::kContributor || tag == Tag::kContributorPartyReference ||
           tag == Tag::kContributorRole || tag == Tag::kPartyName || tag == Tag::kFullName ||
           tag == Tag::kPartyId;
  }
  // Each contributor with a name or a party reference goes to the record's facts, made with
  // the first of them (the record and its facts stay where they are while it is read).
  void begin(Box<ResourceFacts>& facts);
  void on_start(Tag tag, const Place& place, const TagAttributes& attributes, std::string& text);
  void on_end(Tag tag, std::size_t depth, std::string& text);
  bool wants_text() const { return capturing_ != 0; }

 private:
  enum Bit : std::uint8_t { kReference = 1, kRole = 2, kFullName = 4, kPartyId = 8 };
  std::uint8_t capturing_ = 0;
  std::size_t depth_ = 0;  // of the open contributor
  std::size_t party_name_depth_ = 0;
  TagAttributes role_attributes_;
  std::string party_id_;
  Box<ResourceFacts>* facts_ = nullptr;
  Contributor* open_ = nullptr;  // the open one, the last of the facts' contributors
  bool made_facts_ = false;      // the open one made the facts
};

// Which of the parts above a tag concerns, looked up once per tag: most tags of a record
// concern none of them.
enum PartBit : std::uint8_t {
  kTitlePart = 1,
  kArtistPart = 2,
  kRightsPart = 4,
  kContributorPart = 8,
};
inline constexpr std::array<std::uint8_t, 256> kTagParts = [] {
  std::array<std::uint8_t, 256> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto tag = static_cast<Tag>(i);
    parts[i] = static_cast<std::uint8_t>(
        (TitleChoice::handles(tag) ? kTitlePart : 0) | (ArtistCollector::handles(tag) ? kArtistPart : 0) |
        (RightsLines::handles(tag) ? kRightsPart : 0) |
        (ContributorCollector::handles(tag) ? kContributorPart : 0));
  }
  return parts;
}();
inline std::uint8_t parts_of(Tag tag) { return kTagParts[static_cast<std::uint8_t>(tag)]; }

}  // namespace cadenza
