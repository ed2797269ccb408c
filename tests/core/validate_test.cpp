// Validation findings: identifiers, references, positions and paths, the bound on findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_documents.h"
#include "validate/identifiers.h"
#include "validate/validator.h"

namespace cadenza::validate {
namespace {

namespace fs = std::filesystem;

Report check(const std::string& doc, Level level = Level::References, std::size_t max = 1000) {
  Options options;
  options.level = level;
  options.max_findings = max;
  return validate_document(doc, options);
}

TEST(Identifiers, FormsAndCheckCharacters) {
  struct Case {
    std::string (*check)(std::string_view);
    std::string_view value;
    std::string_view problem;  // empty: sound
  };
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
  for (const Case& c : cases) {
    const std::string problem = c.check(c.value);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.value;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.value << ": " << problem;
    }
  }
}

TEST(Identifiers, TerritoryCodes) {
  for (std::string_view code : {"DE", "US", "GB", "XK", "Worldwide", "ES-CN"}) {
    EXPECT_TRUE(is_iso_territory(code)) << code;
  }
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

// A 4.3 message with one party, one recording, one release and its deal; each rule case
// below changes one thing.
std::string message43(std::string_view party_ref = "P1", std::string_view artist_ref = "P1",
                      std::string_view resource_ref = "A1", std::string_view listed = "A1",
                      std::string_view dealt = "R1", std::string_view extra = "") {
  return testing::ern43(std::string("\n<PartyList>\n<Party><PartyReference>") +
                        std::string(party_ref) +
                        "</PartyReference></Party>\n</PartyList>\n<ResourceList>\n"
                        "<SoundRecording><ResourceReference>" +
                        std::string(resource_ref) +
                        "</ResourceReference></SoundRecording>\n</ResourceList>\n<ReleaseList>\n"
                        "<Release><ReleaseReference>R1</ReleaseReference>\n"
                        "<DisplayArtist><ArtistPartyReference>" +
                        std::string(artist_ref) +
                        "</ArtistPartyReference></DisplayArtist>\n"
                        "<ResourceGroup><ResourceGroupContentItem><ReleaseResourceReference>" +
                        std::string(listed) +
                        "</ReleaseResourceReference></ResourceGroupContentItem></ResourceGroup>\n" +
                        std::string(extra) + "</Release>\n</ReleaseList>\n<DealList>\n"
                        "<ReleaseDeal><DealReleaseReference>" +
                        std::string(dealt) + "</DealReleaseReference></ReleaseDeal>\n</DealList>\n");
}

TEST(References, SoundMessageHasNoFindings) {
  const Report r = check(message43());
  EXPECT_TRUE(r.valid);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.warnings.empty());
}

TEST(References, OneCasePerRule) {
  struct Case {
    std::string doc;
    std::string_view rule;
    std::size_t line;
    std::size_t column;
    std::string_view path;
    std::string_view message;  // a part of it
  };
  const Case cases[] = {
      {message43("P1", "P1", "A1", "A2"), "reference.dangling", 11, 42,
       "/NewReleaseMessage/ReleaseList/Release/ResourceGroup/ResourceGroupContentItem/"
       "ReleaseResourceReference",
       "ReleaseResourceReference 'A2' names no resource of this message"},
      {message43("P1", "P9"), "reference.dangling", 10, 16,
       "/NewReleaseMessage/ReleaseList/Release/DisplayArtist/ArtistPartyReference",
       "ArtistPartyReference 'P9' names no party"},
      {message43("P1", "P1", "A1", "A1", "A1"), "reference.kind", 15, 14,
       "/NewReleaseMessage/DealList/ReleaseDeal/DealReleaseReference",
       "should name a release, but 'A1' is a resource (ResourceReference)"},
      {message43("P1", "P1", "P1", "P1"), "reference.duplicate", 6, 17,
       "/NewReleaseMessage/ResourceList/SoundRecording/ResourceReference",
       "'P1' is defined more than once; the first definition is PartyReference at line 3, column 8"},
      {message43("P1", "P1", "A1", "A1", "R2"), "release.without-deal", 9, 10,
       "/NewReleaseMessage/ReleaseList/Release/ReleaseReference", "release 'R1' has no deal"},
      {message43("P1", "P1", "A1", "A1", "R1", "<ReleaseId><ICPN>5099907138457</ICPN></ReleaseId>"),
       "identifier.icpn", 12, 12, "/NewReleaseMessage/ReleaseList/Release/ReleaseId/ICPN",
       "has check digit 7, expected 4"},
      {message43("P1", "P1", "A1", "A1", "R1",
                 "<ReleaseId>\n<GRid>A1UCASE0000000012X</GRid></ReleaseId>"),
       "identifier.grid", 13, 1, "/NewReleaseMessage/ReleaseList/Release/ReleaseId/GRid",
       "expected 5"},
      {message43("P1", "P1", "A1", "A1", "R1",
                 "<TerritoryCode>DE</TerritoryCode><TerritoryCode>UK</TerritoryCode>"),
       "territory.code", 12, 34, "/NewReleaseMessage/ReleaseList/Release/TerritoryCode[2]",
       "'UK' is not an ISO 3166 territory code"},
      {message43("P1", "P1", "A1", "A1", "R1", "<Genre ApplicableTerritoryCode=\"YUCS\"/>"),
       "territory.former", 12, 1, "/NewReleaseMessage/ReleaseList/Release/Genre",
       "ApplicableTerritoryCode 'YUCS' is the code of a former country"},
      {message43("P1", "P1", "A1", "A1", "R1", "<Genre>\n<GenreText>x</Genre>"),
       "xml.not-well-formed", 13, 13,
       "/NewReleaseMessage/ReleaseList/Release/Genre/GenreText",
       "the document cannot be read as XML: "},
      {"<NewReleaseMessage><MessageHeader/></NewReleaseMessage>", "message.version", 1, 1, "/NewReleaseMessage",
       "not an ERN 3.8.2, 4.2 or 4.3 message"},
  };
  for (const Case& c : cases) {
    const Report r = check(c.doc);
    std::vector<Finding> all = r.errors;
    all.insert(all.end(), r.warnings.begin(), r.warnings.end());
    // A wrong reference of a deal leaves its release without one (and names nothing), and
    // the recording listed by a reference to the twice-defined P1 is the party: those
    // findings come too, after the one of the case.
    const bool two = c.rule == "reference.kind" || c.rule == "reference.duplicate" ||
                     c.rule == "release.without-deal";
    ASSERT_EQ(all.size(), two ? 2u : 1u) << c.rule << "\n" << c.doc;
    const Finding& f = *std::find_if(all.begin(), all.end(),
                                     [&](const Finding& x) { return x.rule == c.rule; });
    EXPECT_EQ(f.line, c.line) << c.rule;
    EXPECT_EQ(f.column, c.column) << c.rule;
    EXPECT_EQ(f.path, c.path) << c.rule;
    EXPECT_NE(f.message.find(c.message), std::string::npos) << c.rule << ": " << f.message;
    EXPECT_EQ(r.valid, r.errors.empty()) << c.rule;
    EXPECT_EQ(f.severity == Severity::Warning,
              c.rule == "release.without-deal" || c.rule == "territory.former")
        << c.rule;
  }
}

TEST(References, TisTerritoryCodesAreNumeric) {
  const Report r = check(message43(
      "P1", "P1", "A1", "A1", "R1",
      "<TerritoryCode IdentifierType=\"TIS\">2136</TerritoryCode>"
      "<TerritoryCode IdentifierType=\"ISO\">2136</TerritoryCode>"));
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].path, "/NewReleaseMessage/ReleaseList/Release/TerritoryCode[2]");
}

