// The graph builder: pass order, limits, time budget, header logic, bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "model/error.h"
#include "test_documents.h"
#include "transform/graph.h"

namespace cadenza {
namespace {

using testing::ern43;
using testing::header_xml;

// "" on success, else the plain rendering of the error.
std::string outcome(const std::string& document, const SecurityLimits& limits = {},
                    std::uint64_t timeout_ms = kDefaultTimeoutMs) {
  // Runs the whole build, flattening and time budget included, so a document needs a usable header
  // to get "" back.
  auto r = build_graph(document, ErnVersion::V4_3, timeout_ms, limits);
  return r.ok() ? "" : plain_message(r.error());
}

// Stops after reading: there is no flattening and no time budget, so small fragments without a
// header can succeed. Use it for faults of the XML itself.
std::string read_outcome(const std::string& document, const SecurityLimits& limits = {}) {
  auto r = read_message(document, ErnVersion::V4_3, limits);
  return r.ok() ? "" : plain_message(r.error());
}

// Opens depth elements, puts innermost in the deepest and closes them again: nested(2, "x") gives
// <a><a>x</a></a>. Inside ern43() the root adds one more level.
std::string nested(std::size_t depth, std::string_view innermost = "") {
  std::string doc;
  for (std::size_t i = 0; i < depth; ++i) doc += "<a>";
  doc += innermost;
  for (std::size_t i = 0; i < depth; ++i) doc += "</a>";
  return doc;
}

// A release with just a reference and a type. It has no title and still builds once a header is
// present, as the test with DTDs allowed shows.
const std::string kRelease =
    "<ReleaseList><Release><ReleaseReference>R1</ReleaseReference><ReleaseType>Album"
    "</ReleaseType></Release></ReleaseList>";

// The document is checked for security and well-formedness as a whole before an element error is
// reported. A bad element name at the very start therefore gives way to a fault found later.
TEST(GraphBuilder, ASecurityErrorAnywhereWinsOverAnEarlierElementError) {
  // Seven bytes at offsets 62 to 68, so the later text starts at 69. In the duplicate attribute
  // case that puts the first x at 72 and the second at 78, the two positions in the message.
  const std::string early_element_error = "<1bad/>";
  // The first case has no later fault and so shows the early error itself; the others must replace
  // it.
  struct Case {
    std::string later;
    std::string expected;
  };
  // Positions are document offsets of the fault; the root's start tag takes 62 bytes.
  const Case cases[] = {
      {"", "Malformed XML at position 63: Invalid element name: '1bad'"},
      {"<!DOCTYPE x>", "Security violation: DTD declarations are disabled for security"},
      {"<b x=\"1\" x=\"2\"/>",
       "XML parsing error: Attribute error: position 78: duplicated attribute, previous "
       "declaration at position 72"},
      {"<b x=\"&foo;\"/>",
       "Simple XML error: Attribute unescape error at 75: at 1..4: unrecognized entity `foo`"},
      {"<b \xFF=\"1\"/>",
       "UTF-8 error: UTF-8 decoding error at position 72: invalid utf-8 sequence of 1 bytes from "
       "index 0"},
      {"<b>x\xFF</b>",
       "UTF-8 error: UTF-8 decoding error at position 73: invalid utf-8 sequence of 1 bytes from "
       "index 1"},
      {"<b>" + std::string(101, '&') + "</b>",
       "Security violation: Entity expansions 101 exceed maximum allowed 100"},
      {"</b>",
       "XML parsing error: XML parsing error: ill-formed document: expected "
       "`</ern:NewReleaseMessage>`, but `</b>` was found at position 69"},
      {"<b>\x01</b>",
       "XML parsing error: XML parsing error: ill-formed document: 0x1 character is not "
       "permitted in XML at position 72"},
      {nested(100), "Depth limit exceeded: 101 > 100"},
  };
  for (const Case& c : cases) {
    // The later text is printed on failure to identify the case.
    EXPECT_EQ(outcome(ern43(early_element_error + c.later)), c.expected) << c.later;
  }
  std::string cut = ern43(early_element_error + "<b");
  // ern43() closes the root, so that end tag is cut off to leave the input ending inside the
  // unfinished tag. The position 69 reported below is that tag's opening bracket.
  cut.resize(cut.size() - std::string_view("</ern:NewReleaseMessage>").size());
  EXPECT_EQ(outcome(cut),
            "XML parsing error: XML parsing error: syntax error: tag not closed: `>` not found "
            "before end of input at position 69");
}

// Among errors of the same rank, document order decides. The same kinds of fault are tried in two
// orders, so the winner changes with the position and not with the kind.
TEST(GraphBuilder, TheFirstElementErrorWinsOverLaterOnesAndOverFlattening) {
  // No header either: flattening would fail, but the element error comes first.
  EXPECT_EQ(outcome(ern43("<a b=\"<\"/><1x/><c>&nope;</c>")),
            "Invalid attribute at position 65: Invalid character in attribute value: '<'");
  // The start tag of c fills offsets 62 to 64, so its text, and the error, begin at 65.
  EXPECT_EQ(outcome(ern43("<c>&nope;</c><1x/>")),
            "Simple XML error: Unescape error at 65: at 1..5: unrecognized entity `nope`");
  // Flattening runs only after a clean read.
  EXPECT_EQ(outcome(ern43(kRelease)), "Required DDEX field missing: MessageSender/PartyName");
}

// Two depth checks overlap here: the configurable security limit, which counts empty tags as a
// level, and the structure check, which has a fixed bound of 100 and counts open elements only.
TEST(GraphBuilder, DepthLimitInBothPasses) {
  // The root counts: the root plus 99 nested elements is 100 deep.
  EXPECT_EQ(read_outcome(ern43(nested(99))), "");
  // The root plus 100 nested elements makes 101 levels.
  EXPECT_EQ(read_outcome(ern43(nested(100))), "Depth limit exceeded: 101 > 100");
  // An empty tag inside 100 open elements sits on level 101, and the security limit rejects it.
  EXPECT_EQ(read_outcome(ern43(nested(99, "<e/>"))), "Depth limit exceeded: 101 > 100");

  // A higher security limit leaves the structure check's fixed 100, outside the readers.
  SecurityLimits deep;
  // Raised far out of the way, so whatever error remains comes from the structure check.
  deep.max_element_depth = 1000;
  EXPECT_EQ(read_outcome(ern43(nested(99)), deep), "");
  EXPECT_EQ(read_outcome(ern43(nested(100)), deep), "Depth limit exceeded: 101 > 100");
  EXPECT_EQ(read_outcome(ern43(nested(99, "<e/>")), deep), "");  // empty tags open nothing
  // Inside a reader the structure check does not bound the depth.
  EXPECT_EQ(read_outcome(ern43("<ReleaseList><Release>" + nested(500) + "</Release></ReleaseList>"),
                         deep),
            "");
  // The same document under the default limits: the security limit still applies inside a reader.
  // The root, the list and the release use three levels, so the 98th nested element is the one
  // that reaches 101.
  EXPECT_EQ(
      read_outcome(ern43("<ReleaseList><Release>" + nested(500) + "</Release></ReleaseList>")),
      "Depth limit exceeded: 101 > 100");
}

// The limit counts ampersands within one stretch of text, with exactly 100 still allowed.
TEST(GraphBuilder, AmpersandsCountPerText) {
  const std::string hundred = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "&amp;";
    return s;
  }();
  EXPECT_EQ(read_outcome(ern43("<a>" + hundred + "</a>")), "");
  // The 101st reference is of another kind, so the count covers ampersands in general and not just
  // one entity.
  EXPECT_EQ(read_outcome(ern43("<a>" + hundred + "&lt;</a>")),
            "Security violation: Entity expansions 101 exceed maximum allowed 100");
  // Texts do not add up: a comment or a tag ends one text and starts another.
  EXPECT_EQ(read_outcome(ern43("<a>" + hundred + "<!---->" + hundred + "<b/>" + hundred + "</a>")),
            "");
  // References in attribute values and CDATA do not count.
  std::string attribute;
  // 150 references are well above the limit of 100, so the document would fail if attribute values
  // were counted.
  for (int i = 0; i < 150; ++i) attribute += "&#59;";
  EXPECT_EQ(read_outcome(
                ern43("<a b=\"" + attribute + "\"><![CDATA[" + std::string(150, '&') + "]]></a>")),
            "");
  // The same rule at the smallest scale: one reference in each of two texts passes, two in a
  // single text do not.
  SecurityLimits strict;
  strict.max_entity_expansions = 1;
  EXPECT_EQ(read_outcome(ern43("<a>&amp;</a><b>&amp;</b>"), strict), "");
  EXPECT_EQ(read_outcome(ern43("<a>&amp;&amp;</a>"), strict),
            "Security violation: Entity expansions 2 exceed maximum allowed 1");
}

TEST(GraphBuilder, DocumentTypeDeclarations) {
  // The header and release make the document complete, so the same text can succeed once the
  // declaration is allowed.
  const std::string doc = "<!DOCTYPE ern:NewReleaseMessage>" + ern43(header_xml() + kRelease);
  EXPECT_EQ(outcome(doc), "Security violation: DTD declarations are disabled for security");
  // An internal subset is refused as well, even an empty one.
  EXPECT_EQ(outcome("<!DOCTYPE x []>" + ern43("")),
            "Security violation: DTD declarations are disabled for security");
  // With the ban lifted, the declaration is passed over and the rest builds normally.
  SecurityLimits allow;
  allow.disable_dtd = false;
  EXPECT_EQ(outcome(doc, allow), "");
}

TEST(GraphBuilder, AttributesOfEveryTagAreChecked) {
  // Covers the root, an empty tag and a namespace declaration at once. The value starts at offset
  // 34 and the ampersand is 26 bytes into it, hence position 60; the range 27..30 is counted
  // within the value.
  EXPECT_EQ(read_outcome("<ern:NewReleaseMessage xmlns:ern=\"http://ddex.net/xml/ern/43&foo;\"/>"),
            "Simple XML error: Attribute unescape error at 60: at 27..30: unrecognized entity `foo`");
  // Valid references pass, and a stray semicolon after one is ordinary text.
  EXPECT_EQ(read_outcome(ern43("<a b=\"&amp;;\" c=\"&#x41;\"/>")), "");
  // 0xC3 announces a two-byte character, but the value ends right after it, so the sequence counts
  // as incomplete rather than invalid.
  EXPECT_EQ(read_outcome(ern43("<a b=\"\xC3\"/>")),
            "UTF-8 error: UTF-8 decoding error at position 68: incomplete utf-8 byte sequence from "
            "index 0");
}

TEST(GraphBuilder, TimeoutIsTestedOnceAtTheEndAndWinsOverFlattening) {
  // A document whose build takes some milliseconds on this machine and build type: far above
  // one millisecond, far below a second. The fastest of three builds counts, so that a build
  // slowed by a busy machine does not pick a document that a quiet moment builds in under 1 ms.
  std::string valid;
  // Doubles the number of releases until even the fastest build takes 5 ms. The cap of 65536 ends
  // the loop on a machine that never gets that slow.
  for (std::size_t releases = 16;; releases *= 2) {
    valid = testing::generated_message(releases);
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      // Each timed build must also succeed under the default budget, or the comparison with a
      // budget of 0 would mean nothing.
      EXPECT_EQ(outcome(valid), "");
      fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    }
    if (fastest >= std::chrono::milliseconds(5) || releases >= 65536) break;
  }
  // The budget is given in milliseconds, but the message speaks of seconds.
  EXPECT_EQ(outcome(valid, {}, 0), "Timeout: Parsing timeout after 0 seconds");
  std::string no_header = valid;
  // Removes everything from the header's start tag up to the resource list, which relies on the
  // generated message placing the header directly before that list.
  no_header.erase(no_header.find("<MessageHeader>"),
                  no_header.find("<ResourceList>") - no_header.find("<MessageHeader>"));
  // First proves that this document fails in flattening when time is ample; the next check then
  // shows the timeout taking its place.
  EXPECT_EQ(outcome(no_header), "Required DDEX field missing: MessageSender/PartyName");
  EXPECT_EQ(outcome(no_header, {}, 0), "Timeout: Parsing timeout after 0 seconds");
  // Read errors end the build before the clock is read again.
  EXPECT_EQ(outcome("<!DOCTYPE x>" + valid, {}, 0),
            "Security violation: DTD declarations are disabled for security");
}

