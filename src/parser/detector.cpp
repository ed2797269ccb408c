#include "parser/detector.h"

#include <string>
#include <vector>

#include "xml/chars.h"
#include "xml/reader.h"

namespace cadenza {

namespace {

// Namespace names published by DDEX for the ERN releases read here, tested in this order.
constexpr std::string_view kErn382Uri = "http://ddex.net/xml/ern/382";
constexpr std::string_view kErn42Uri = "http://ddex.net/xml/ern/42";
constexpr std::string_view kErn43Uri = "http://ddex.net/xml/ern/43";

bool is_namespace_declaration(std::string_view name) {
  return (name == "xmlns" || name.starts_with("xmlns:")) && xml::is_valid_utf8(name);
}

Result<ErnVersion> version_of_root(const xml::Event& root) {
  // Every attribute is walked before deciding: a later attribute error still fails detection.
  std::vector<std::string_view> namespaces;
  xml::AttributeIterator attributes(root);
  xml::Attribute attribute;
  for (;;) {
    xml::AttributeIterator::Step step = attributes.next(attribute);
    if (step == xml::AttributeIterator::Step::End) break;
    if (step == xml::AttributeIterator::Step::Error) {
      return ParseError{errors::XmlError{"Invalid XML attribute: " + attributes.error()}};
    }
    // Values are raw (references not expanded); one that is not UTF-8 counts as empty.
    if (is_namespace_declaration(attribute.name) && xml::is_valid_utf8(attribute.value)) {
      namespaces.push_back(attribute.value);
    }
  }
  for (std::string_view uri : namespaces) {
    if (uri.find(kErn382Uri) != std::string_view::npos) return ErnVersion::V3_8_2;
    if (uri.find(kErn42Uri) != std::string_view::npos) return ErnVersion::V4_2;
    if (uri.find(kErn43Uri) != std::string_view::npos) return ErnVersion::V4_3;
  }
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
        return version_of_root(event);
      case xml::EventKind::EndOfInput:
        return ParseError{errors::XmlError{"No root element found - invalid XML"}};
      case xml::EventKind::Error:
        return ParseError{errors::XmlError{"XML parsing error: " + reader.error_message()}};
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
