#pragma once
// GraphEngine: reads an ERN document in one physical pass that feeds three logical consumers,
// with the outcome of reading it three times:
//   security  depth, "&" per text, document type, every attribute, UTF-8 of text; reads to the
//             end and stops at its first error, which wins over everything;
//   header    fills the MessageHeader up to the first MessageHeader end tag;
//   element   validates every event and hands Party, Release and TrackRelease, the resources
//             (SoundRecording, Video, Image, ...) and ReleaseDeal elements to their readers;
//             its first error is kept while the security logic reads on.
// Every reader error is a security error, so the header and element logic never see one.
//
// The engine is driven step by step: advance() returns when a release, resource or deal is
// complete, at the end of the document, or on a fault. It holds only the record under
// construction and the parties (small: a reference and a name each), so a caller can hand
// releases out one at a time; those carry artist and label references unresolved. The
// whole-document builder resolves each record against the parties read before it, and the
// whole message again at the end if a reference was left open (graph.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/config.h"
#include "model/error.h"
#include "model/graph.h"
#include "model/version.h"
#include "parser/stream.h"
#include "parser/xml_validator.h"
#include "transform/element_names.h"
#include "transform/header_reader.h"
#include "transform/name_cache.h"
#include "transform/readers.h"
#include "xml/character_data.h"
#include "xml/reader.h"

namespace cadenza {

namespace validate {
class DocumentValidator;
}
namespace tree {
class TreeBuilder;
}

class GraphEngine {
 public:
  enum class Step : std::uint8_t { Release, Resource, Deal, End, Fault };

  // The engine views the document; the caller keeps it alive and unchanged.
  GraphEngine(std::string_view document, ErnVersion version, const SecurityLimits& limits);

  // Reads on to the next completed record, the end, or a fault. After End or Fault every
  // further call returns the same step.
  Step advance();

  // Given lists (the caller keeps them alive), each Release, Resource and Deal is built in
  // place as the new last element of its list, before any advance().
  struct RecordLists {
    std::vector<Release>* releases = nullptr;
    std::vector<Resource>* resources = nullptr;
    std::vector<Deal>* deals = nullptr;
  };
  void build_into(const RecordLists& lists) { lists_ = lists; }

  // Hands every tag and text that passed the well-formedness checks to validator (which the
  // caller keeps alive) as well, before any advance().
  void validate_with(validate::DocumentValidator* validator) { validator_ = validator; }
  // Given a builder (the caller keeps it alive), every tag is handed to it as well, before any
  // advance(). Without one, nothing of the tree is done.
  void build_tree(tree::TreeBuilder* builder) { tree_ = builder; }
  // Reads for the builder alone, before any advance(): the security logic runs, the header and
  // element logic do not (no record is built, no step but End or Fault is taken, and a document
  // that the element logic would refuse reaches End).
  void skip_elements() { element_active_ = false; }

  // The record of the last Release, Resource or Deal step, completed; call one of these once
  // per step. finish_*: the record where it was built (with build_into, the back of its list);
  // take_*: without build_into, the record to be moved from (it stays in its reader until the
  // next advance()).
  // A Deal step completes one ReleaseDeal: its Deal elements, none or several.
  Release& finish_release() { return release_reader_.finish(); }
  Resource& finish_resource() { return resource_reader_.finish(); }
  void finish_deals() { deal_reader_.finish(); }
  Release&& take_release() { return std::move(finish_release()); }
  Resource&& take_resource() { return std::move(finish_resource()); }
  std::vector<Deal>&& take_deals() {
    finish_deals();
    return std::move(deal_reader_.deals());
  }

  // The PartyList's parties, in document order; complete after End. Each is built in place,
  // so while a Party element is open the last one is still being read (no step is taken then).
  const std::vector<Party>& parties() const { return parties_; }
  std::vector<Party> take_parties() { return std::move(parties_); }
  // The DealList's release visibilities (ERN 4.x), complete after End.
  std::vector<Visibility> take_visibilities() { return std::move(visibilities_); }

  // The header as read so far; complete once header_complete() or after End.
  MessageHeader& header() { return header_reader_.header(); }
  bool header_complete() const { return header_reader_.done(); }

  // The error of the Fault step.
  const ParseError& fault() const { return *fault_; }
  ParseError take_fault() { return std::move(*fault_); }

  // The root's ReleaseProfileVersionId and the message's UpdateIndicator ("" when absent).
  const std::string& release_profile() const { return release_profile_; }
  const std::string& update_indicator() const { return update_indicator_; }

  // Counts over the events read so far; complete after End.
  const DocumentStats& stats() const { return stats_; }

  ErnVersion version() const { return version_; }

  // Where the reader found the syntax or nesting fault of a reader error (after a byte-order
  // mark, as the structure checks' positions).
  std::size_t reader_error_position() const { return reader_.error_position(); }