// --- Header logic ------------------------------------------------------------------------

MessageHeader header_of(const std::string& body) {
  // Reads without flattening, so a header with empty parties can be examined. On a read error the
  // test is marked as failed and a default header is returned. EXPECT is needed here because
  // ASSERT works only in functions returning void.
  auto r = read_message(ern43(body), ErnVersion::V4_3, SecurityLimits{});
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : plain_message(r.error()));
  return r.ok() ? r.value().message.message_header : MessageHeader{};
}

// A MessageId outside the header is ignored, and the id is made from the version instead. Absent
// parties stay empty at this stage; only flattening rejects them.
TEST(HeaderLogic, DefaultsWithoutAHeader) {
  // Taken before the read so that the default creation time can be bracketed between two clock
  // readings.
  const DateTime before = now_utc();
  MessageHeader h = header_of("<MessageId>outside</MessageId>");
  EXPECT_EQ(h.message_id, "MSG_V4_3");
  EXPECT_TRUE(h.message_sender.party_ids.empty() && h.message_sender.party_names.empty());
  EXPECT_TRUE(h.message_recipient.party_ids.empty() && h.message_recipient.party_names.empty());
  EXPECT_FALSE(h.message_thread_id);
  EXPECT_EQ(h.message_type, MessageType::NewReleaseMessage);
  EXPECT_GE(h.message_created_date_time.unix_seconds, before.unix_seconds);
  EXPECT_LE(h.message_created_date_time.unix_seconds, now_utc().unix_seconds);
}

