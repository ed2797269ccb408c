// Validation findings: identifiers, references, positions and paths, the bound on findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "schema/schema.h"
#include "test_documents.h"
#include "validate/identifiers.h"
#include "validate/references.h"
#include "parser/stream.h"
#include "validate/validator.h"

namespace cadenza::validate {
namespace {

namespace fs = std::filesystem;

// Runs whole ERN messages through validate_document and compares the findings by rule, place, path
// and wording, after first testing the identifier checkers, the reference classifier and the line
// index on their own. Most message tests start from one sound 4.3 document, which with() alters by
// text replacement and check() validates at a chosen level and bound. all_findings and rules_of
// then turn the report into one ordered string of rules, so an extra finding fails a test as
// surely as a missing one. The last test reaches the validator through parse_document instead, in
// both parse modes.
Report check(const std::string& doc, Level level = Level::References, std::size_t max = 1000) {
  Options options;
  options.level = level;
  options.max_findings = max;
  return validate_document(doc, options);
}

// The accepted spellings differ by identifier. A GRid and an ISWC pass with or without their
// separators, while an ISRC passes only in its compact form. TEST43S00001 has the right length for
// an ISRC but fails because 3S stands where the two year digits belong.
TEST(Identifiers, FormsAndCheckCharacters) {
  struct Case {
    // Each checker returns an empty string for a sound value and a description of the problem
    // otherwise, so one function pointer type serves all five.
    std::string (*check)(std::string_view);
    std::string_view value;
    std::string_view problem;  // empty: sound
  };
  // The expected check digits can be worked out by hand. For 5099907138457, the twelve digits
  // before the last are weighted 3, 1, 3, 1 and so on from the right, which sums to 106; 4 more
  // reaches 110, so the digit should be 4. For the ISWC T1234567890, 1 plus each digit times its
  // place gives 286, and again 4 is missing to the next ten.
  const Case cases[] = {
      {check_isrc, "USRC17607839", ""},
      {check_isrc, "US-RC1-76-07839", "is not of the form"},
      {check_isrc, "TEST43S00001", "is not of the form"},
      {check_icpn, "5099907138454", ""},
      {check_icpn, "036000291452", ""},    // UPC-A
      {check_icpn, "00094631432057", ""},  // GTIN-14, as DDEX's samples write it
      {check_icpn, "5099907138457", "has check digit 7, expected 4"},
      {check_icpn, "50999071384", "is not a GTIN"},
      {check_grid, "A1-2425G-ABC1234002-M", ""},
      {check_grid, "A12425GABC1234002M", ""},
      {check_grid, "A1UCASE0000000012X", "has check character X, expected 5"},
      {check_grid, "A1-2425G", "is not 18"},
      {check_isni, "0000000121032683", ""},
      {check_isni, "0000000498761234", "has check character 4, expected 7"},
      {check_isni, "000000012103268", "is not 15 digits"},
      {check_iswc, "T-034.524.680-1", ""},
      {check_iswc, "T0345246801", ""},
      {check_iswc, "T1234567890", "has check digit 0, expected 4"},
      {check_iswc, "T-123.456.789.Z", "is not T followed by ten digits"},
  };
  // A sound value must give exactly the empty string. A faulty one need only contain the expected
  // fragment, so the checkers may word the rest of the message freely.
  for (const Case& c : cases) {
    const std::string problem = c.check(c.value);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.value;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.value << ": " << problem;
    }
  }
}

// The reference checker knows anchors and references by element name; the schemas type them as
// xs:ID and xs:IDREF. Every such declaration of each version must be known by its name.
TEST(References, EveryIdAndIdrefDeclarationOfTheSchemasIsKnownByName) {
  using Role = ReferenceChecker::Role;
  // The loop goes from schema to checker only: each declaration typed as an ID or IDREF must be
  // classified accordingly. A name that the checker classifies without such a declaration behind
  // it does not fail here.
  for (ErnVersion version : {ErnVersion::V3_8_2, ErnVersion::V4_2, ErnVersion::V4_3}) {
    const schema::Tables& t = schema::tables(version);
    for (const schema::ElementDecl& decl : t.elements) {
      // Stays kNoIndex for elements that carry no text value of their own, which the check below
      // skips before anything is looked up in simple_types.
      std::uint16_t simple = schema::kNoIndex;
      // decl.type indexes a different table for each shape. For a leaf it is the simple type
      // itself; for text with attributes it is a complex type, whose text_type leads on to the
      // simple type. Mixing the two would read an unrelated entry.
      if (decl.shape == schema::Shape::Leaf) simple = decl.type;
      if (decl.shape == schema::Shape::TextWithAttributes) {
        simple = t.complex_types[decl.type].text_type;
      }
      if (simple == schema::kNoIndex) continue;
      const schema::Builtin builtin = t.simple_types[simple].builtin;
      const std::string_view name = schema::text(t, decl.name);
      const Role role = ReferenceChecker::classify(version, name).role;
      // The element name is added to the failure output because the loop covers whole schemas, and
      // the two role values alone would not tell which declaration is unknown to the checker.
      if (builtin == schema::Builtin::Id) EXPECT_EQ(role, Role::Anchor) << name;
      if (builtin == schema::Builtin::IdRef) EXPECT_EQ(role, Role::Reference) << name;
    }
  }
}

TEST(Identifiers, TerritoryCodes) {
  // Besides plain two-letter codes this takes Worldwide and a subdivision code, ES-CN. XK passes
  // too, although ISO 3166 leaves it to user assignment.
  for (std::string_view code : {"DE", "US", "GB", "XK", "Worldwide", "ES-CN"}) {
    EXPECT_TRUE(is_iso_territory(code)) << code;
  }
  // Matching is exact in case and length, so de and worldwide fail. AN fails here as well, yet a
  // message holding it gets only the territory.former warning, as a case further down shows; the
  // validator therefore tells former codes apart from unknown ones.
  for (std::string_view code : {"UK", "EU", "de", "D", "DEU", "worldwide", "AN", ""}) {
    EXPECT_FALSE(is_iso_territory(code)) << code;
  }
}

TEST(LineIndex, LinesEndAtLfCrLfOrLoneCrAndColumnsCountCharacters) {
  const std::string doc = "a\nb\r\nc\rd\xC3\xA9\xE2\x82\xACx";
  const LineIndex lines(doc);
  auto at = [&](std::size_t offset) {
    const auto p = lines.place(offset);
    return std::to_string(p.line) + ":" + std::to_string(p.column);
  };
  EXPECT_EQ(at(0), "1:1");
  EXPECT_EQ(at(2), "2:1");
  EXPECT_EQ(at(5), "3:1");
  EXPECT_EQ(at(7), "4:1");
  EXPECT_EQ(at(13), "4:4");  // after d, é (2 bytes) and € (3 bytes)
}

// A schema-valid 4.3 message (xmllint validates it): one party, one recording, one release
// and its deal. Each case below changes it in one place.
constexpr std::string_view kMessage43 = R"(<?xml version="1.0" encoding="UTF-8"?>
<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43" LanguageAndScriptCode="en" AvsVersionId="9">
<MessageHeader>
<MessageId>M1</MessageId>
<MessageSender><PartyId>PADPIDA0000000001</PartyId><PartyName><FullName>Sender</FullName></PartyName></MessageSender>
<MessageRecipient><PartyId>PADPIDA0000000002</PartyId></MessageRecipient>
<MessageCreatedDateTime>2024-01-15T10:30:00Z</MessageCreatedDateTime>
</MessageHeader>
<PartyList>
<Party><PartyReference>P1</PartyReference><PartyName><FullName>Artist</FullName></PartyName></Party>
</PartyList>
<ResourceList>
<SoundRecording><ResourceReference>A1</ResourceReference><Type>MusicalWorkSoundRecording</Type>
<SoundRecordingEdition><ResourceId><ISRC>USRC17607839</ISRC></ResourceId><PLine><PLineText>2024 Label</PLineText></PLine></SoundRecordingEdition>
<DisplayTitleText>Song</DisplayTitleText><DisplayTitle><TitleText>Song</TitleText></DisplayTitle>
<DisplayArtistName>Artist</DisplayArtistName>
<DisplayArtist><ArtistPartyReference>P1</ArtistPartyReference><DisplayArtistRole>MainArtist</DisplayArtistRole></DisplayArtist>
<Duration>PT3M20S</Duration><ParentalWarningType>NotExplicit</ParentalWarningType></SoundRecording>
</ResourceList>
<ReleaseList>
<Release><ReleaseReference>R1</ReleaseReference><ReleaseType>Single</ReleaseType>
<ReleaseId><ICPN>5099907138454</ICPN></ReleaseId>
<DisplayTitleText>Single</DisplayTitleText><DisplayTitle><TitleText>Single</TitleText></DisplayTitle>
<DisplayArtistName>Artist</DisplayArtistName>
<DisplayArtist><ArtistPartyReference>P1</ArtistPartyReference><DisplayArtistRole>MainArtist</DisplayArtistRole></DisplayArtist>
<ReleaseLabelReference>P1</ReleaseLabelReference>
<Genre><GenreText>Pop</GenreText></Genre>
<ParentalWarningType>NotExplicit</ParentalWarningType>
<ResourceGroup><ResourceGroupContentItem><ReleaseResourceReference>A1</ReleaseResourceReference></ResourceGroupContentItem></ResourceGroup>
</Release>
</ReleaseList>
<DealList>
<ReleaseDeal><DealReleaseReference>R1</DealReleaseReference>
<Deal><DealTerms><TerritoryCode>Worldwide</TerritoryCode><ValidityPeriod><StartDate>2024-01-01</StartDate></ValidityPeriod>
<CommercialModelType>SubscriptionModel</CommercialModelType><UseType>Stream</UseType></DealTerms></Deal>
</ReleaseDeal>
</DealList>
</ern:NewReleaseMessage>)";

