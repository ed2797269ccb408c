/*
 * Checks how each kind of parse error is turned into text and into a host status. One shared table
 * holds a sample of every ParseError variant with its plain message, its longer user message and
 * its status; the rendering test compares all three and the HostError built from them, and the
 * equality test reuses the same rows pairwise. The other tests cover what the table does not:
 * streaming kinds, quoting and shortening of tag lists, the status names, and Result holding
 * either a value or an error.
 */
#include "model/error.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace cadenza {
namespace {

using namespace errors;

// A sample error with its expected renderings. The user text is written out in full because it is
// not simply the plain text plus a hint: "XML parsing error" becomes "XML parsing failed", for
// example.
struct RenderingCase {
  ParseError error;
  std::string plain;
  std::string user;
  std::int32_t status;
};

// One row per variant, in declaration order, so a variant without a row shows up in the count.
const std::vector<RenderingCase>& rendering_cases() {
  // Built once and kept for the whole run, so rows have stable addresses, which the equality test
  // relies on. Status 1 is InvalidArg and 9 is GenericFailure. Note the argument order when adding
  // rows: InvalidValue takes the field before the value although the text shows the value first,
  // and DepthLimitExceeded takes the depth reached before the limit. The largest 64-bit position
  // in the InvalidAttribute row would show up as negative if it were printed as signed.
  static const std::vector<RenderingCase> cases = {
      {MissingField{"ReleaseList/Release/ReleaseType"},
       "Required DDEX field missing: ReleaseList/Release/ReleaseType",
       "Missing required DDEX field: ReleaseList/Release/ReleaseType. Please ensure the XML "
       "contains all mandatory elements for this message type.",
       1},
      {InvalidValue{"ReleaseType", "Foo"}, "Invalid value 'Foo' for field 'ReleaseType'",
       "Invalid value 'Foo' for field 'ReleaseType'. Please check the DDEX specification for "
       "valid values.",
       1},
      {XmlError{"syntax error: tag not closed"}, "XML parsing error: syntax error: tag not closed",
       "XML parsing failed: syntax error: tag not closed. Please ensure the input is valid XML "
       "and follows DDEX schema.",
       1},
      {StreamingError{streaming::IncompleteData{"abc"}},
       "Streaming error: IncompleteData(\"abc\")",
       "Streaming error: IncompleteData(\"abc\"). This may indicate a corrupted or incomplete "
       "DDEX message.",
       9},
      {Utf8Error{"bad byte"}, "UTF-8 error: bad byte",
       "Invalid UTF-8 encoding: bad byte. Please ensure the XML file uses valid UTF-8 encoding.",
       1},
      {SimpleXmlError{"unescape failed"}, "Simple XML error: unescape failed",
       "XML structure error: unescape failed. Please check for malformed XML elements.", 1},
      {ConversionError{"text", "number", "no digits"},
       "Conversion error from text to number: no digits",
       "Data conversion error from text to number: no digits. This may indicate incompatible "
       "data types in the DDEX message.",
       9},
      {IoError{"closed"}, "IO error: closed",
       "IO error: closed. This may indicate a file access or network issue.", 9},
      {Timeout{"took 31000ms"}, "Timeout: took 31000ms",
       "Parsing timeout: took 31000ms. Consider using streaming mode for large files or "
       "increasing timeout limits.",
       9},
      {DepthLimitExceeded{101, 100}, "Depth limit exceeded: 101 > 100",
       "XML depth limit exceeded: 101 > 100. The DDEX message has too deeply nested elements. "
       "Consider simplifying the structure.",
       9},
      {SecurityViolation{"DTD not allowed"}, "Security violation: DTD not allowed",
       "Security violation: DTD not allowed. The DDEX message contains potentially unsafe "
       "content that violates security policies.",
       9},
      {MalformedXml{"bad name", 17}, "Malformed XML at position 17: bad name",
       "Malformed XML at position 17: bad name. Please check the XML syntax and structure.", 1},
      {MismatchedTags{"a", "b", 42}, "Mismatched tags at position 42: expected 'a', found 'b'",
       "Mismatched XML tags at position 42: expected 'a', found 'b'. Please ensure proper tag "
       "nesting.",
       1},
      {UnexpectedClosingTag{"x", 3}, "Unexpected closing tag 'x' at position 3",
       "Unexpected closing tag 'x' at position 3. Please check for unmatched opening tags.", 1},
      {InvalidAttribute{"duplicated", 18446744073709551615u},
       "Invalid attribute at position 18446744073709551615: duplicated",
       "Invalid XML attribute at position 18446744073709551615: duplicated. Please check the "
       "attribute syntax.",
       1},
      {UnclosedTags{{"Root", "Child"}, 9}, "Unclosed tags at position 9: [\"Root\", \"Child\"]",
       "Unclosed XML tags at position 9: [\"Root\", \"Child\"]. Please ensure all tags are "
       "properly closed.",
       1},
  };
  return cases;
}

TEST(ErrorTest, EveryVariantRendersPlainUserAndStatus) {
  // Stops at once if a variant was added without a row, since the loop below could not notice the
  // gap.
  ASSERT_EQ(rendering_cases().size(), std::variant_size_v<ParseError::Variant>);
  for (std::size_t i = 0; i < rendering_cases().size(); ++i) {
    const auto& c = rendering_cases()[i];
    SCOPED_TRACE(c.plain);
    // The size check alone would accept one variant twice and another not at all; matching each
    // index to its row rules that out.
    EXPECT_EQ(c.error.value.index(), i) << "table rows follow declaration order";
    EXPECT_EQ(plain_message(c.error), c.plain);
    EXPECT_EQ(user_message(c.error), c.user);
    EXPECT_EQ(host_status(c.error), c.status);
    const HostError host = to_host_error(c.error);
    EXPECT_EQ(host.status, c.status);
    // The host receives the user text, not the plain one.
    EXPECT_EQ(host.reason, c.user);
  }
}

TEST(ErrorTest, HostStatusNamesOfTheTwoStatuses) {
  // Compares characters, not pointers. The error structs convert implicitly to ParseError, so they
  // can be passed directly.
  EXPECT_STREQ(status_name(to_host_error(InvalidValue{"ReleaseType", "Foo"}).status), "InvalidArg");
  EXPECT_STREQ(status_name(to_host_error(DepthLimitExceeded{101, 100}).status), "GenericFailure");
}

TEST(ErrorTest, StreamingKindsRenderAsTheirNames) {
  // A kind without data renders as its bare name, while IncompleteData adds its text in quotes
  // with escapes. A quote, a backslash and a newline in the input each become two characters, so
  // the result stays on one line.
  const std::vector<std::pair<StreamingErrorKind, std::string>> cases = {
      {streaming::MissingReleaseReference{}, "MissingReleaseReference"},
      {streaming::MissingResourceReference{}, "MissingResourceReference"},
      {streaming::MissingDealReference{}, "MissingDealReference"},
      {streaming::MissingPartyReference{}, "MissingPartyReference"},
      {streaming::IncompleteData{"abc"}, "IncompleteData(\"abc\")"},
      {streaming::IncompleteData{"a\"b\\c\n"}, "IncompleteData(\"a\\\"b\\\\c\\n\")"},
      {streaming::IncompleteData{""}, "IncompleteData(\"\")"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(debug_string(kind), text);
  // plain_message puts its own prefix before the same kind name.
  EXPECT_EQ(plain_message(StreamingError{streaming::MissingDealReference{}}),
            "Streaming error: MissingDealReference");
}

TEST(ErrorTest, TagListDebugRendering) {
  // An empty list still prints its brackets, so the message keeps its shape.
  EXPECT_EQ(plain_message(UnclosedTags{{}, 0}), "Unclosed tags at position 0: []");
}

// A long list keeps its first eight names and says how many more; a long name its first 64
// characters (here two-byte ones) and its length in bytes.
TEST(ErrorTest, UnclosedTagsListIsBounded) {
  std::vector<std::string> tags;
  for (int i = 0; i < 100; ++i) tags.push_back("t" + std::to_string(i));
  // Of 100 names, t0 to t7 are shown and 100 - 8 = 92 are counted. The count stands inside the
  // brackets without quotes, which sets it apart from a tag name.
  EXPECT_EQ(plain_message(UnclosedTags{tags, 5}),
            "Unclosed tags at position 5: [\"t0\", \"t1\", \"t2\", \"t3\", \"t4\", \"t5\", "
            "\"t6\", \"t7\", and 92 more]");
  // 65 two-byte characters make 130 bytes. Shortening counts characters, so the cut falls after 64
  // of them, at byte 128, and never splits one.
  std::string name;
  for (int i = 0; i < 65; ++i) name += "\xC3\xA9";  // é
  std::string shown;
  for (int i = 0; i < 64; ++i) shown += "\xC3\xA9";
  // The second name is exactly 64 characters long and appears whole, without the dots and byte
  // count. This pins the limit as more than 64, not 64 or more.
  EXPECT_EQ(plain_message(UnclosedTags{{name, name.substr(0, 128)}, 1}),
            "Unclosed tags at position 1: [\"" + shown + "\"... (130 bytes), \"" + shown + "\"]");
  EXPECT_EQ(debug_string(std::vector<std::string>{"ern:Release"}), "[\"ern:Release\"]");
  // Control characters are escaped, but valid non-ASCII text is kept as it is.
  EXPECT_EQ(debug_string(std::vector<std::string>{"a\tb", "\xC3\xA9"}),
            "[\"a\\tb\", \"\xC3\xA9\"]");
}

// Unlike the tag lists and IncompleteData, message strings are inserted raw: newlines, quotes and
// backslashes pass through both renderings unchanged, so a rendered message can span several
// lines.
TEST(ErrorTest, MessageTextsAreCopiedUnescaped) {
  const ParseError error = XmlError{"line one\nline \"two\"\\"};
  EXPECT_EQ(plain_message(error), "XML parsing error: line one\nline \"two\"\\");
  EXPECT_EQ(user_message(error),
            "XML parsing failed: line one\nline \"two\"\\. Please ensure the input is valid XML "
            "and follows DDEX schema.");
}

TEST(ErrorTest, StatusNames) {
  // Names exist for 0 to 22. The value just past each end and the two extremes of the 32-bit range
  // must give "Unknown", which catches a table lookup without a bounds check on either side,
  // negative numbers included.
  const std::vector<std::pair<std::int32_t, const char*>> cases = {
      {0, "Ok"},
      {1, "InvalidArg"},
      {2, "ObjectExpected"},
      {3, "StringExpected"},
      {4, "NameExpected"},
      {5, "FunctionExpected"},
      {6, "NumberExpected"},
      {7, "BooleanExpected"},
      {8, "ArrayExpected"},
      {9, "GenericFailure"},
      {10, "PendingException"},
      {11, "Cancelled"},
      {12, "EscapeCalledTwice"},
      {13, "HandleScopeMismatch"},
      {14, "CallbackScopeMismatch"},
      {15, "QueueFull"},
      {16, "Closing"},
      {17, "BigintExpected"},
      {18, "DateExpected"},
      {19, "ArrayBufferExpected"},
      {20, "DetachableArraybufferExpected"},
      {21, "WouldDeadlock"},
      {22, "NoExternalBuffersAllowed"},
      {23, "Unknown"},
      {-1, "Unknown"},
      {INT32_MAX, "Unknown"},
      {INT32_MIN, "Unknown"},
  };
  for (const auto& [status, name] : cases) EXPECT_STREQ(status_name(status), name) << status;
}

TEST(ErrorTest, EqualityComparesVariantAndEveryField) {
  for (const auto& a : rendering_cases()) {
    for (const auto& b : rendering_cases()) {
      // The rows all differ, so two errors may be equal only when they are the same row, which the
      // address comparison expresses. Across 16 rows this makes 256 pairs and covers both orders
      // of the operands.
      EXPECT_EQ(a.error == b.error, &a == &b) << a.plain << " vs " << b.plain;
    }
  }
  // The rows differ in their variant, so the loop cannot show that fields are compared. From here
  // on, pairs of the same variant differ in one field each.
  EXPECT_FALSE(ParseError(MismatchedTags{"a", "b", 1}) == ParseError(MismatchedTags{"a", "b", 2}));
  EXPECT_FALSE(ParseError(MismatchedTags{"a", "b", 1}) == ParseError(MismatchedTags{"a", "c", 1}));
  EXPECT_FALSE(ParseError(ConversionError{"a", "b", "m"}) ==
               ParseError(ConversionError{"a", "x", "m"}));
  // One list is a prefix of the other, so comparing only the elements they share would wrongly
  // call them equal.
  EXPECT_FALSE(ParseError(UnclosedTags{{"a"}, 1}) == ParseError(UnclosedTags{{"a", "b"}, 1}));
  EXPECT_FALSE(ParseError(StreamingError{streaming::IncompleteData{"x"}}) ==
               ParseError(StreamingError{streaming::IncompleteData{"y"}}));
  // These kinds carry no data; only the type held inside the streaming error tells them apart.
  EXPECT_FALSE(ParseError(StreamingError{streaming::MissingDealReference{}}) ==
               ParseError(StreamingError{streaming::MissingPartyReference{}}));
  // In the loop an error was equal only to itself. These two checks use separately built objects,
  // so equality has to come from the contents.
  EXPECT_TRUE(ParseError(StreamingError{streaming::MissingDealReference{}}) ==
              ParseError(StreamingError{streaming::MissingDealReference{}}));
  EXPECT_TRUE(ParseError(UnclosedTags{{"a", "b"}, 1}) == ParseError(UnclosedTags{{"a", "b"}, 1}));
}

TEST(ErrorTest, ResultCarriesValueOrError) {
  // A Result is made implicitly from either a value or an error, which lets functions return both
  // directly.
  Result<int> good = 5;
  Result<int> bad = ParseError(Timeout{"slow"});
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 5);
  // Uses the conversion to bool, which agrees with ok().
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), ParseError(Timeout{"slow"}));
}

}  // namespace
}  // namespace cadenza
