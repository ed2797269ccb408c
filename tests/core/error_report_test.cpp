/*
 * Checks the translation of parse errors into reports for the caller. A table pairs each error
 * with its full expected report, and one test compares them member by member. Missing fields,
 * invalid values, XML errors and streaming errors have their own category, context and advice; the
 * other variants in the table share a general category that fills in only the message and one
 * piece of advice.
 */
#include "model/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cadenza {
namespace {

using namespace errors;

// Shared by the rows of the general category, so a change to that advice is made once here.
const std::vector<std::string> kGeneralAdvice = {"Please check the input and try again"};

// Rows fill the report by position: category, message, field, value, context, then suggestions.
// Reordering its members would shift the text into the wrong places, and several share a type, so
// the compiler may not notice.
struct ReportCase {
  ParseError error;
  ErrorReport report;
};

// The four categories of their own, then the general one for variants of every payload shape.
const std::vector<ReportCase>& report_cases() {
  // Built on the first call and kept until the program ends, which keeps the returned reference
  // valid. The rows also fix how payloads are printed: a streaming error's text is quoted and
  // escaped, so a"b gains a backslash, a variant without payload prints just its name, and
  // unclosed tags appear as a bracketed list of quoted names.
  static const std::vector<ReportCase> cases = {
      {MissingField{"Release/ReleaseType"},
       {"MISSING_FIELD", "Missing required DDEX field: Release/ReleaseType", "Release/ReleaseType",
        std::nullopt, "DDEX schema validation",
        {"Check the DDEX specification for required fields",
         "Ensure your XML includes all mandatory elements"}}},
      {InvalidValue{"ReleaseType", "Foo"},
       {"INVALID_VALUE", "Invalid value 'Foo' for field 'ReleaseType'", "ReleaseType", "Foo",
        "Data validation",
        {"Check the DDEX specification for valid values",
         "Verify the data type and format requirements"}}},
      {XmlError{"XML parsing error: ill-formed document: expected `</a>`, but `</b>` was found"},
       {"XML_ERROR",
        "XML parsing failed: XML parsing error: ill-formed document: expected `</a>`, but `</b>` "
        "was found",
        std::nullopt, std::nullopt, "XML structure validation",
        {"Validate your XML syntax", "Check for malformed elements or attributes",
         "Ensure proper XML encoding (UTF-8)"}}},
      {StreamingError{streaming::IncompleteData{"a\"b"}},
       {"STREAM_ERROR", "Streaming error: IncompleteData(\"a\\\"b\")", std::nullopt,
        std::nullopt, "Streaming parser",
        {"Check for corrupted or incomplete data",
         "Try parsing the full document instead of streaming"}}},
      {StreamingError{streaming::MissingDealReference{}},
       {"STREAM_ERROR", "Streaming error: MissingDealReference", std::nullopt, std::nullopt,
        "Streaming parser",
        {"Check for corrupted or incomplete data",
         "Try parsing the full document instead of streaming"}}},
      {SecurityViolation{"DTD declarations are disabled for security"},
       {"GENERAL_ERROR", "Security violation: DTD declarations are disabled for security",
        std::nullopt, std::nullopt, std::nullopt, kGeneralAdvice}},
      {DepthLimitExceeded{101, 100},
       {"GENERAL_ERROR", "Depth limit exceeded: 101 > 100", std::nullopt, std::nullopt,
        std::nullopt, kGeneralAdvice}},
      {ConversionError{"text", "number", "bad digit"},
       {"GENERAL_ERROR", "Conversion error from text to number: bad digit", std::nullopt,
        std::nullopt, std::nullopt, kGeneralAdvice}},
      {UnclosedTags{{"Root", "Child"}, 42},
       {"GENERAL_ERROR", "Unclosed tags at position 42: [\"Root\", \"Child\"]", std::nullopt,
        std::nullopt, std::nullopt, kGeneralAdvice}},
      {Utf8Error{"invalid utf-8 sequence of 1 bytes from index 3"},
       {"GENERAL_ERROR", "UTF-8 error: invalid utf-8 sequence of 1 bytes from index 3",
        std::nullopt, std::nullopt, std::nullopt, kGeneralAdvice}},
  };
  return cases;
}

TEST(ErrorReport, CategoryMessageFieldsAndAdviceByVariant) {
  for (const ReportCase& c : report_cases()) {
    // Adds the error's plain text to failures inside the loop, since the assertions alone would
    // not tell which row was at fault.
    SCOPED_TRACE(plain_message(c.error));
    const ErrorReport report = error_report(c.error);
    // Non-fatal checks member by member let one run show each difference in a row, and name the
    // member that differs.
    EXPECT_EQ(report.error_type, c.report.error_type);
    EXPECT_EQ(report.message, c.report.message);
    // The optional members are compared as optionals, so an absent field and an empty string count
    // as different.
    EXPECT_EQ(report.field, c.report.field);
    EXPECT_EQ(report.value, c.report.value);
    EXPECT_EQ(report.context, c.report.context);
    EXPECT_EQ(report.suggestions, c.report.suggestions);
  }
}

}  // namespace
}  // namespace cadenza