// kMessage43 with each (from, to) replaced once.
std::string with(std::vector<std::pair<std::string_view, std::string_view>> changes) {
  std::string doc(kMessage43);
  for (const auto& [from, to] : changes) {
    // The search starts at the top for every change and takes the first match, in the text as
    // earlier changes left it. A pattern must therefore carry enough context to be unique: the
    // DisplayArtist element occurs in both the recording and the release, so the case that alters
    // the release's copy includes the start of the following ReleaseLabel line.
    const auto at = doc.find(from);
    // A pattern that no longer occurs fails the test instead of silently handing back an unchanged
    // message. The guard below then skips the replacement, because std::string::replace throws
    // when given npos as its position.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) doc.replace(at, from.size(), to);
  }
  return doc;
}

std::vector<Finding> all_findings(const Report& r) {
  std::vector<Finding> all = r.errors;
  all.insert(all.end(), r.warnings.begin(), r.warnings.end());
  // The report keeps errors and warnings in separate lists, so document order has to be rebuilt
  // from the offsets. The sort is stable, which leaves errors ahead of warnings that share an
  // offset and makes the expected strings predictable.
  std::stable_sort(all.begin(), all.end(),
                   [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  return all;
}

std::string rules_of(const Report& r) {
  std::string rules;
  // Rules are joined by single spaces and repeated when a rule fires twice, so comparing the
  // string checks the number and order of findings as well as their kinds.
  for (const Finding& f : all_findings(r)) rules += (rules.empty() ? "" : " ") + std::string(f.rule);
  return rules;
}

// The cases below depend on this one: because the unchanged message yields nothing at either
// level, whatever a changed copy yields comes from its change.
TEST(Validate, SoundMessageHasNoFindings) {
  for (Level level : {Level::Schema, Level::References}) {
    const Report r = check(std::string(kMessage43), level);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(rules_of(r), "");
  }
}

// One small document per rule: the finding's place and a part of its message. rules lists
// every finding of the document in document order (some faults bring others with them).
TEST(Validate, OneCasePerRule) {
  // doc owns its text because with() returns temporaries, whereas the views refer to string
  // literals. line, column, path and message all describe one finding, the one whose rule stands
  // last in rules.
  struct Case {
    Level level;
    std::string doc;
    std::string_view rules;
    std::size_t line;
    std::size_t column;
    std::string_view path;
    std::string_view message;  // a part of the first finding's
  };
  // The closing tag </DealList> has 11 characters, and the twelfth taken here is the newline after
  // it. Replacing this text with nothing removes the deal list as whole lines.
  const std::string deal_list =
      std::string(kMessage43.substr(kMessage43.find("<DealList>"),
                                    kMessage43.find("</DealList>") + 12 - kMessage43.find("<DealList>")));
  // Places are those of the start tag at fault, counted from 1, so a missing child is reported at
  // 13:1 where SoundRecording opens, not where it ends. A mismatched end tag is the exception:
  // 27:22 is the </Genre> met while GenreText is open. Naming A1 in DealReleaseReference brings
  // three findings at once: R1 is left without a deal, A1 breaks the pattern for release
  // references, and A1 turns out to be a resource.
  const Case cases[] = {
      {Level::Schema,
       with({{"<ern:NewReleaseMessage ", "<ern:NewReleaseMesage "},
             {"</ern:NewReleaseMessage>", "</ern:NewReleaseMesage>"}}),
       "schema.root", 2, 1, "/NewReleaseMesage",
       "the root element {http://ddex.net/xml/ern/43}NewReleaseMesage is not a message of ERN "
       "4.3: expected one of NewReleaseMessage, PurgeReleaseMessage in the namespace "
       "http://ddex.net/xml/ern/43"},
      {Level::Schema, with({{"</Type>\n", "</Type><FakeTag/>\n"}}), "schema.unexpected-element",
       13, 96, "/NewReleaseMessage/ResourceList/SoundRecording/FakeTag",
       "FakeTag is not expected in SoundRecording here (SoundRecording declares no such child); "
       "expected one of SoundRecordingEdition"},
      {Level::Schema, with({{"<ParentalWarningType>NotExplicit</ParentalWarningType></Sound", "</Sound"}}),
       "schema.missing-element", 13, 1, "/NewReleaseMessage/ResourceList/SoundRecording",
       "SoundRecording ends before its content is complete: expected one of CreationDate, "
       "MasteredDate, RemasteredDate, FirstPublicationDate, LocationAndDateOfSession, "
       "ParentalWarningType"},
      {Level::Schema, with({{"<Genre>", "<Genre Colour=\"red\">"}}), "schema.attribute-unknown", 27,
       1, "/NewReleaseMessage/ReleaseList/Release/Genre",
       "Genre has an attribute Colour that its type does not declare"},
      {Level::Schema, with({{" AvsVersionId=\"9\"", ""}}), "schema.attribute-missing", 2, 1,
       "/NewReleaseMessage", "NewReleaseMessage lacks its required attribute AvsVersionId"},
      {Level::Schema, with({{"PT3M20S", "3:20"}}), "schema.datatype", 18, 1,
       "/NewReleaseMessage/ResourceList/SoundRecording/Duration",
       "Duration: '3:20' is not a valid xs:duration"},
      {Level::Schema, with({{"PADPIDA0000000002", "DPID0000000002"}}), "schema.pattern", 6, 19,
       "/NewReleaseMessage/MessageHeader/MessageRecipient/PartyId",
       "PartyId: 'DPID0000000002' does not match the pattern PADPIDA[a-zA-Z0-9]+"},
      {Level::Schema, with({{">Single</ReleaseType>", ">Singel</ReleaseType>"}}), "avs.value", 21,
       49, "/NewReleaseMessage/ReleaseList/Release/ReleaseType",
       "ReleaseType: 'Singel' is not an allowed value of avs:ReleaseType_ERN4 in AVS edition 9"},
      {Level::Schema, with({{"<Genre><GenreText>", "<Genre>Rock<GenreText>"}}),
       "schema.text-not-allowed", 27, 1, "/NewReleaseMessage/ReleaseList/Release/Genre",
       "Genre may hold only child elements, but holds the text 'Rock'"},
      {Level::Schema, with({{"<GenreText>Pop</GenreText>", "<GenreText>Pop"}}),
       "xml.not-well-formed", 27, 22, "/NewReleaseMessage/ReleaseList/Release/Genre/GenreText",
       "the document cannot be read as XML: "},
      {Level::Schema, "<NewReleaseMessage><MessageHeader/></NewReleaseMessage>", "message.version", 1,
       1, "/NewReleaseMessage", "not an ERN 3.8.2, 4.2 or 4.3 message"},

      {Level::References, with({{">A1</ReleaseResourceReference>", ">A2</ReleaseResourceReference>"}}),
       "reference.dangling", 29, 42,
       "/NewReleaseMessage/ReleaseList/Release/ResourceGroup/ResourceGroupContentItem/"
       "ReleaseResourceReference",
       "ReleaseResourceReference 'A2' names no resource of this message (no ResourceReference 'A2')"},
      {Level::References,
       with({{"<Release><ReleaseReference>R1</ReleaseReference>",
              "<Release><ReleaseReference>R1</ReleaseReference>"},
             {"<DisplayArtist><ArtistPartyReference>P1</ArtistPartyReference><DisplayArtistRole>"
              "MainArtist</DisplayArtistRole></DisplayArtist>\n<ReleaseLabel",
              "<DisplayArtist><ArtistPartyReference>P9</ArtistPartyReference><DisplayArtistRole>"
              "MainArtist</DisplayArtistRole></DisplayArtist>\n<ReleaseLabel"}}),
       "reference.dangling", 25, 16,
       "/NewReleaseMessage/ReleaseList/Release/DisplayArtist/ArtistPartyReference",
       "ArtistPartyReference 'P9' names no party of this message"},
      {Level::References, with({{">R1</DealReleaseReference>", ">A1</DealReleaseReference>"}}),
       "release.without-deal schema.pattern reference.kind", 33, 14,
       "/NewReleaseMessage/DealList/ReleaseDeal/DealReleaseReference",
       "DealReleaseReference 'A1' should name a release, but 'A1' is a resource (ResourceReference)"},
      {Level::References,
       with({{"</PartyList>", "<Party><PartyReference>P1</PartyReference><PartyName><FullName>"
                              "Other</FullName></PartyName></Party>\n</PartyList>"}}),
       "reference.duplicate", 11, 8, "/NewReleaseMessage/PartyList/Party[2]/PartyReference",
       "PartyReference 'P1' is defined more than once; the first definition is PartyReference at "
       "line 10, column 8"},
      {Level::References, with({{deal_list, ""}}), "release.without-deal", 21, 10,
       "/NewReleaseMessage/ReleaseList/Release/ReleaseReference",
       "release 'R1' has no deal: no DealReleaseReference names it"},
      {Level::References, with({{"5099907138454", "5099907138457"}}), "identifier.icpn", 22, 12,
       "/NewReleaseMessage/ReleaseList/Release/ReleaseId/ICPN",
       "ICPN '5099907138457' has check digit 7, expected 4"},
      {Level::References, with({{"<ReleaseId><ICPN>", "<ReleaseId><GRid>A1UCASE0000000012X</GRid><ICPN>"}}),
       "identifier.grid", 22, 12, "/NewReleaseMessage/ReleaseList/Release/ReleaseId/GRid",
       "GRid 'A1UCASE0000000012X' has check character X, expected 5"},
      {Level::References, with({{"USRC17607839", "USRC1760783X"}}), "identifier.isrc", 14, 36,
       "/NewReleaseMessage/ResourceList/SoundRecording/SoundRecordingEdition/ResourceId/ISRC",
       "ISRC 'USRC1760783X' is not of the form CCXXXYYNNNNN"},
      {Level::References, with({{">Worldwide<", ">276<"}}), "territory.code", 34, 18,
       "/NewReleaseMessage/DealList/ReleaseDeal/Deal/DealTerms/TerritoryCode",
       "TerritoryCode '276' is not an ISO 3166 territory code or Worldwide"},
      {Level::References, with({{">Worldwide<", ">AN<"}}), "territory.former", 34, 18,
       "/NewReleaseMessage/DealList/ReleaseDeal/Deal/DealTerms/TerritoryCode",
       "TerritoryCode 'AN' is the code of a former country or a withdrawn code"},
  };
  for (const Case& c : cases) {
    const Report r = check(c.doc, c.level);
    // This must be an ASSERT. The find_if below is dereferenced without a check, and only an exact
    // match of the rules guarantees that a finding with the wanted rule exists.
    ASSERT_EQ(rules_of(r), c.rules) << c.rules << "\n" << c.doc;
    const std::vector<Finding> all = all_findings(r);
    // Takes the text after the last space, or the whole string when there is none, since npos + 1
    // wraps to 0. For the case with three rules this picks reference.kind, the finding the case is
    // about, and not the warning that precedes it in the document.
    const std::string_view main_rule = c.rules.substr(c.rules.rfind(' ') + 1);
    const Finding& f = *std::find_if(all.begin(), all.end(),
                                     [&](const Finding& x) { return x.rule == main_rule; });
    EXPECT_EQ(f.line, c.line) << c.rules;
    EXPECT_EQ(f.column, c.column) << c.rules;
    EXPECT_EQ(f.path, c.path) << c.rules;
    EXPECT_NE(f.message.find(c.message), std::string::npos) << c.rules << ": " << f.message;
    // Compares two booleans, so it works both ways: the two rules named here must be warnings, and
    // the main finding of every other case must be an error.
    EXPECT_EQ(f.severity == Severity::Warning,
              main_rule == "release.without-deal" || main_rule == "territory.former")
        << c.rules;
    // Warnings alone leave a message valid. The AN territory code and the missing deal list both
    // pass through here with findings but no errors.
    EXPECT_EQ(r.valid, r.errors.empty()) << c.rules;
  }
}

TEST(Validate, AllowedValuesFollowTheMessagesEdition) {
  // ContainerFormat "AAF" (say) aside, the editions differ in values such as the currency HRK,
  // which edition 3 has and 9 dropped.
  const std::string unknown = with({{"AvsVersionId=\"9\"", "AvsVersionId=\"4.3\""},
                                    {">Single</ReleaseType>", ">Singel</ReleaseType>"}});
  // The misspelt release type is needed to make the edition visible. An unknown AvsVersionId is no
  // finding by itself, as the count of one error shows; it only adds its explanation to a message
  // about a value that is not allowed.
  const Report r = check(unknown, Level::Schema);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].message.find("in AVS edition 9; the message's AvsVersionId '4.3' is no "
                                     "edition known here, so the newest was used"),
            std::string::npos)
      << r.errors[0].message;
}

