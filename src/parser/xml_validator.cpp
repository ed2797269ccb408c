/*
 * Checks XML structure one reader event at a time, returning the first fault met in each. Start
 * tags push their local name on a stack, end tags pop and compare, and the end of input requires
 * an empty stack. An instance must therefore see one document's events in order, and the document
 * must outlive it because the stack holds views. The static checks keep no state and can be called
 * alone.
 */
#include "parser/xml_validator.h"

#include <utility>

#include "xml/chars.h"
#include "xml/escape.h"

namespace cadenza {

using xml::EventKind;

// The number in the message is the position passed in, not one computed from the faulty byte.
Status check_utf8(std::string_view bytes, std::size_t position) {
  auto fault = xml::find_utf8_fault(bytes);
  if (!fault) return Ok{};
  return ParseError(errors::Utf8Error{"UTF-8 decoding error at position " +
                                      std::to_string(position) + ": " +
                                      xml::utf8_fault_text(*fault)});
}

// "ern:Release" gives "Release", "a:b:c" gives "b:c", and "ern:" gives an empty view, which
// check_element_name rejects.
std::string_view XmlValidator::local_name(std::string_view qualified_name) {
  auto colon = qualified_name.find(':');
  return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

Status XmlValidator::check_element_name(std::string_view qualified_name,
                                        std::size_t position) {
  // The prefix is not examined. UTF-8 is tested first, so the name quoted in the last error is
  // valid text.
  std::string_view local = local_name(qualified_name);
  if (auto s = check_utf8(local, position); !s) return s;
  if (local.empty()) return ParseError(errors::MalformedXml{"Empty element name", position});
  if (!xml::is_xml_name(local)) {
    return ParseError(
        errors::MalformedXml{"Invalid element name: '" + std::string(local) + "'", position});
  }
  return Ok{};
}

// Unlike an element's, this name is tested whole, prefix included. UTF-8 is left to the caller;
// check_attributes tests it beforehand.
Status XmlValidator::check_attribute_name(std::string_view name, std::size_t position) {
  if (name.empty()) return ParseError(errors::InvalidAttribute{"Empty attribute name", position});
  if (!xml::is_xml_name(name)) {
    return ParseError(
        errors::InvalidAttribute{"Invalid attribute name: '" + std::string(name) + "'", position});
  }
  return Ok{};
}

Status XmlValidator::check_attribute_value(std::string_view expanded_value, std::size_t position) {
  const bool bad = expanded_value.find('<') != std::string_view::npos ||
                   (expanded_value.find('&') != std::string_view::npos &&
                    expanded_value.find(';') == std::string_view::npos);
  if (bad) {
    return ParseError(errors::InvalidAttribute{
        "Invalid character in attribute value: '" + std::string(expanded_value) + "'", position});
  }
  return Ok{};
}

Status XmlValidator::check_attribute(std::string_view name, std::string_view expanded_value,
                                     std::size_t position) {
  if (auto s = check_attribute_name(name, position); !s) return s;
  return check_attribute_value(expanded_value, position);
}

// Stops at the first failing attribute. Name and value must be valid UTF-8 before references are
// expanded, and check_attribute then sees the expanded value, which has to be used before the next
// expansion reuses the buffer.
Status XmlValidator::check_attributes(const xml::Event& tag, std::size_t position) {
  xml::AttributeIterator it(tag);
  xml::Attribute attribute;
  for (;;) {
    switch (it.next(attribute)) {
      case xml::AttributeIterator::Step::End: return Ok{};
      case xml::AttributeIterator::Step::Error:
        return ParseError(errors::MalformedXml{"Malformed attribute: " + it.error(), position});
      case xml::AttributeIterator::Step::Attribute: break;
    }
    if (auto s = check_utf8(attribute.name, position); !s) return s;
    if (auto s = check_utf8(attribute.value, position); !s) return s;
    auto expanded = xml::expand_references(attribute.value, scratch_);
    if (!expanded)
      return ParseError(errors::SimpleXmlError{"Attribute unescape error: " + expanded.error()});
    if (auto s = check_attribute(attribute.name, expanded.value(), position); !s) return s;
  }
}

// Prefixes play no part, so an end tag b:x closes a:x.
Status XmlValidator::close(std::string_view qualified_name, std::size_t position) {
  std::string_view local = local_name(qualified_name);
  if (auto s = check_utf8(local, position); !s) return s;
  if (open_elements_.empty())
    return ParseError(errors::UnexpectedClosingTag{std::string(local), position});
  // This view stays usable after the pop because its characters belong to the document. With A
  // then B open, an end tag A reports B expected and A found, and leaves A open.
  std::string_view expected = open_elements_.back();
  open_elements_.pop_back();  // popped before the comparison
  if (expected != local) {
    return ParseError(errors::MismatchedTags{std::string(expected), std::string(local), position});
  }
  return Ok{};
}

// SimpleXmlError is given only a message here, so the position is written into its text.
Status XmlValidator::check_text(const Expected<std::string_view, std::string>& unescaped,
                                std::size_t position) {
  if (unescaped) return Ok{};
  return ParseError(errors::SimpleXmlError{"Unescape error at " + std::to_string(position) + ": " +
                                           unescaped.error()});
}

// References are not recognised inside CDATA, so nothing is expanded and only the encoding is
// tested.
Status XmlValidator::check_cdata(std::string_view content, std::size_t position) {
  return check_utf8(content, position);
}

Status XmlValidator::check_end_of_input(std::size_t position) const {
  return check_all_closed(open_elements_, position);
}

Status XmlValidator::check_all_closed(const std::vector<std::string_view>& open_locals,
                                      std::size_t position) {
  if (open_locals.empty()) return Ok{};
  // Copied into strings so that the error does not depend on the document's lifetime.
  std::vector<std::string> tags(open_locals.begin(), open_locals.end());
  return ParseError(errors::UnclosedTags{std::move(tags), position});
}

Status XmlValidator::validate_event(const xml::Event& event, std::size_t position) {
  switch (event.kind) {
    case EventKind::StartTag:
    case EventKind::EmptyTag: {
      std::string_view name = event.name();
      if (auto s = check_element_name(name, position); !s) return s;
      if (auto s = check_attributes(event, position); !s) return s;
      // Pushed only after both checks pass, so a rejected tag leaves the depth unchanged. An
      // empty-element tag gets the same checks but is not pushed, as no end tag will follow to pop
      // it.
      if (event.kind == EventKind::StartTag) open(name);
      return Ok{};
    }
    case EventKind::EndTag: return close(event.name(), position);
    case EventKind::Text: return check_text(xml::unescape(event.content, scratch_), position);
    case EventKind::CData: return check_cdata(event.content, position);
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
