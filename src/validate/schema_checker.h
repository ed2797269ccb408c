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
#include "validate/pattern.h"

namespace cadenza::validate {

struct TagAttribute {
  std::string_view name;   // qualified, as written
  std::string_view value;  // references expanded
};

class SchemaChecker {
 public:
  SchemaChecker(ErnVersion version, std::string_view document);
  ~SchemaChecker();

  // A start tag (an empty-element tag is followed by on_end at once): its qualified name, the
  // offset of its '<' and of the byte after its '>', its attributes.
  void on_start(std::string_view qualified_name, std::size_t offset, std::size_t content_begin,
                const std::vector<TagAttribute>& attributes, FindingList& out);
  void on_text(std::string_view text, FindingList& out);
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
  // The value of a text or attribute against a simple type; what names the place in messages.
  void check_value(std::uint16_t simple, std::string_view value, std::string_view what,
                   std::size_t offset, FindingList& out);
  const Pattern* pattern(std::uint16_t index);
  std::string expected_after(const Frame& frame) const;
  std::string_view namespace_of(std::string_view prefix) const;
  void report(FindingList& out, std::size_t offset, std::string_view rule, std::string message);

  const schema::Tables& tables_;
  ErnVersion version_;
  std::string_view document_;
  int edition_;
  std::string edition_note_;  // said in allowed-value findings when the edition was guessed
  std::vector<Frame> frames_;
  std::vector<Binding> bindings_;
  std::string text_;  // the text of the open leaf so far
  std::size_t value_failures_ = 0;
  std::vector<std::optional<std::unique_ptr<Pattern>>> patterns_;  // compiled at first use
};

}  // namespace cadenza::validate