TEST(Validate, MessageSchemaVersionIdThatNamesAnotherVersionIsAWarning) {
  // The namespace settles the version as 3.8.2, and the attribute then contradicts it. The message
  // has no content at all, so errors may accompany the warning; for that reason the checks look at
  // the list of warnings only.
  const Report r = check(
      "<ern:NewReleaseMessage xmlns:ern=\"http://ddex.net/xml/ern/382\" "
      "MessageSchemaVersionId=\"ern/381\"/>",
      Level::Schema);
  const std::vector<Finding> all = all_findings(r);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].rule, "message.version-id");
  EXPECT_NE(r.warnings[0].message.find("'ern/381' does not name the version"), std::string::npos);
}

TEST(References, TisTerritoryCodesAreNumeric) {
  // The same 276 without the attribute is a territory.code error in the table above.
  // IdentifierType="TIS" switches the code to the numeric scheme, and the value then passes.
  const Report r = check(with({{"<TerritoryCode>Worldwide</TerritoryCode>",
                                "<TerritoryCode IdentifierType=\"TIS\">276</TerritoryCode>"}}));
  EXPECT_EQ(rules_of(r), "");
}

TEST(References, FindingsPastTheBoundAreCountedNotListed) {
  std::string codes;
  // Produces X0 to X4, five codes that are each unknown, so the document holds exactly five errors
  // of one kind.
  for (int i = 0; i < 5; ++i) codes += "<TerritoryCode>X" + std::to_string(i) + "</TerritoryCode>";
  const Report r = check(with({{"<TerritoryCode>Worldwide</TerritoryCode>", codes}}),
                         Level::References, 2);
  EXPECT_FALSE(r.valid);
  // With a bound of 2, the five errors split into two listed and three counted in omitted. The
  // listed ones are the first in the document, X0 and X1, and the message stays invalid whatever
  // the bound hides.
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.omitted, 3u);
  EXPECT_NE(r.errors[0].message.find("'X0'"), std::string::npos);
  EXPECT_NE(r.errors[1].message.find("'X1'"), std::string::npos);
}

