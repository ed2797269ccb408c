#include "parser/xml_validator.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/error.h"
#include "xml/reader.h"

namespace cadenza {
namespace {

using xml::Event;
using xml::EventKind;

// Runs the validator over every event of a document the reader accepts; "" when it passes,
// else the plain rendering of the first error.
std::string validate(std::string_view document) {
  xml::Reader reader(document);
  XmlValidator validator(reader.document());
  for (;;) {
    Event event = reader.next();
    if (event.kind == EventKind::Error) return "reader error: " + reader.error_message();
    if (auto s = validator.validate_event(event, reader.position()); !s) {
      return plain_message(s.error());
    }
    if (event.kind == EventKind::EndOfInput) return "";
  }
}

struct Case {
  std::string_view document;
  std::string_view expected;  // "" = accepted
};

// Positions are document offsets of what the error names: the element name, the attribute,
// the byte that is not UTF-8, the reference that cannot be expanded.
TEST(XmlValidator, RulesWithMessagesAndPositions) {
  const Case cases[] = {
      // Element names: XML name rule on the local name.
      {"<1abc/>", "Malformed XML at position 1: Invalid element name: '1abc'"},
      {"<a1-b.c/>", ""},
      {"<ern:/>", "Malformed XML at position 1: Empty element name"},
      {"<r>\n  <p:1a></p:1a></r>", "Malformed XML at position 7: Invalid element name: '1a'"},
      {"<_x\xC3\xA9\xC2\xB7-9/>", ""},
      {"<\xC2\xB7x/>", "Malformed XML at position 1: Invalid element name: '\xC2\xB7x'"},
      {"<a\xFF/>",
       "UTF-8 error: UTF-8 decoding error at position 2: invalid utf-8 sequence of 1 bytes from "
       "index 1"},
      // Attributes: reader errors, UTF-8, expansion, name rule, the value as written.
      {"<a xml:lang=\"en\"/>", ""},
      {"<a 1b=\"x\"/>", "Invalid attribute at position 3: Invalid attribute name: '1b'"},
      {"<a b=\"x<y\"/>",
       "Invalid attribute at position 3: Invalid character in attribute value: 'x<y'"},
      // Written references are legal characters, whatever they expand to.
      {"<a b=\"x&lt;y\" c=\"R&amp;B\" d=\"Tom &amp; Jerry\"/>", ""},
      {"<a b=\"Tom &amp; Jerry; Co\"/>", ""},
      {"<a b=\"&#59;&amp;\"/>", ""},
      {"<a b c=\"1\"/>",
       "Malformed XML at position 1: Malformed attribute: position 5: attribute key must be "
       "directly followed by `=` or space"},
      {"<r>\n<a x=\"1\" x=\"2\"/></r>",
       "Malformed XML at position 5: Malformed attribute: position 13: duplicated attribute, "
       "previous declaration at position 7"},
      {"<a b=\"\xFF\"/>",
       "UTF-8 error: UTF-8 decoding error at position 6: invalid utf-8 sequence of 1 bytes from "
       "index 0"},
      {"<a b=\"&foo;\"/>",
       "Simple XML error: Attribute unescape error at 6: at 1..4: unrecognized entity `foo`"},
      // The first failing attribute wins; the name is checked before any attribute.
      {"<a b=\"<\" 1c=\"x\"/>",
       "Invalid attribute at position 3: Invalid character in attribute value: '<'"},
      {"<1a b=\"&foo;\"/>", "Malformed XML at position 1: Invalid element name: '1a'"},
      // Text: expansion after UTF-8 decoding, the reader's message, the failing reference.
      {"<a>&nbsp;</a>",
       "Simple XML error: Unescape error at 3: at 1..5: unrecognized entity `nbsp`"},
      {"<a>x &amp y</a>",
       "Simple XML error: Unescape error at 5: Error while escaping character at range 2..8: "
       "Cannot find ';' after '&'"},
      {"<a>ok\xFF</a>",
       "Simple XML error: Unescape error at 5: Malformed UTF-8 input: invalid utf-8 sequence of 1 "
       "bytes from index 2"},
      {"<a>Tom &amp; Jerry &#x2014; &#60;</a>", ""},
      // CDATA: UTF-8 only, references are not expanded.
      {"<a><![CDATA[\xFF]]></a>",
       "UTF-8 error: UTF-8 decoding error at position 12: invalid utf-8 sequence of 1 bytes from "
       "index 0"},
      {"<a><![CDATA[&nbsp; <]]></a>", ""},
      // Comments, declarations, processing instructions and DOCTYPEs are never checked.
      {"<?xml version=\"1.0\"?><!DOCTYPE x><a><!-- <1> &nbsp; \xFF --><?pi &&& \xFF?></a>", ""},
      // Local names are compared; prefixes are not.
      {"<p:a><q:b></q:b></p:a>", ""},
      // End of input with open elements, outermost first.
      {"<Root><Child>", "Unclosed tags at position 13: [\"Root\", \"Child\"]"},
      {"<ern:Root><x/>text", "Unclosed tags at position 18: [\"Root\"]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate(c.document), c.expected) << c.document;
  }
}

Event tag(EventKind kind, std::string_view name) {
  Event e;
  e.kind = kind;
  e.content = name;
  e.name_length = name.size();
  return e;
}

// End-tag faults that the reader reports first; the validator still catches them.
TEST(XmlValidator, EndTagsItChecksItself) {
  XmlValidator v;
  auto s = v.validate_event(tag(EventKind::EndTag, "x"), 4);
  ASSERT_FALSE(s);
  EXPECT_EQ(plain_message(s.error()), "Unexpected closing tag 'x' at position 4");

  ASSERT_TRUE(v.validate_event(tag(EventKind::StartTag, "a"), 3));
  s = v.validate_event(tag(EventKind::EndTag, "ern:b"), 9);
  ASSERT_FALSE(s);
  EXPECT_EQ(plain_message(s.error()), "Mismatched tags at position 9: expected 'a', found 'b'");
  EXPECT_EQ(v.depth(), 0u);  // popped before the comparison

  ASSERT_TRUE(v.validate_event(tag(EventKind::StartTag, "p:a"), 5));
  EXPECT_TRUE(v.validate_event(tag(EventKind::EndTag, "q:a"), 11));
}

TEST(XmlValidator, DepthFollowsStartAndEndTags) {
  xml::Reader reader("<a><b><c><d/>");
  XmlValidator v;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(v.validate_event(reader.next(), reader.position()));
  EXPECT_EQ(v.depth(), 3u);  // the empty-element tag opens nothing
  for (std::string_view name : {"c", "b", "a"}) {
    ASSERT_TRUE(v.validate_event(tag(EventKind::EndTag, name), 0));
  }
  EXPECT_EQ(v.depth(), 0u);
  EXPECT_TRUE(v.validate_event(Event{}, 20));  // end of input with nothing open
}

TEST(XmlValidator, EmptyAttributeName) {
  auto s = XmlValidator::check_attribute("", "v", 3);
  ASSERT_FALSE(s);
  EXPECT_EQ(plain_message(s.error()), "Invalid attribute at position 3: Empty attribute name");
}

}  // namespace
}  // namespace cadenza
