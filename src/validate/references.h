#pragma once
// The message's own integrity, read from the same events as the schema checks: local
// anchors (ReleaseReference, ResourceReference, PartyReference, ...) defined once, every
// reference to them (ReleaseResourceReference, DealReleaseReference, ArtistPartyReference, ...)
// naming an anchor of its kind, a deal for every release, identifiers with sound check
// characters, and ISO 3166 territory codes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "model/version.h"
#include "util/position_index.h"
#include "validate/finding.h"

namespace cadenza::validate {

class ReferenceChecker {
 public:
  // document: the text the events' views and offsets point into.
  ReferenceChecker(ErnVersion version, std::string_view document)
      : version_(version), document_(document) {}

  // Events of the message, in document order: local element names, the offset of each start
  // tag's '<', attribute values and texts expanded. Texts that are not views into the
  // document are copied.
  void on_start(std::string_view local_name, std::size_t offset);
  // check_territory: whether a territory code's value is still to be checked here (false
  // when the schema's allowed values have already rejected it).
  void on_attribute(std::string_view name, std::string_view value, std::size_t offset,
                    bool check_territory, FindingList& out);
  void on_text(std::string_view text);
  void on_end(bool check_territory, FindingList& out);

  // The findings that need the whole message: dangling and duplicate references, releases
  // without a deal. document is the text the offsets count in.
  void finish(std::string_view document, FindingList& out);

  // What an element's text is to this checker; public for the tests' tables.
  enum class Role : std::uint8_t {
    None,
    Anchor,     // an xs:ID-typed local anchor
    Reference,  // an xs:IDREF-typed reference to an anchor
    Isrc,
    Icpn,
    Grid,
    Isni,
    Iswc,
    Territory,
  };
  // What an anchor or reference stands for, from the letter its pattern starts with.
  enum class Kind : std::uint8_t {
    Release, Resource, Party, TechnicalDetails, CueSheet, Chapter, Visibility, Collection, Work,
    RightShare,
  };
  struct Classified {
    Role role = Role::None;
    Kind kind = Kind::Release;
  };
  static Classified classify(ErnVersion version, std::string_view local_name);

 private:
  struct Value {
    std::string_view text;
    std::size_t offset;  // of the element's '<'
    std::string_view element;  // its local name
    Kind kind;
  };

  void end_value(bool check_territory, FindingList& out);
  // Keeps text in the checker when it is not a view into the document.
  std::string_view keep(std::string_view text);

  ErnVersion version_;
  std::string_view document_;
  std::size_t depth_ = 0;
  // The element whose text is being read: its depth (0: none), role, kind, name, offset.
  std::size_t value_depth_ = 0;
  Classified value_role_;
  std::string_view value_element_;
  std::size_t value_offset_ = 0;
  std::string_view value_text_;
  bool value_owned_ = false;  // value_text_ is value_buffer_ (several texts joined)
  std::string value_buffer_;
  bool tis_code_ = false;  // IdentifierType="TIS": a numeric territory code

  std::vector<Value> anchors_;
  std::vector<Value> references_;
  std::deque<std::string> kept_;
};

}  // namespace cadenza::validate