  // Bytes of the document read so far, a leading byte-order mark included.
  std::size_t position() const { return bom_bytes_ + reader_.position(); }

 private:
  enum class Active : std::uint8_t { None, Release, Resource, Deal, Party, Visibility };

  // One event of the reader: a step when it ends advance().
  std::optional<Step> on_event(const xml::Event& event);
  std::optional<Step> on_other_event(const xml::Event& event);
  Step fail(ParseError error);
  // Element logic: keeps its first error and stops; the security logic reads on.
  void element_fail(ParseError error);

  // Security logic of a start or empty-element tag, fused with the element logic's attribute
  // checks. Returns false after fail().
  // Sets tag and what the readers need of its attributes.
  bool on_tag(const xml::Event& event, bool is_start, Tag& tag,
              TagAttributes& wanted);
  // The attribute part of on_tag; clears check after the element logic's first error.
  bool on_attributes(const xml::Event& event, bool root, bool& check,
                     TagAttributes& wanted);
  bool on_text(const xml::Event& event);
  // Character data (decoded text, CDATA, the whitespace between them) to the header logic and
  // the active reader.
  [[gnu::always_inline]] inline void deliver_text(std::string_view decoded);
  // The whitespace a comment, processing instruction or CDATA section ends or continues a
  // run with, and a CDATA section's content.
  void deliver_piece(std::string_view piece);
  // Element logic after the event was validated; element_end returns a step when it
  // completes a record.
  void element_start(Tag tag, const TagAttributes& attributes);
  std::optional<Step> element_end(Tag tag);
  struct ElementName;
  // Tag and statistics of an element whose name the cache knows.
  void known_name(const ElementName& known, Tag& tag);
  // Whether a prefixed name's prefix differs from the root element's (the first name seen).
  bool is_extension(std::string_view name);

  xml::Reader reader_;
  std::size_t bom_bytes_ = 0;  // the reader's positions start after a byte-order mark
  ErnVersion version_;
  SecurityLimits limits_;

  // Security logic.
  std::uint64_t security_depth_ = 0;

  // Header logic.
  HeaderReader header_reader_;

  // Element logic.
  bool element_active_ = true;  // false after its first error
  std::optional<ParseError> element_error_;
  std::vector<Tag> open_tags_;  // Tag of each open element, so end tags need no lookup
  bool in_party_list_ = false;
  bool in_release_list_ = false;
  bool in_resource_list_ = false;
  bool in_deal_list_ = false;
  Active active_ = Active::None;
  std::size_t nesting_ = 0;  // of the element under the active reader
  ReleaseReader release_reader_;
  ResourceReader resource_reader_;
  DealReader deal_reader_;
  PartyReader party_reader_;
  std::vector<Party> parties_;
  VisibilityReader visibility_reader_;
  std::vector<Visibility> visibilities_;
  RecordLists lists_;
  validate::DocumentValidator* validator_ = nullptr;
  // The root element's LanguageAndScriptCode: the message's language, against which the
  // readers tell a default-language title or name from a translation.
  std::string root_language_;
  std::string release_profile_;  // the root's ReleaseProfileVersionId, "" if none
  // A root-level UpdateIndicator (3.8.x): whether its text is being read, and the text.
  bool in_update_indicator_ = false;
  std::string update_indicator_;

  // Joins the pieces of character data that comments, processing instructions and CDATA
  // sections split.
  xml::CharacterRun run_;

  // Scratch buffers, reused for every event.
  std::string attribute_scratch_;
  std::string text_scratch_;

  // What is known of names already seen: element names that passed the name check, with
  // their Tag; attribute names that are valid UTF-8 and valid XML names.
  struct ElementName {
    Tag tag;
    bool extension;
  };
  // Attributes the readers look at.
  enum class AttributeKind : std::uint8_t { Other, IsDefault, TitleType, Language, ReleaseProfile };
  struct AttributeName {
    bool namespace_declaration;
    AttributeKind kind;
  };
  NameCache<ElementName> element_names_;
  NameCache<AttributeName> attribute_names_;
  // Tags with attributes repeat byte for byte (IsDefault="true", the same territory codes):
  // what a tag's whole content gave when every check of it passed, so that a repeat of it
  // needs no attribute pass. Not kept for the root, whose language later tags compare with.
  struct TagOutcome {
    AttributeFlags wanted;  // small: the cache's slots stay two to a cache line
    std::uint32_t attributes;
    std::uint32_t namespaces;
  };
  NameCache<TagOutcome> tag_outcomes_;

  // Statistics.
  DocumentStats stats_;
  bool seen_root_ = false;
  std::string_view root_prefix_;  // empty when the root element has no prefix

  tree::TreeBuilder* tree_ = nullptr;

  std::optional<ParseError> fault_;
  std::optional<Step> final_;
};

}  // namespace cadenza
