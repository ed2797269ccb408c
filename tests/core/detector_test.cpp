/*
 * Checks how the DDEX ERN version of a document is found from the namespace bound to its root
 * element. A table pairs small documents with either a version name or an error message, and one
 * parameterized test runs VersionDetector::detect on each row and compares the outcome. Two
 * further tests build large inputs in code: one shows that detection ends at the root start tag,
 * the other puts the deciding declaration behind a long run of attributes. The table also pins the
 * exact error wording, byte positions included.
 */
#include "parser/detector.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace cadenza {
namespace {

// One row of the table, run as a test of its own. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits and underscores for GoogleTest to accept it.
struct DetectCase {
  const char* name;
  std::string input;
  // Exactly one of the two is set.
  const char* version;
  // Compared in full with XmlError::message, so a changed word, a lost backtick or a shifted
  // offset fails the row.
  const char* message;
};

// These are std::string objects so that the rows can join them to literals with +. They must stay
// above kCases: within one source file such objects are initialized in order of definition, and
// the table reads them while it is being built.
const std::string kNs382 = "http://ddex.net/xml/ern/382";
const std::string kNs42 = "http://ddex.net/xml/ern/42";
const std::string kNs43 = "http://ddex.net/xml/ern/43";
// Expected when there is a root element but its own namespace is none of the URIs above; input
// without an element gets the "No root element found" text instead. Some rows spell this message
// out, so new wording has to be changed there too.
constexpr const char* kNoErnNamespace = "No DDEX ERN namespace found - not a valid DDEX document";

// Offsets in the messages can be counted by hand. In duplicate_after_declaration the text before
// the URI takes 10 bytes and the URI 26, so its closing quote is at 36, the first a at 38 and the
// second at 44. In unquoted_value the mark is not counted: 21 bytes of declaration and a newline
// put the tag at 22 and the bare b at 27.
const DetectCase kCases[] = {
    {"ern382", "<ern:NewReleaseMessage xmlns:ern=\"" + kNs382 + "\"/>", "V3_8_2", nullptr},
    {"ern42", "<NewReleaseMessage xmlns=\"" + kNs42 + "\"></NewReleaseMessage>", "V4_2", nullptr},
    {"ern43", "<ern:NewReleaseMessage xmlns:ern='" + kNs43 + "'>", "V4_3", nullptr},
    // The root element's own namespace decides, whatever else is declared, in any order.
    {"prefix_binding_not_default", "<ern:M xmlns=\"" + kNs382 + "\" xmlns:ern=\"" + kNs43 + "\"/>",
     "V4_3", nullptr},
    {"default_not_other_prefix", "<M xmlns:ern=\"" + kNs382 + "\" xmlns=\"" + kNs42 + "\"/>",
     "V4_2", nullptr},
    {"extension_uri_containing_an_ern_uri",
     "<ern:M xmlns:x=\"urn:x:" + kNs382 + "\" xmlns:ern=\"" + kNs43 + "\"/>", "V4_3", nullptr},
    {"other_namespaces_first",
     "<ern:M xmlns:xs=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ern=\"" + kNs42 +
         "\"/>",
     "V4_2", nullptr},
    // Exactly the published URI: neither longer nor shorter nor another case.
    {"uri_with_trailing_path", "<ern:M xmlns:ern=\"" + kNs43 + "/release.xsd\"/>", nullptr, kNoErnNamespace},
    {"uri_430", "<ern:M xmlns:ern=\"" + kNs43 + "0\"/>", nullptr, kNoErnNamespace},
    {"uri_43EVIL", "<M xmlns=\"" + kNs43 + "EVIL\"/>", nullptr, kNoErnNamespace},
    {"uri_with_space", "<M xmlns=\" " + kNs43 + "\"/>", nullptr, kNoErnNamespace},
    {"two_uris_in_one_value", "<M xmlns=\"" + kNs43 + " " + kNs382 + "\"/>", nullptr, kNoErnNamespace},
    {"ern_uri_bound_to_another_prefix", "<ern:M xmlns:x=\"" + kNs43 + "\"/>", nullptr, kNoErnNamespace},
    {"prefixed_root_with_ern_default", "<ern:M xmlns=\"" + kNs43 + "\"/>", nullptr, kNoErnNamespace},
    {"unprefixed_root_with_ern_prefix", "<M xmlns:ern=\"" + kNs43 + "\"/>", nullptr, kNoErnNamespace},
    {"prolog_is_passed_over",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE M>\n<!-- c --><?pi x?>"
     "<![CDATA[x]]>text<M xmlns=\"" + kNs43 + "\"/>",
     "V4_3", nullptr},
    {"byte_order_mark", "\xEF\xBB\xBF<M xmlns=\"" + kNs382 + "\"/>", "V3_8_2", nullptr},
    {"malformed_after_root", "<M xmlns=\"" + kNs42 + "\"><a></b><<&bogus;", "V4_2", nullptr},
    {"namespace_only_on_child", "<M><R xmlns=\"" + kNs43 + "\"/></M>", nullptr,
     "No DDEX ERN namespace found - not a valid DDEX document"},
    {"uri_in_schema_location",
     "<M xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + kNs43 +
         " " + kNs43 + "/release-notification.xsd\"/>",
     nullptr, "No DDEX ERN namespace found - not a valid DDEX document"},
    {"character_reference_not_expanded", "<M xmlns=\"http://ddex.net/xml/ern/&#52;3\"/>",
     nullptr, "No DDEX ERN namespace found - not a valid DDEX document"},
    {"declaration_names_are_case_sensitive",
     "<M XMLNS=\"" + kNs43 + "\" xmlnsern=\"" + kNs43 + "\" ern:xmlns=\"" + kNs43 + "\"/>",
     nullptr, "No DDEX ERN namespace found - not a valid DDEX document"},
    {"name_not_utf8_counts_as_empty", "<\xFF:M xmlns:\xFE=\"" + kNs43 + "\"/>", nullptr,
     "No DDEX ERN namespace found - not a valid DDEX document"},
    {"value_not_utf8_counts_as_empty", "<M xmlns=\"" + kNs43 + "\xC3\"/>", nullptr,
     "No DDEX ERN namespace found - not a valid DDEX document"},
    {"empty", "", nullptr, "No root element found - invalid XML"},
    {"comment_only", "<!-- nothing here -->", nullptr, "No root element found - invalid XML"},
    {"text_only", "  hello  ", nullptr, "No root element found - invalid XML"},
    {"duplicate_after_declaration",
     "<r xmlns=\"" + kNs43 + "\" a=\"1\" a=\"2\"/>", nullptr,
     "Invalid XML attribute: position 44: duplicated attribute, previous declaration at "
     "position 38"},
    // Positions are document offsets, after a byte-order mark.
    {"unquoted_value", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<r a=b/>", nullptr,
     "Invalid XML attribute: position 27: attribute value must be enclosed in `\"` or `'`"},
    {"control_character_in_value", "<M xmlns=\"" + kNs43 + "\" a=\"x\x01\"/>", nullptr,
     "Invalid XML attribute: position 42: 0x1 character is not permitted in XML"},
    {"control_character_in_prolog", "<?xml version=\"1.0\"?>\x02<M xmlns=\"" + kNs43 + "\"/>",
     nullptr,
     "XML parsing error: ill-formed document: 0x2 character is not permitted in XML at position "
     "21"},
    {"lone_lt", "<", nullptr,
     "XML parsing error: syntax error: tag not closed: `>` not found before end of input at "
     "position 0"},
    {"unclosed_start_tag", "<M xmlns=\"" + kNs43 + "\"", nullptr,
     "XML parsing error: syntax error: tag not closed: `>` not found before end of input at "
     "position 0"},
    {"end_tag_first", "\n</a>", nullptr,
     "XML parsing error: ill-formed document: close tag `</a>` does not match any open tag at "
     "position 1"},
    {"unclosed_comment", "<!-- x", nullptr,
     "XML parsing error: syntax error: comment not closed: `-->` not found before end of "
     "input at position 0"},
    {"unknown_markup", "<!x><M/>", nullptr,
     "XML parsing error: syntax error: unknown or missed symbol in markup at position 0"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DetectCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class DetectorTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectorTest, Detects) {
  const DetectCase& c = GetParam();
  Result<ErnVersion> result = VersionDetector::detect(c.input);
  // A null version marks a row that must fail. The ASSERT in each branch ends the test before
  // value() or error() is read from a result of the wrong kind.
  if (c.version != nullptr) {
    ASSERT_TRUE(result.ok()) << plain_message(result.error());
    EXPECT_EQ(version_name(result.value()), c.version);
  } else {
    // The streamed value() is evaluated only if the assertion fails, which is exactly when the
    // result holds a version.
    ASSERT_FALSE(result.ok()) << version_name(result.value());
    // get_if gives null when the error is another variant, so the check has to come before the
    // message is read.
    const auto* xml_error = std::get_if<errors::XmlError>(&result.error().value);
    ASSERT_NE(xml_error, nullptr);
    EXPECT_EQ(xml_error->message, c.message);
  }
}

// The generator turns the row name into the test name, giving for example
// Table/DetectorTest.Detects/ern382, which can be used to filter for one row.
INSTANTIATE_TEST_SUITE_P(Table, DetectorTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Plain tests may share the name DetectorTest with the fixture because the parameterized suite is
// registered as Table/DetectorTest.
TEST(DetectorTest, ReadsNoFurtherThanTheRootStartTag) {
  // A body that would take long to read, or fail, is never reached.
  std::string doc = "<M xmlns=\"" + kNs42 + "\">" + std::string(1 << 20, '<');
  Result<ErnVersion> result = VersionDetector::detect(doc);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), ErnVersion::V4_2);
}

TEST(DetectorTest, RootWithManyAttributes) {
  std::string doc = "<M";
  // The names a0 to a99999 are distinct, so no duplicate is reported, and the declaration comes
  // last, so the scan has to pass them all. Comparing each name with every earlier one would take
  // about 5 billion comparisons.
  for (int i = 0; i < 100000; ++i) doc += " a" + std::to_string(i) + "=\"v\"";
  doc += " xmlns=\"" + kNs43 + "\"/>";
  Result<ErnVersion> result = VersionDetector::detect(doc);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), ErnVersion::V4_3);
}

}  // namespace
}  // namespace cadenza