TEST(HeaderLogic, Fields) {
  // One document holds many cases: a sender outside the header, a padded thread id, a blank
  // message id, a blank party id, names with text around FullName, and a second header. Neither
  // the outside sender nor the second header contributes anything, and "Direct", the text in front
  // of a FullName, is not kept.
  MessageHeader h = header_of(
      "<MessageSender><PartyId>NOT-IN-HEADER</PartyId></MessageSender>"
      "<MessageHeader><MessageThreadId> T1 </MessageThreadId><MessageId>   </MessageId>"
      "<MessageSender><PartyId>S1</PartyId><PartyId> </PartyId><PartyId>S&amp;2</PartyId>"
      "<PartyName>Direct<FullName>Full</FullName></PartyName>"
      "<PartyName><FullName>F</FullName>After</PartyName></MessageSender>"
      "<MessageRecipient><PartyName>Rec</PartyName><PartyId>R1</PartyId></MessageRecipient>"
      "<MessageCreatedDateTime>2024-01-15T10:30:00+02:00</MessageCreatedDateTime>"
      "</MessageHeader><MessageHeader><MessageId>SECOND</MessageId></MessageHeader>");
  EXPECT_EQ(h.message_id, "MSG_V4_3");  // whitespace only keeps the default
  // Surrounding blanks are trimmed.
  EXPECT_EQ(h.message_thread_id, "T1");
  // The blank PartyId is skipped rather than stored as an empty id, and the entity in the last one
  // is decoded.
  EXPECT_EQ(
      h.message_sender.party_ids,
      (std::vector<Identifier>{{"S1", IdentifierType::PartyId, {}}, {"S&2", IdentifierType::PartyId, {}}}));
  // FullName records and clears, so a name is recorded once; text after FullName still counts.
  EXPECT_EQ(h.message_sender.party_names, (std::vector<LocalizedText>{{"Full"}, {"F"}, {"After"}}));
  // The recipient lists its name before its id, so the order of the two must not matter.
  EXPECT_EQ(h.message_recipient.party_ids,
            (std::vector<Identifier>{{"R1", IdentifierType::PartyId, {}}}));
  EXPECT_EQ(h.message_recipient.party_names, (std::vector<LocalizedText>{{"Rec"}}));
  // 10:30 at +02:00 is 08:30 UTC on 15 January 2024, which is 1705307400; the offset has to be
  // subtracted.
  EXPECT_EQ(h.message_created_date_time, (DateTime{1705307400, 0}));
}