TEST(References, TextJoinedAcrossCommentsAndEntitiesCopied) {
  // The anchor's text comes in two parts and the reference's through an entity: both are
  // whole values when the references are matched at the end.
  const Report r = check(with({{">A1</ResourceReference>", ">A<!-- c -->7</ResourceReference>"},
                               {">A1</ReleaseResourceReference>", ">&#65;7</ReleaseResourceReference>"}}));
  // &#65; is the letter A, so anchor and reference both come to A7. Losing either part on one side
  // would leave the two unequal and bring a reference.dangling finding.
  EXPECT_EQ(rules_of(r), "");
}

TEST(References, ByteOrderMarkIsNotCounted) {
  // The same change without the mark is reported at 29:42 in the table above, and the place must
  // not move. If offsets and line starts disagreed about the three bytes of the mark, the column
  // would be off by three.
  const Report r = check("\xEF\xBB\xBF" + with({{">A1</ReleaseResourceReference>",
                                                 ">A2</ReleaseResourceReference>"}}));
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].line, 29u);
  EXPECT_EQ(r.errors[0].column, 42u);
}

// GTEST_SKIP returns from the function it is expanded in, so the macro has to stand directly in a
// test body; inside a helper it would leave only the helper. The caller's semicolon completes the
// if statement.
#define SKIP_WITHOUT_CORPUS()                                                       \
  if (!fs::is_directory(fs::path(CADENZA_CORPUS_DIR) / "ern"))                      \
  GTEST_SKIP() << "no ERN corpus at " << CADENZA_CORPUS_DIR << " (the shared corpus " \
               << "is read in place, never copied into the project)"

