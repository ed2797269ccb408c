// parse_document: path choice, the stream path's equality with the graph builder, the memory
// estimate, and the fixtures.
#include "parser/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.h"
#include "test_documents.h"

namespace cadenza {
namespace {

using testing::ern43;
using testing::header_xml;

// The mode argument overwrites whatever mode the config carries, so a test sets the other fields
// in its ParseConfig and names the path here. The config is taken by value, which leaves the
// caller's copy unchanged for the next call.
Result<ParseResult> parse(std::string_view doc, ParseMode mode, ParseConfig config = {}) {
  config.mode = mode;
  return parse_document(doc, config, SecurityLimits{});
}

// Equal outcomes: the same error, or the same message, flattened message and counts.
void expect_same(const Result<ParseResult>& a, const Result<ParseResult>& b,
                 std::string_view label) {
  // The streamed text is evaluated only when the assertion fails, that is, when exactly one side
  // is ok. The conditional then picks the side that holds an error, and error() is not called on a
  // success. A failed ASSERT leaves this helper but not the calling test, so a loop over documents
  // goes on to the next label.
  ASSERT_EQ(a.ok(), b.ok()) << label << ": "
                            << (a.ok() ? plain_message(b.error()) : plain_message(a.error()));
  if (!a.ok()) {
    EXPECT_EQ(a.error(), b.error())
        << label << ": " << plain_message(a.error()) << " vs " << plain_message(b.error());
    return;
  }
  EXPECT_EQ(a.value().message, b.value().message) << label;
  EXPECT_EQ(a.value().flattened, b.value().flattened) << label;
  EXPECT_EQ(a.value().stats, b.value().stats) << label;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Returns bare file names, which callers pass to fixture_path. directory_iterator gives no fixed
// order, so the names are sorted to keep runs and their failure output comparable.
std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(CADENZA_FIXTURES_DIR)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".xml") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ParseDocument, Fixtures) {
  const auto names = fixture_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string doc = testing::read_file(testing::fixture_path(name));
    auto r = parse_document(doc, ParseConfig{}, SecurityLimits{});
    // The prefix decides the expectation: y_ must parse, n_ must fail. A file with neither prefix
    // is parsed but nothing is asserted about its result.
    if (name.rfind("y_", 0) == 0) {
      EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : plain_message(r.error()));
    } else if (name.rfind("n_", 0) == 0) {
      // The last four characters, ".xml", give way to ".err", so n_x.xml is paired with n_x.err.
      // Trailing newlines in the expected text are dropped because the rendered message is
      // compared exactly.
      std::string expected =
          testing::read_file(testing::fixture_path(name.substr(0, name.size() - 4) + ".err"));
      while (!expected.empty() && expected.back() == '\n') expected.pop_back();
      ASSERT_FALSE(r.ok()) << name;
      EXPECT_EQ(plain_message(r.error()), expected) << name;
    }
  }
}

// Documents well under the size threshold, valid and faulty in every way the parse can fail.
TEST(ParseDocument, StreamPathEqualsGraphBuilder) {
  std::vector<std::pair<std::string, std::string>> docs;
  for (const std::string& name : fixture_names()) {
    docs.emplace_back(name, testing::read_file(testing::fixture_path(name)));
  }
  const std::string release =
      "<ReleaseList><Release><ReleaseReference>R1</ReleaseReference><ReleaseType>EP</ReleaseType>"
      "</Release></ReleaseList>";
  // These cases state no expected outcome of their own: expect_same only requires that both paths
  // agree, error included. The "syntax error" case cuts at byte 200, which falls inside the
  // </MessageSender> tag.
  const std::pair<std::string, std::string> inline_docs[] = {
      {"generated", testing::generated_message(40)},
      {"no resources", ern43(header_xml() + release)},
      {"no records", ern43(header_xml())},
      {"no root", "<!-- nothing -->"},
      {"reader error", ern43(header_xml() + "<a></b>")},
      {"syntax error", ern43(header_xml()).substr(0, 200)},
      {"depth", ern43(header_xml() + repeat("<a>", 100) + repeat("</a>", 100))},
      {"text not UTF-8", ern43(header_xml() + "<a>\xFF</a>")},
      {"attribute unescape", ern43(header_xml() + "<a b=\"&x;\"/>")},
      {"text unescape", ern43(header_xml() + release + "<a>&x;</a>")},
      {"unclosed", ern43(header_xml() + release).substr(0, 600)},
      {"bad name then DTD", ern43(header_xml() + "<1x/><!DOCTYPE d>")},
      {"missing sender", ern43(release)},
  };
  for (const auto& d : inline_docs) docs.push_back(d);

  for (const auto& [label, doc] : docs) {
    expect_same(parse(doc, ParseMode::Dom), parse(doc, ParseMode::Stream), label);
  }
}