TEST(HeaderLogic, CDataAndCommentsInValues) {
  MessageHeader h = header_of(
      "<MessageHeader><MessageId><![CDATA[X]]></MessageId>"
      "<MessageSender><PartyName><FullName>A <!-- c --> B</FullName></PartyName></MessageSender>"
      "</MessageHeader>");
  EXPECT_EQ(h.message_id, "X");
  // The comment vanishes, but the blanks on both sides of it stay, which leaves two spaces.
  EXPECT_EQ(h.message_sender.party_names, (std::vector<LocalizedText>{{"A  B"}}));
}

// A date without a time is not accepted for this field, unlike the StartDate of a deal, and it
// causes no error.
TEST(HeaderLogic, UnreadableCreatedTimeStaysNow) {
  const DateTime before = now_utc();
  MessageHeader h = header_of(
      "<MessageHeader><MessageCreatedDateTime>2024-01-15</MessageCreatedDateTime></MessageHeader>");
  // The lower bound is enough: had the date been accepted, the result would lie in January 2024,
  // before the clock reading.
  EXPECT_GE(h.message_created_date_time.unix_seconds, before.unix_seconds);
}

// --- Bad input -----------------------------------------------------------------------------

TEST(GraphBuilder, EveryTruncationFails) {
  const std::string doc = testing::read_file(testing::fixture_path("y_ern43_complete.xml"));
  // The full document must build, or the failures of its prefixes would prove nothing.
  ASSERT_EQ(outcome(doc), "");
  // Counts up to the last closing bracket only. A prefix that lacks nothing but trailing
  // whitespace is complete and would parse.
  const std::size_t complete = doc.rfind('>') + 1;
  for (std::size_t n = 0; n < complete; ++n) {
    // The view avoids copying the text for each of the many prefixes. Prefix length 0 is included,
    // so empty input has to fail as well.
    auto r = build_graph(std::string_view(doc).substr(0, n), ErnVersion::V4_3, kDefaultTimeoutMs,
                         SecurityLimits{});
    EXPECT_FALSE(r.ok()) << "prefix of " << n << " bytes parsed";
  }
}

// Guards against recursion over the element depth: 300,000 levels would overflow the stack if each
// one used a call frame, both while reading and while cleaning up.
TEST(GraphBuilder, DeepAndLongInputDoNotExhaustTheStack) {
  SecurityLimits unlimited;
  // The largest possible value takes the security limit out of play.
  unlimited.max_element_depth = std::numeric_limits<std::uint64_t>::max();
  const std::size_t depth = 300'000;
  // Outside the readers the structure check stops at 101.
  EXPECT_EQ(read_outcome(ern43(nested(depth)), unlimited), "Depth limit exceeded: 101 > 100");
  // Inside a release nothing bounds it; unclosed, every name is listed.
  std::string open = ern43("<ReleaseList><Release>");
  // Drops the root's end tag so that elements can be opened and never closed.
  open.resize(open.size() - std::string_view("</ern:NewReleaseMessage>").size());
  for (std::size_t i = 0; i < depth; ++i) open += "<a>";
  auto r = read_message(open, ErnVersion::V4_3, unlimited);
  ASSERT_FALSE(r);
  const auto* unclosed = std::get_if<errors::UnclosedTags>(&r.error().value);
  ASSERT_NE(unclosed, nullptr);
  // The 300,000 nested elements plus the root, ReleaseList and Release.
  EXPECT_EQ(unclosed->tags.size(), depth + 3);
  // Local names, outermost first (the root's prefix dropped).
  EXPECT_EQ(unclosed->tags.front(), "NewReleaseMessage");
  EXPECT_EQ(unclosed->tags[2], "Release");
  EXPECT_EQ(unclosed->tags.back(), "a");
  EXPECT_EQ(
      read_outcome(ern43("<ReleaseList><Release>" + nested(depth) + "</Release></ReleaseList>"),
                   unlimited),
      "");
  // One text of 20 MB.
  std::string title(20'000'000, 'x');
  // Read under the default limits, so none of them caps the text of a title at this size.
  auto m = read_message(ern43("<ReleaseList><Release><ReleaseTitle><TitleText>" + title +
                              "</TitleText></ReleaseTitle></Release></ReleaseList>"),
                        ErnVersion::V4_3, SecurityLimits{});
  ASSERT_TRUE(m.ok());
  // Compares sizes rather than texts, so a failure does not print 20 MB.
  EXPECT_EQ(m.value().message.releases.at(0).titles.at(0).text.size(), title.size());
}

// --- A complete message --------------------------------------------------------------------