TEST(References, CorpusReleasesNamingMissingRecordings) {
  SKIP_WITHOUT_CORPUS();
  const std::string doc = testing::read_file(
      (fs::path(CADENZA_CORPUS_DIR) / "ern/3.8.2/invalid-business-zero-sound-recordings.xml")
          .string());
  const Report r = check(doc);
  std::vector<std::string> dangling;
  for (const Finding& f : r.errors) {
    if (f.rule == "reference.dangling") {
      // Keeps the line number and the message up to " names", for example 60
      // ReleaseResourceReference 'A1'. The comparison thus pins the place and the value but not
      // the wording that follows.
      dangling.push_back(std::to_string(f.line) + " " + f.message.substr(0, f.message.find(" names")));
    }
  }
  // Guards the three index accesses below. More than three dangling references are acceptable;
  // only the first three are pinned.
  ASSERT_GE(dangling.size(), 3u);
  EXPECT_EQ(dangling[0], "60 ReleaseResourceReference 'A1'");
  EXPECT_EQ(dangling[1], "62 ReleaseResourceReference 'A2'");
  EXPECT_EQ(dangling[2], "64 ReleaseResourceReference 'A3'");
}

}  // namespace
}  // namespace cadenza::validate

namespace cadenza::validate {
namespace {

// Uses a message that is well-formed but has one value outside the allowed list, which separates
// the two outcomes: parsing must succeed and still report the finding. Both modes have to give the
// same rules string, so neither path may skip or repeat a check.
TEST(Validate, TheParseValidatesInTheSamePassOnBothPaths) {
  const std::string doc = with({{">Single</ReleaseType>", ">Singel</ReleaseType>"}});
  for (ParseMode mode : {ParseMode::Dom, ParseMode::Stream}) {
    ParseConfig config;
    config.mode = mode;
    config.validation.level = Level::References;
    auto r = parse_document(doc, config, SecurityLimits{});
    ASSERT_TRUE(r.ok()) << plain_message(r.error());
    // validation is optional in the result and filled only on request, so its presence is asserted
    // before it is dereferenced.
    ASSERT_TRUE(r.value().validation.has_value());
    EXPECT_EQ(rules_of(*r.value().validation), "avs.value");
    EXPECT_EQ(r.value().flattened.releases.size(), 1u);  // the message still parses
  }
  // A default ParseConfig asks for no validation. The same faulty message then parses without any
  // report, which differs from a report that is present and empty.
  auto plain = parse_document(doc, ParseConfig{}, SecurityLimits{});
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain.value().validation.has_value());
}

}  // namespace
}  // namespace cadenza::validate