TEST(ParseDocument, AutoGivesTheSameResultOnBothSidesOfTheThreshold) {
  const std::string doc = testing::generated_message(30);
  // Padding with spaces after the root element changes the size without changing the content. The
  // message must be shorter than the threshold, since resize would otherwise cut it.
  std::string at_threshold = doc;
  at_threshold.resize(kDefaultAutoThreshold, ' ');
  std::string over_threshold = doc;
  over_threshold.resize(kDefaultAutoThreshold + 1, ' ');

  auto small = parse(doc, ParseMode::Auto);
  ASSERT_TRUE(small.ok()) << plain_message(small.error());
  expect_same(small, parse(at_threshold, ParseMode::Auto), "10,485,760 bytes");
  expect_same(small, parse(over_threshold, ParseMode::Auto), "10,485,761 bytes");

  // The memory estimate belongs to the stream path alone: it shows which path ran.
  ParseConfig tiny;
  // With a limit of 0 the first release already exceeds the estimate, at 624 > 0. Success at
  // exactly the threshold therefore shows the graph path, and failure one byte later shows the
  // stream path.
  tiny.max_memory = 0;
  EXPECT_TRUE(parse(at_threshold, ParseMode::Auto, tiny).ok());
  auto streamed = parse(over_threshold, ParseMode::Auto, tiny);
  ASSERT_FALSE(streamed.ok());
  EXPECT_EQ(plain_message(streamed.error()), "Security violation: Memory limit exceeded: 624 > 0");
}

TEST(ParseDocument, MemoryEstimateFailsAtTheReleaseThatCrossesIt) {
  const std::string doc = testing::generated_message(5);
  ParseConfig config;
  // The estimate grows by 624 per release and fails only when it is greater than the limit. The
  // third release reaches 1872, which equals the limit and passes; the fourth makes 2496 and
  // fails.
  config.max_memory = 3 * kStreamBytesPerRelease;  // three releases fit
  auto r = parse(doc, ParseMode::Stream, config);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(plain_message(r.error()), "Security violation: Memory limit exceeded: 2496 > 1872");

  // One byte short of five releases: the limit is 3119 and the fifth release brings the estimate
  // to 3120. The exact limit of 3120, tried next, lets the same document through.
  config.max_memory = 5 * kStreamBytesPerRelease - 1;
  r = parse(doc, ParseMode::Stream, config);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(plain_message(r.error()), "Security violation: Memory limit exceeded: 3120 > 3119");

  config.max_memory = 5 * kStreamBytesPerRelease;
  EXPECT_TRUE(parse(doc, ParseMode::Stream, config).ok());
  config.max_memory = 0;
  EXPECT_TRUE(parse(doc, ParseMode::Dom, config).ok());  // the graph path makes no estimate
}

TEST(ParseDocument, ChunkSizesOnlyPaceTheStreamPath) {
  const std::string doc = testing::generated_message(7);
  auto reference = parse(doc, ParseMode::Dom);
  // The sizes include 0 and one larger than the seven releases in the message, and 3 does not
  // divide seven evenly. None of them may alter the message, the flattened form or the counts.
  for (std::uint64_t chunk : {0, 1, 3, 100}) {
    ParseConfig config;
    config.chunk_size = chunk;
    expect_same(reference, parse(doc, ParseMode::Stream, config), "chunk " + std::to_string(chunk));
  }
}

TEST(ParseDocument, EveryTruncationFailsOnBothPaths) {
  const std::string doc = testing::read_file(testing::fixture_path("y_ern43_single.xml"));
  // Stops at the final '>' because a prefix that lacks only trailing whitespace would still be a
  // complete document. The longest prefix tried is missing just that last character, and the
  // shortest is empty.
  const std::size_t complete = doc.rfind('>') + 1;
  for (std::size_t n = 0; n < complete; ++n) {
    // The view is made before substr so that the prefix points into doc. Calling substr on the
    // string itself would return a temporary and leave the view dangling.
    const std::string_view prefix = std::string_view(doc).substr(0, n);
    auto dom = parse(prefix, ParseMode::Dom);
    EXPECT_FALSE(dom.ok()) << n;
    expect_same(dom, parse(prefix, ParseMode::Stream), "prefix " + std::to_string(n));
  }
}

// Real messages: both paths agree on each.
TEST(ParseDocument, CorpusGivesTheSameResultOnBothPaths) {
  const std::filesystem::path corpus = CADENZA_CORPUS_DIR;
  // The corpus is optional, so a missing directory skips the test. A directory that exists but
  // holds no .xml file fails at the count below, where the loop alone would have passed without
  // comparing anything.
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".xml") continue;
    ++files;
    const std::string doc = testing::read_file(entry.path().string());
    expect_same(parse(doc, ParseMode::Dom), parse(doc, ParseMode::Stream),
                entry.path().filename().string());
  }
  EXPECT_GT(files, 0u);
}

TEST(ParseDocument, DetectionErrorsComeFirst) {
  // The document has both a foreign namespace and a misplaced DOCTYPE; the expected message fixes
  // which of the two is reported.
  auto r = parse("<NewReleaseMessage xmlns=\"urn:other\"><!DOCTYPE x></NewReleaseMessage>",
                 ParseMode::Auto);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(plain_message(r.error()),
            "XML parsing error: No DDEX ERN namespace found - not a valid DDEX document");
}

}  // namespace
}  // namespace cadenza
