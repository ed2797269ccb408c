#pragma once
// What DDEX's XSD for the message's version says, checked event by event against the
// generated tables (schema/schema.h): the root and its namespace, each element against its
// parent's content model, attributes (unknown, missing, their values), and every text against
// its simple type (lexical form, patterns, the allowed-value set of the message's AVS edition).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/version.h"
#include "schema/schema.h"
#include "validate/finding.h"
#include "validate/lookup_cache.h"
#include "validate/pattern.h"
#include "xml/reader.h"

namespace cadenza::validate {

struct TagAttribute {
  std::string_view name;   // qualified, as written
  std::string_view value;  // references expanded
};

class SchemaChecker {
 public:
  SchemaChecker(ErnVersion version, std::string_view document);
  ~SchemaChecker();

  // A start tag (an empty-element tag is followed by on_end at once), the offset of its '<'
  // and of the byte after its '>'. Its attributes are read only when they are to be checked
  // (a tag that passed before under the same type passes again) or read_attributes asks.
  void on_start(const xml::Event& tag, std::size_t offset, std::size_t content_begin,
                bool read_attributes, FindingList& out);
  // The attributes of the last tag, references expanded, when on_start read them.
  const std::vector<TagAttribute>& attributes() const { return attributes_; }
  void on_text(std::string_view text, FindingList& out);
  // A CDATA section, even an empty or blank one, is character content (as libxml2 counts it).
  void on_cdata(FindingList& out);
  // An end tag whose '<' is at end_offset (for an empty-element tag, its content_begin).
  void on_end(std::size_t end_offset, FindingList& out);

  // Texts and attribute values found wrong so far, so that a caller can tell whether the
  // element just read had one.
  std::size_t value_failures() const { return value_failures_; }

 private:
  struct Frame {
    std::uint16_t type;     // complex type, or kNoIndex for a leaf or an unchecked element
    std::uint16_t state;    // content model state
    std::uint16_t simple;   // simple type of the text, or kNoIndex when no text may come
    bool checked;           // false inside an element the schema does not place here
    bool content_failed;    // a content error was reported: no more for this element
    bool text_reported;
    std::string_view name;  // local name
    std::size_t offset;
    std::size_t content_begin;
  };
  struct Binding {
    std::string_view prefix;
    std::string_view uri;
    std::size_t depth;
  };

  void start_root(std::string_view name, std::string_view uri, std::size_t offset,
                  const std::vector<TagAttribute>& attributes, FindingList& out);
  void check_attributes(const Frame& frame, const std::vector<TagAttribute>& attributes,
                        FindingList& out);
  // xsi:schemaLocation and xsi:noNamespaceSchemaLocation pass; xsi:nil and xsi:type are
  // checked; other xsi: attributes do not exist.
  void check_instance_attribute(const Frame& frame, std::string_view local,
                                std::string_view value, FindingList& out);
  // What a value of a simple type is checked against, gathered along its restrictions.
  struct Plan {
    bool ready = false;
    schema::Builtin builtin = schema::Builtin::String;
    std::uint8_t pattern_count = 0;
    std::uint16_t patterns[4] = {};
    const schema::ValueSet* set = nullptr;  // with at least one value
  };
  const Plan& plan(std::uint16_t simple);
  // The value of a text or attribute (of element, or its attribute when named) against a
  // simple type.
  void check_value(std::uint16_t simple, std::string_view value, std::string_view element,
                   std::string_view attribute, std::size_t offset, FindingList& out);
  void read_attributes(const xml::Event& tag);
  // The declaration of name in the parent's type and the content model's state after it
  // (kNoIndex when it may not come there).
  struct Step {
    std::uint16_t decl;
    std::uint16_t next;
  };
  Step step(const Frame& parent, std::string_view name);
  const Pattern* pattern(std::uint16_t index);
  std::string expected_after(const Frame& frame) const;
  std::string_view namespace_of(std::string_view prefix) const;
  void report(FindingList& out, std::size_t offset, std::string_view rule, std::string message);
  // Whether a finding about to be made would be listed; one that would not is counted here.
  static bool room(FindingList& out);
  // The same for a wrong value, which is counted as a value failure either way.
  bool counted_room(FindingList& out) {
    ++value_failures_;
    return room(out);
  }

  const schema::Tables& tables_;
  ErnVersion version_;
  std::string_view document_;
  int edition_;
  std::string edition_note_;  // said in allowed-value findings when the edition was guessed
  std::vector<Frame> frames_;
  std::vector<Binding> bindings_;
  // The text of the open leaf so far: a view of its one piece, or several joined in text_.
  std::string_view text_view_;
  std::string text_;
  bool text_joined_ = false;
  std::size_t value_failures_ = 0;
  std::size_t default_bindings_ = 0;  // xmlns="..." declarations in scope
  std::vector<Plan> plans_;
  LookupCache<Step> steps_;           // (state, name) -> the step
  LookupCache<bool> passed_tags_;     // (type, tag text) -> its attributes had no finding
  std::vector<TagAttribute> attributes_;
  std::vector<std::string> expanded_;  // values of attributes that held references
  LookupCache<bool> allowed_;         // (simple type, value) -> in its allowed-value set
  std::vector<std::optional<std::unique_ptr<Pattern>>> patterns_;  // compiled at first use
};

}  // namespace cadenza::validate