TEST(GraphBuilder, CompleteMessage) {
  // The expected objects below are built by hand and compared whole. A field not set here must
  // therefore hold its default in the parsed message too, and a field added to the model or the
  // document may need a line here.
  const std::string doc = testing::read_file(testing::fixture_path("y_ern43_complete.xml"));
  auto r = build_graph(doc, ErnVersion::V4_3, kDefaultTimeoutMs, SecurityLimits{});
  ASSERT_TRUE(r.ok()) << plain_message(r.error());
  const ErnMessage& m = r.value().message;

  MessageHeader header;
  header.message_id = "MSG-2024-0001";
  header.message_thread_id = "THREAD-2024-001";
  header.message_sender.party_ids = {{"PADPIDA2014120301U", IdentifierType::PartyId, {}}};
  header.message_sender.party_names = {{"Cadenza Music GmbH & Co. KG"}};
  header.message_recipient.party_ids = {{"PADPIDA2011072101T", IdentifierType::PartyId, {}}};
  header.message_recipient.party_names = {{"Example Streaming Service"}};
  // 08:30 UTC on 15 January 2024.
  header.message_created_date_time = DateTime{1705307400, 0};
  EXPECT_EQ(m.message_header, header);
  EXPECT_EQ(m.version, ErnVersion::V4_3);
  EXPECT_FALSE(m.profile);

  std::vector<Resource> resources(3);
  resources[0].resource_reference = "A1";
  resources[0].resource_ids = {{"DEA123400001", IdentifierType::Isrc, {}}};
  resources[0].titles = {{"Midnight Run"}};
  resources[0].duration = Duration{205, 0};
  // In 4.3 the Title element leads; ReferenceTitle is a 3.8.x element, read last.
  resources[0].display_artists = {{{"MainArtist"}, {{"The Night Owls"}}, std::nullopt}};
  // The sender's own type name is kept apart from the parsed type. The two other recordings set no
  // facts and must compare equal without any.
  resources[0].facts.make().type_as_written = "MusicalWorkSoundRecording";
  resources[1].resource_reference = "A2";
  resources[1].resource_ids = {{"DEA123400002", IdentifierType::Isrc, {}}};
  // The three escaped bytes are the UTF-8 form of a dash, so text outside ASCII must come through
  // unchanged.
  resources[1].titles = {{"Dawn \xE2\x80\x94 Reprise"}};
  resources[1].duration = Duration{240, 500'000'000};  // "PT" fractions are kept
  resources[2].resource_reference = "A3";
  resources[2].resource_ids = {{"DEA123400003", IdentifierType::Isrc, {}}};
  resources[2].titles = {{"Interlude"}};  // a CDATA section and a text, joined
  resources[2].duration = Duration{59, 900'000'000};
  EXPECT_EQ(m.resources, resources);

  std::vector<Release> releases(2);
  releases[0].release_reference = "R0";
  // The text beside the enum value is used only for Other; a recognised name leaves it empty.
  releases[0].release_type = ReleaseType{ReleaseTypeName::Album, ""};
  releases[0].release_ids = {{"A10302B0001234567X", IdentifierType::Grid, {}},
                             {"4012345678901", IdentifierType::Icpn, {}}};
  releases[0].titles = {{"Night Drive"}};
  releases[0].facts.make().release_types_as_written = {"Album"};
  // Two artists with the same role stay two entries, and flattening later joins their names into
  // one text.
  releases[0].display_artists = {{{"MainArtist"}, {{"The Night Owls"}}, std::nullopt},
                                 {{"MainArtist"}, {{"Luna Vega"}}, std::nullopt}};
  // Creates default references first, so everything but the reference itself must be unset in the
  // parsed message.
  releases[0].resource_references.resize(2);
  releases[0].resource_references[0].resource_reference = "A1";
  releases[0].resource_references[1].resource_reference = "A2";
  releases[1].release_reference = "R1";
  // An unrecognised type keeps its text here, which is where the flattened Other("ClassicalAlbum")
  // gets it.
  releases[1].release_type = ReleaseType{ReleaseTypeName::Other, "ClassicalAlbum"};
  releases[1].release_ids = {{"GRIN-0001", IdentifierType::Grin, {}}};
  releases[1].titles = {{"Release V4_3"}};
  // The title above is made from the version because the release has none, and this flag tells
  // such a title from one the sender wrote.
  releases[1].title_defaulted = true;
  releases[1].facts.make().release_types_as_written = {"ClassicalAlbum"};
  releases[1].resource_references.resize(1);
  releases[1].resource_references[0].resource_reference = "A3";
  EXPECT_EQ(m.releases, releases);

  std::vector<Deal> deals(2);
  deals[0].deal_reference = "D1";
  deals[0].release_references = {"R0"};
  deals[0].terms.territory_codes = {"DE", "AT"};
  deals[0].terms.commercial_model_types = {{CommercialModelTypeName::SubscriptionModel, ""}};
  deals[0].terms.use_types = {{UseTypeName::OnDemandStream, ""},
                              {UseTypeName::Other, "ConditionalDownload"}};
  // From 1 February 2024 to 1 February 2025, both at midnight UTC.
  deals[0].terms.validity_period = ValidityPeriod{DateTime{1706745600, 0}, DateTime{1738368000, 0}};
  // The start of the period is stored a second time as the start date of the deal.
  deals[0].terms.start_date = DateTime{1706745600, 0};
  // The spellings run parallel to the parsed types, so an unrecognised one such as
  // ConditionalDownload appears in both lists.
  deals[0].terms.commercial_models_as_written = {"SubscriptionModel"};
  deals[0].terms.use_types_as_written = {"OnDemandStream", "ConditionalDownload"};
  // The list holds the same single period as validity_period; the two must agree.
  deals[0].terms.validity_periods = {*deals[0].terms.validity_period};
  deals[1].deal_reference = "D2";
  deals[1].release_references = {"R0", "R1"};
  deals[1].terms.territory_codes = {"Worldwide"};
  deals[1].terms.commercial_model_types = {{CommercialModelTypeName::AdSupportedModel, ""}};
  deals[1].terms.use_types = {{UseTypeName::Stream, ""}};
  // An xs:date StartDate reads as midnight UTC.
  deals[1].terms.validity_period = ValidityPeriod{DateTime{1709251200, 0}, std::nullopt};
  // 1 March 2024 at midnight UTC.
  deals[1].terms.start_date = DateTime{1709251200, 0};
  deals[1].terms.commercial_models_as_written = {"AdSupportedModel"};
  deals[1].terms.use_types_as_written = {"Stream"};
  deals[1].terms.validity_periods = {*deals[1].terms.validity_period};
  EXPECT_EQ(m.deals, deals);
  EXPECT_EQ(m.parties, (std::vector<Party>{{"P1", "The Night Owls"}}));

  // Flattened form of the same message, checked in samples since the flattening rules have tests
  // of their own.
  const FlattenedMessage& f = r.value().flattened;
  EXPECT_EQ(f.message_id, "MSG-2024-0001");
  EXPECT_EQ(f.sender, (FlattenedParty{"Cadenza Music GmbH & Co. KG", "PADPIDA2014120301U"}));
  ASSERT_EQ(f.releases.size(), 2u);
  EXPECT_EQ(f.releases[1].release_type, "Other(\"ClassicalAlbum\")");
  EXPECT_EQ(f.releases[0].display_artist, "The Night Owls, Luna Vega");
  ASSERT_EQ(f.deals.size(), 2u);
  // The end date is taken from the end of the validity period.
  EXPECT_EQ(f.deals[0].end_date, (DateTime{1738368000, 0}));
  EXPECT_EQ(f.deals[1].release_references, (std::vector<std::string>{"R0", "R1"}));

  const DocumentStats& stats = r.value().stats;
  // These counts cover the document text as a whole, so editing the sample file, even by one
  // comment, changes them.
  EXPECT_EQ(stats.element_count, 97u);
  EXPECT_EQ(stats.attribute_count, 4u);
  EXPECT_EQ(stats.namespace_count, 2u);
  EXPECT_EQ(stats.comment_count, 1u);
  EXPECT_EQ(stats.extension_count, 0u);
}