TEST(References, FindingsPastTheBoundAreCountedNotListed) {
  std::string extra;
  for (int i = 0; i < 5; ++i) extra += "<TerritoryCode>X" + std::to_string(i) + "</TerritoryCode>";
  const Report r = check(message43("P1", "P1", "A1", "A1", "R1", extra), Level::References, 2);
  EXPECT_FALSE(r.valid);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.omitted, 3u);
  EXPECT_NE(r.errors[0].message.find("'X0'"), std::string::npos);
  EXPECT_NE(r.errors[1].message.find("'X1'"), std::string::npos);
}

TEST(References, TextJoinedAcrossCommentsAndEntitiesCopied) {
  // The anchor's text comes in two parts and the reference's through an entity: both are
  // whole values when the references are matched at the end.
  const Report r = check(message43("P1", "P1", "A<!-- c -->7", "&#65;7"));
  EXPECT_TRUE(r.valid) << (r.errors.empty() ? "" : r.errors[0].message);
}

TEST(References, ByteOrderMarkIsNotCounted) {
  const Report r = check("\xEF\xBB\xBF" + message43("P1", "P1", "A1", "A2"));
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].line, 11u);
  EXPECT_EQ(r.errors[0].column, 42u);
}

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
      dangling.push_back(std::to_string(f.line) + " " + f.message.substr(0, f.message.find(" names")));
    }
  }
  ASSERT_GE(dangling.size(), 3u);
  EXPECT_EQ(dangling[0], "60 ReleaseResourceReference 'A1'");
  EXPECT_EQ(dangling[1], "62 ReleaseResourceReference 'A2'");
  EXPECT_EQ(dangling[2], "64 ReleaseResourceReference 'A3'");
}

}  // namespace
}  // namespace cadenza::validate
