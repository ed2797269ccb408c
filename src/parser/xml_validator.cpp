/*
 * Checks the structure of an XML document one reader event at a time. validate_event picks the
 * checks by event kind, and the first one that fails ends the call with its error. Between calls
 * the validator keeps a stack of open local names: a start tag pushes, an end tag pops and
 * compares, and the end of input requires the stack to be empty. Events must therefore arrive in
 * document order, each with the reader's position just after it, because most offsets are found by
 * counting back from that position. The static checks use no validator state, so a caller can run
 * them separately.
 */
#include "parser/xml_validator.h"

#include <utility>

#include "xml/chars.h"
#include "xml/escape.h"

namespace cadenza {

using xml::EventKind;

Status check_utf8(std::string_view bytes, std::size_t offset) {
  auto fault = xml::find_utf8_fault(bytes);
  if (!fault) return Ok{};
  return ParseError(errors::Utf8Error{"UTF-8 decoding error at position " +
                                      std::to_string(offset + fault->index) + ": " +
                                      xml::utf8_fault_text(*fault)});
}

// Splits at the first colon only: "ern:Title" gives "Title", "a:b:c" gives "b:c", and "ern:" gives
// an empty name, which check_element_name rejects.
std::string_view XmlValidator::local_name(std::string_view qualified_name) {
  auto colon = qualified_name.find(':');
  return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

Status XmlValidator::check_element_name(std::string_view qualified_name,
                                        std::size_t position) {
  std::string_view local = local_name(qualified_name);
  // The size difference is the length of the prefix and its colon: for "ern:Title" at offset 10
  // the local name starts at 14. UTF-8 is checked first, so the name quoted in the error below is
  // valid text.
  if (auto s = check_utf8(local, position + (qualified_name.size() - local.size())); !s) return s;
  if (local.empty()) return ParseError(errors::MalformedXml{"Empty element name", position});
  if (!xml::is_xml_name(local)) {
    return ParseError(
        errors::MalformedXml{"Invalid element name: '" + std::string(local) + "'", position});
  }
  return Ok{};
}

Status XmlValidator::check_attribute_name(std::string_view name, std::size_t position) {
  if (name.empty()) return ParseError(errors::InvalidAttribute{"Empty attribute name", position});
  if (!xml::is_xml_name(name)) {
    return ParseError(
        errors::InvalidAttribute{"Invalid attribute name: '" + std::string(name) + "'", position});
  }
  return Ok{};
}

// The '&' test only asks for some ';' in the value; whether a reference can be expanded is settled
// earlier, by expand_references in check_attributes.
Status XmlValidator::check_attribute_value(std::string_view written_value, std::size_t position) {
  // The value as written: a '<' there is bare, where a written "&lt;" is a legal '<' and a
  // written "&amp;" a legal '&' once expanded.
  const bool bad = written_value.find('<') != std::string_view::npos ||
                   (written_value.find('&') != std::string_view::npos &&
                    written_value.find(';') == std::string_view::npos);
  if (bad) {
    return ParseError(errors::InvalidAttribute{
        "Invalid character in attribute value: '" + std::string(written_value) + "'", position});
  }
  return Ok{};
}

Status XmlValidator::check_attribute(std::string_view name, std::string_view written_value,
                                     std::size_t position) {
  if (auto s = check_attribute_name(name, position); !s) return s;
  return check_attribute_value(written_value, position);
}

// The subtraction is meaningful only when part is a view into document_, so the events must come
// from a reader over that same buffer.
std::size_t XmlValidator::offset_of(std::string_view part, std::size_t fallback) const {
  if (document_.empty()) return fallback;
  return static_cast<std::size_t>(part.data() - document_.data());
}

Status XmlValidator::check_attributes(const xml::Event& tag, std::size_t position) {
  // The tag's content ends just before its "/>" or '>', which position follows.
  const std::size_t content_offset =
      position - 1 - (tag.kind == EventKind::EmptyTag ? 1 : 0) - tag.content.size();
  xml::AttributeIterator it(tag, content_offset);
  xml::Attribute attribute;
  for (;;) {
    switch (it.next(attribute)) {
      case xml::AttributeIterator::Step::End: return Ok{};
      case xml::AttributeIterator::Step::Error:
        return ParseError(
            errors::MalformedXml{"Malformed attribute: " + it.error(), content_offset});
      case xml::AttributeIterator::Step::Attribute: break;
    }
    // The iterator's name and value are views into the tag's content, so their distance from its
    // start, added to content_offset, gives document offsets.
    const std::size_t at = content_offset + static_cast<std::size_t>(attribute.name.data() -
                                                                     tag.content.data());
    const std::size_t value_at =
        content_offset + static_cast<std::size_t>(attribute.value.data() - tag.content.data());
    if (auto s = check_utf8(attribute.name, at); !s) return s;
    if (auto s = check_utf8(attribute.value, value_at); !s) return s;
    std::size_t fault = 0;
    // Only the success of the expansion matters here; the expanded text is dropped and
    // check_attribute gets the value as written.
    auto expanded = xml::expand_references(attribute.value, scratch_, &fault);
    if (!expanded) return attribute_unescape_error(expanded.error(), value_at + fault);
    if (auto s = check_attribute(attribute.name, attribute.value, at); !s) return s;
  }
}

Status XmlValidator::close(std::string_view qualified_name, std::size_t position) {
  std::string_view local = local_name(qualified_name);
  if (auto s = check_utf8(local, position); !s) return s;
  // This must precede back(), which is undefined on an empty vector.
  if (open_elements_.empty())
    return ParseError(errors::UnexpectedClosingTag{std::string(local), position});
  std::string_view expected = open_elements_.back();
  // A mismatch still removes one element: after <a><b></a> the error names b and a, and a stays
  // open. The view in expected outlives the pop because it points at the document's text, not into
  // the vector.
  open_elements_.pop_back();  // popped before the comparison
  if (expected != local) {
    return ParseError(errors::MismatchedTags{std::string(expected), std::string(local), position});
  }
  return Ok{};
}

Status XmlValidator::check_text(const Expected<std::string_view, std::string>& unescaped,
                                std::size_t position) {
  if (unescaped) return Ok{};
  return ParseError(errors::SimpleXmlError{"Unescape error at " + std::to_string(position) + ": " +
                                           unescaped.error()});
}

ParseError XmlValidator::attribute_unescape_error(const std::string& reader_message,
                                                  std::size_t position) {
  return ParseError(errors::SimpleXmlError{"Attribute unescape error at " +
                                           std::to_string(position) + ": " + reader_message});
}

Status XmlValidator::check_cdata(std::string_view content, std::size_t offset) {
  return check_utf8(content, offset);
}

Status XmlValidator::check_end_of_input(std::size_t position) const {
  return check_all_closed(open_elements_, position);
}

Status XmlValidator::check_all_closed(const std::vector<std::string_view>& open_locals,
                                      std::size_t position) {
  if (open_locals.empty()) return Ok{};
  // The names are copied into strings, so the error does not depend on the document's buffer.
  std::vector<std::string> tags(open_locals.begin(), open_locals.end());
  return ParseError(errors::UnclosedTags{std::move(tags), position});
}

Status XmlValidator::validate_event(const xml::Event& event, std::size_t position) {
  switch (event.kind) {
    case EventKind::StartTag:
    case EventKind::EmptyTag: {
      // Example for the offset below: <a b="1"/> at offset 0 ends at position 10 and has 7 bytes
      // of content, so the name is at 10 - 1 - 1 - 7 = 1.
      std::string_view name = event.name();
      // The name follows the tag's '<'; the content ends before its "/>" or '>'.
      const std::size_t name_at =
          position - 1 - (event.kind == EventKind::EmptyTag ? 1 : 0) - event.content.size();
      if (auto s = check_element_name(name, name_at); !s) return s;
      if (auto s = check_attributes(event, position); !s) return s;
      // Pushed only after the name and attributes pass, so a rejected start tag leaves the stack
      // unchanged. An empty-element tag has no end tag to pop it and is never pushed.
      if (event.kind == EventKind::StartTag) open(name);
      return Ok{};
    }
    case EventKind::EndTag: return close(event.name(), position);
    case EventKind::Text: {
      std::size_t fault = 0;
      auto unescaped = xml::unescape(event.content, scratch_, &fault);
      // With a document this is the content's start plus fault. Without one, the fallback's
      // subtraction cancels the addition and leaves position itself: 30 - 3 + 3 = 30.
      return check_text(unescaped, offset_of(event.content, position - fault) + fault);
    }
    case EventKind::CData:
      // For <![CDATA[ab]]> at offset 0, position is 14 and the content starts at 14 - 3 - 2 = 9.
      return check_cdata(event.content, position - 3 - event.content.size());  // before "]]>"
    case EventKind::EndOfInput: return check_end_of_input(position);
    case EventKind::Comment:
    case EventKind::Declaration:
    case EventKind::ProcessingInstruction:
    case EventKind::DocType:
    case EventKind::Error: return Ok{};
  }
  return Ok{};
}

}  // namespace cadenza