// An extension is an element whose prefix differs from the root's; an element without any prefix
// is not one.
TEST(GraphBuilder, ExtensionElementsAreThoseOfAnotherPrefix) {
  auto r = read_message(
      "<ern:NewReleaseMessage xmlns:ern=\"http://ddex.net/xml/ern/43\" xmlns:x=\"urn:x\">"
      "<x:Note/><x:Note a=\"1\"></x:Note><ern:Same/><Plain/></ern:NewReleaseMessage>",
      ErnVersion::V4_3, SecurityLimits{});
  ASSERT_TRUE(r.ok());
  // Five elements, three attributes including the two namespace declarations, no comments, two
  // namespaces, and the two x:Note elements as extensions.
  EXPECT_EQ(r.value().stats, (DocumentStats{5, 3, 0, 2, 2}));
  // With an unprefixed root the prefixed child is the extension. Its prefix is never declared, and
  // the read still succeeds.
  auto unprefixed_root = read_message(
      "<NewReleaseMessage xmlns=\"http://ddex.net/xml/ern/43\"><x:A/><B/></NewReleaseMessage>",
      ErnVersion::V4_3, SecurityLimits{});
  ASSERT_TRUE(unprefixed_root.ok());
  EXPECT_EQ(unprefixed_root.value().stats.extension_count, 1u);
}

// --- Facts and deal terms of one message -------------------------------------------------

