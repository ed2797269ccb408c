#include "parser/detector.h"

#include <optional>
#include <string>

#include "xml/reader.h"

namespace cadenza {

namespace {

// Namespace names published by DDEX for the ERN releases read here.
constexpr std::string_view kErn382Uri = "http://ddex.net/xml/ern/382";
constexpr std::string_view kErn42Uri = "http://ddex.net/xml/ern/42";
constexpr std::string_view kErn43Uri = "http://ddex.net/xml/ern/43";

// The attribute that binds the root element's own namespace: xmlns:{prefix} for a prefixed
// root, xmlns for an unprefixed one.
bool binds_namespace_of(std::string_view attribute, std::string_view root_name) {
  const auto colon = root_name.find(':');
  if (colon == std::string_view::npos) return attribute == "xmlns";
  return attribute.size() == 6 + colon && attribute.starts_with("xmlns:") &&
         attribute.substr(6) == root_name.substr(0, colon);
}

Result<ErnVersion> version_of_root(const xml::Reader& reader, const xml::Event& root) {
  // Every attribute is walked before deciding: a later attribute error still fails detection.
  // The version is the root element's own namespace, matched exactly: other declarations
  // (an extension's, say) and longer or shorter URIs do not count.
  std::optional<std::string_view> own;
  xml::AttributeIterator attributes(root, reader.offset_of(root.content));
  xml::Attribute attribute;
  for (;;) {
    xml::AttributeIterator::Step step = attributes.next(attribute);
    if (step == xml::AttributeIterator::Step::End) break;
    if (step == xml::AttributeIterator::Step::Error) {
      return ParseError{errors::XmlError{"Invalid XML attribute: " + attributes.error()}};
    }
    // Values are raw (references not expanded).
    if (!own && binds_namespace_of(attribute.name, root.name())) own = attribute.value;
  }
  if (own == kErn382Uri) return ErnVersion::V3_8_2;
  if (own == kErn42Uri) return ErnVersion::V4_2;
  if (own == kErn43Uri) return ErnVersion::V4_3;
  return ParseError{errors::XmlError{"No DDEX ERN namespace found - not a valid DDEX document"}};
}

}  // namespace

Result<ErnVersion> VersionDetector::detect(std::string_view document) {
  xml::Reader reader(document);
  for (;;) {
    xml::Event event = reader.next();
    switch (event.kind) {
      case xml::EventKind::StartTag:
      case xml::EventKind::EmptyTag:
        return version_of_root(reader, event);
      case xml::EventKind::EndOfInput:
        return ParseError{errors::XmlError{"No root element found - invalid XML"}};
      case xml::EventKind::Error:
        return ParseError{
            errors::XmlError{"XML parsing error: " + reader.located_error_message()}};
      case xml::EventKind::EndTag:
      case xml::EventKind::Text:
      case xml::EventKind::CData:
      case xml::EventKind::Comment:
      case xml::EventKind::Declaration:
      case xml::EventKind::ProcessingInstruction:
      case xml::EventKind::DocType:
        break;  // everything before the root element is passed over
    }
  }
}

}  // namespace cadenza
