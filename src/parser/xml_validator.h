#pragma once
// Event-by-event structure check: XML names, nesting, attribute values, text escaping and
// elements left open at the end of the input.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.h"
#include "util/expected.h"
#include "xml/reader.h"

namespace cadenza {

class XmlValidator {
 public:
  // Given the document as the reader reads it (Reader::document()), errors in text point at
  // the offending byte or reference; without it, text errors point at the text's end.
  XmlValidator() = default;
  explicit XmlValidator(std::string_view document) : document_(document) {}

  // Checks one reader event; position is the reader's position just after it. Errors carry
  // the document offset of what they name: an element name, an attribute, a byte that is not
  // UTF-8, a reference that cannot be expanded; end tags and the end of input carry position.
  // Reader Error events are the caller's business.
  Status validate_event(const xml::Event& event, std::size_t position);

  // Number of open elements.
  std::size_t depth() const { return open_elements_.size(); }

  // The pieces of validate_event, for a caller that has already checked the attributes'
  // syntax, UTF-8 and references itself (the graph engine's security logic does). Positions
  // are those the errors carry: the offset of the name or attribute.
  static Status check_element_name(std::string_view qualified_name, std::size_t position);
  // Checks 4 to 7 of an attribute: its name and its value as written (references not
  // expanded).
  static Status check_attribute(std::string_view name, std::string_view written_value,
                                std::size_t position);
  static Status check_attribute_name(std::string_view name, std::size_t position);
  static Status check_attribute_value(std::string_view written_value, std::size_t position);
  // A start tag whose name passed check_element_name, and an end tag.
  void open(std::string_view qualified_name) {
    open_elements_.push_back(local_name(qualified_name));
  }
  Status close(std::string_view qualified_name, std::size_t position);
  // A text event, given the outcome of its unescaping (the expanded text or the reader's message).
  static Status check_text(const Expected<std::string_view, std::string>& unescaped,
                           std::size_t position);
  // An attribute value whose references cannot be expanded; position: of its failing '&'.
  static ParseError attribute_unescape_error(const std::string& reader_message,
                                             std::size_t position);
  // offset: of the CDATA section's content.
  static Status check_cdata(std::string_view content, std::size_t offset);
  Status check_end_of_input(std::size_t position) const;
  // The same check for a caller that tracks the open elements itself: their local names,
  // outermost first.
  static Status check_all_closed(const std::vector<std::string_view>& open_locals,
                                 std::size_t position);

  // The part of a qualified name after its first ':'.
  static std::string_view local_name(std::string_view qualified_name);

 private:
  Status check_attributes(const xml::Event& tag, std::size_t position);
  std::size_t offset_of(std::string_view part, std::size_t fallback) const;

  std::string_view document_;
  // Local names of the open elements, outermost first; views into the document.
  std::vector<std::string_view> open_elements_;
  std::string scratch_;  // expansion buffer, reused
};

// "UTF-8 decoding error at position {offset of the bad byte}: {UTF-8 error text}", or nothing
// when valid; offset is the document offset of bytes.
Status check_utf8(std::string_view bytes, std::size_t offset);

}  // namespace cadenza