TEST(GraphBuilder, RightsAndFactsOfEveryKind) {
  // One 3.8.2 document carries many optional facts at once, so this test follows them through
  // reading and flattening together.
  const std::string doc =
      testing::read_file(testing::fixture_path("y_ern382_rights_and_facts.xml"));
  auto r = build_graph(doc, ErnVersion::V3_8_2, kDefaultTimeoutMs, SecurityLimits{});
  ASSERT_TRUE(r.ok()) << plain_message(r.error());
  const FlattenedMessage& f = r.value().flattened;
  EXPECT_EQ(f.profile, "CommonReleaseTypes/14/AudioAlbumMusicOnly");
  EXPECT_EQ(f.message_thread_id, "THREAD-7");
  EXPECT_EQ(f.message_control_type, "TestMessage");
  EXPECT_EQ(f.update_indicator, "UpdateMessage");

  ASSERT_EQ(f.releases.size(), 2u);
  const FlattenedRelease& album = f.releases[0];
  // The sender's own spelling, not the party name.
  EXPECT_EQ(album.display_artist, "Slobodan Božinović");
  // The artist entry keeps the party name, while the text above keeps the sender's spelling, so
  // both forms stay available.
  EXPECT_EQ(album.artists, (std::vector<FlattenedArtist>{
                               {"Slobodan Bozinovic", "MainArtist", {"MainArtist", "Composer"}}}));
  EXPECT_EQ(album.subtitle, "Deluxe");
  EXPECT_EQ(album.release_type, "Other(\"UserDefined\")");  // the last, as before
  // Lists the types by name; the UserDefined seen in release_type does not appear here.
  EXPECT_EQ(album.release_types, (std::vector<std::string>{"Album", "LiveAlbum"}));
  // Catalogue numbers and proprietary ids carry the namespace of whoever issued them, without
  // which they are not unique. ICPN and GRid leave it empty.
  EXPECT_EQ(album.identifiers,
            (std::vector<Identifier>{{"8600000000017", IdentifierType::Icpn, {}},
                                     {"A1-SRB00-0000000001-Z", IdentifierType::Grid, {}},
                                     {"JG-001", IdentifierType::CatalogNumber, "PADPIDA-SENDER"},
                                     {"REL-1", IdentifierType::ProprietaryId, "PADPIDA-SENDER"}}));
  EXPECT_EQ(album.p_line, (RightsLine{"2024", "(P) 2024 Jugoton"}));
  EXPECT_EQ(album.c_line, (RightsLine{"2023", "(C) 2023 Jugoton"}));
  EXPECT_EQ(album.parental_warning, "Explicit");
  // One person with two roles is a single entry here, whereas the track below lists the same name
  // in two entries with one role each.
  EXPECT_EQ(album.contributors,
            (std::vector<FlattenedArtist>{{"Ana Petrović", "Producer", {"Producer", "Composer"}}}));
  ASSERT_EQ(album.tracks.size(), 1u);  // the cover is no track
  const FlattenedTrack& track = album.tracks[0];
  EXPECT_EQ(track.display_artist, "DJ Sable & Kira");  // not "DJ Sable, Kira"
  EXPECT_EQ(track.subtitle, "Radio Edit");
  EXPECT_EQ(track.resource_reference, "A1");
  EXPECT_EQ(track.duration, (Duration{205, 500'000'000}));
  // 205.5 s is 3 * 60 + 25 with the half second cut off.
  EXPECT_EQ(track.duration_text, "3:25");
  EXPECT_EQ(track.contributors, (std::vector<FlattenedArtist>{{"Ana Petrović", "Producer", {"Producer"}},
                                                              {"Ana Petrović", "Composer", {"Composer"}}}));
  // A 3.8.2 track release (ReleaseType TrackRelease) without a title or artist: its recording's.
  EXPECT_EQ(f.releases[1].default_title, "Noćna vožnja");
  EXPECT_EQ(f.releases[1].subtitle, "Radio Edit");
  EXPECT_EQ(f.releases[1].display_artist, "DJ Sable & Kira");
  // The recording counts once, although the second release is based on it as well.
  EXPECT_EQ(f.stats.track_count, 1u);
  EXPECT_EQ(f.stats.total_duration, (Duration{205, 500'000'000}));

  const FlattenedResource& a1 = *f.resources.find("A1");
  EXPECT_EQ(a1.type_as_written, "LiveRecording");
  EXPECT_EQ(a1.subtitle, "Radio Edit");
  EXPECT_EQ(a1.parental_warning, "Explicit");
  EXPECT_EQ(a1.p_line, (RightsLine{"2024", "(P) 2024 Jugoton"}));
  // The delivered file, not its preview.
  EXPECT_EQ(a1.file_format, "FLAC");
  // 1411 belongs to the FLAC file; the preview's 320 shows up only in the list of files.
  EXPECT_EQ(a1.bitrate, 1411u);
  EXPECT_EQ(a1.sample_rate, 44100u);
  ASSERT_EQ(a1.files.size(), 2u);
  EXPECT_EQ(a1.files[0].uri, "resources/A1.flac");
  EXPECT_EQ(a1.files[0].hash_sum, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(a1.files[0].hash_algorithm, "MD5");
  EXPECT_EQ(a1.files[0].bits_per_sample, 24u);
  EXPECT_EQ(a1.files[1].uri, "https://cdn.example/A1-preview.mp3");
  EXPECT_EQ(a1.files[1].is_preview, true);
  EXPECT_EQ(a1.files[1].bitrate, 320u);
  EXPECT_EQ(f.resources.find("A2")->type_as_written, "FrontCoverImage");

  ASSERT_EQ(f.deals.size(), 3u);
  const FlattenedDeal& download = f.deals[0];
  // Deals without a reference of their own get one made from the version and their position.
  EXPECT_EQ(download.deal_id, "DEAL_V3_8_2_1");
  EXPECT_EQ(download.territories, (std::vector<std::string>{"RS", "DE"}));
  EXPECT_EQ(download.is_pre_order_deal, true);
  EXPECT_EQ(download.is_promotional, false);
  EXPECT_EQ(download.distribution_channels, std::vector<std::string>{"Example DSP"});
  EXPECT_EQ(download.prices,
            (std::vector<Price>{{"FrontLine", {}, "6.99", "EUR", "9.99", "EUR"}}));
  // The two periods are kept apart: the first ends and the second is open.
  ASSERT_EQ(download.validity_periods.size(), 2u);
  EXPECT_EQ(format_rfc3339(*download.validity_periods[0].end), "2024-12-31T00:00:00+00:00");
  EXPECT_FALSE(download.validity_periods[1].end);
  // Each of the seven dates falls on a different day, so two swapped fields would be noticed.
  EXPECT_EQ(format_rfc3339(*download.pre_order_release_date), "2024-05-15T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(*download.pre_order_preview_date), "2024-05-14T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(*download.release_display_start), "2024-05-10T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(*download.track_listing_preview_start), "2024-05-11T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(*download.cover_art_preview_start), "2024-05-12T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(*download.clip_preview_start), "2024-05-13T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(*download.effective_date), "2024-05-01T00:00:00+00:00");
  const FlattenedDeal& gated = f.deals[1];
  // The parsed type shows only the UserDefined marker, so the model the sender actually named must
  // be read from commercial_models.
  EXPECT_EQ(gated.commercial_model_types, std::vector<std::string>{"Other(\"UserDefined\")"});
  EXPECT_EQ(gated.commercial_models, std::vector<std::string>{"FollowGated"});
  // Exclusions have lists of their own and must not be mixed with the granted territories or
  // channels.
  EXPECT_EQ(gated.excluded_territories, std::vector<std::string>{"DE"});
  EXPECT_EQ(gated.excluded_distribution_channels, std::vector<std::string>{"PADPIDA-OTHER"});
  EXPECT_EQ(gated.release_references, std::vector<std::string>{"R0"});
  EXPECT_TRUE(f.deals[2].take_down);
  EXPECT_EQ(f.deals[2].release_references, std::vector<std::string>{"R1"});
}

// ERN 4.x keeps the dates a release may be shown from in DealList/ReleaseVisibility: a deal takes
// its releases' visibility when they agree on one, and keeps dates of its own.
TEST(GraphBuilder, DealsTakeTheirReleasesVisibility) {
  // Three deals use two visibilities: the first covers R0 with V0, the second R1 with V1, and the
  // third covers both releases. The visibilities come after the deals, so their dates can only be
  // matched up once the deals have been read.
  const std::string doc = ern43(
      header_xml() +
      "<ReleaseList><Release><ReleaseReference>R0</ReleaseReference><ReleaseType>Album"
      "</ReleaseType><ReleaseVisibilityReference>V0</ReleaseVisibilityReference></Release>"
      "<TrackRelease><ReleaseReference>R1</ReleaseReference><ReleaseVisibilityReference>V1"
      "</ReleaseVisibilityReference></TrackRelease></ReleaseList><DealList>"
      "<ReleaseDeal><DealReleaseReference>R0</DealReleaseReference><Deal><DealTerms>"
      "<TerritoryCode>DE</TerritoryCode></DealTerms></Deal></ReleaseDeal>"
      "<ReleaseDeal><DealReleaseReference>R1</DealReleaseReference><Deal><DealTerms>"
      "<TerritoryCode>DE</TerritoryCode></DealTerms></Deal></ReleaseDeal>"
      "<ReleaseDeal><DealReleaseReference>R0</DealReleaseReference><DealReleaseReference>R1"
      "</DealReleaseReference><Deal><DealTerms><TerritoryCode>DE</TerritoryCode></DealTerms>"
      "</Deal></ReleaseDeal>"
      "<ReleaseVisibility><VisibilityReference>V0</VisibilityReference>"
      "<ReleaseDisplayStartDateTime>2024-01-01T00:00:00Z</ReleaseDisplayStartDateTime>"
      "<FullTrackListingPreviewStartDateTime>2024-01-02T00:00:00Z"
      "</FullTrackListingPreviewStartDateTime></ReleaseVisibility>"
      "<TrackReleaseVisibility><VisibilityReference>V1</VisibilityReference>"
      "<TrackListingPreviewStartDateTime>2024-01-03T00:00:00Z</TrackListingPreviewStartDateTime>"
      "<ClipPreviewStartDateTime>2024-01-04T00:00:00Z</ClipPreviewStartDateTime>"
      "</TrackReleaseVisibility></DealList>");
  auto r = build_graph(doc, ErnVersion::V4_3, kDefaultTimeoutMs, SecurityLimits{});
  ASSERT_TRUE(r.ok()) << plain_message(r.error());
  const FlattenedMessage& f = r.value().flattened;
  ASSERT_EQ(f.deals.size(), 3u);  // a visibility is no deal
  // Midnight UTC on the given day of January 2024: day(3) adds two times 86400 to the value for 1
  // January.
  const auto day = [](int d) { return DateTime{1704067200 + (d - 1) * 86400LL, 0}; };
  EXPECT_EQ(f.deals[0].release_display_start, day(1));
  EXPECT_EQ(f.deals[0].track_listing_preview_start, day(2));
  // V0 has no clip date, so the deal has none either.
  EXPECT_FALSE(f.deals[0].clip_preview_start);
  EXPECT_FALSE(f.deals[1].release_display_start);
  // V0 and V1 name this date with different elements, FullTrackListingPreviewStartDateTime and
  // TrackListingPreviewStartDateTime, yet both end up in the same field.
  EXPECT_EQ(f.deals[1].track_listing_preview_start, day(3));
  EXPECT_EQ(f.deals[1].clip_preview_start, day(4));
  // Two releases of different visibilities: the deal's dates stay unknown.
  EXPECT_FALSE(f.deals[2].release_display_start || f.deals[2].track_listing_preview_start);
}

}  // namespace
}  // namespace cadenza
