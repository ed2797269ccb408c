// The release, sound-recording and deal readers, driven through the graph builder's reading
// pass on small documents.
#include "transform/readers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "model/error.h"
#include "test_documents.h"
#include "transform/graph.h"

namespace cadenza {
namespace {

using testing::ern43;

ErnMessage read(const std::string& body, ErnVersion version = ErnVersion::V4_3) {
  auto r = read_message(ern43(body), version, SecurityLimits{});
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : plain_message(r.error()));
  return r.ok() ? r.value().message : ErnMessage{};
}

Release release(const std::string& inner, ErnVersion version = ErnVersion::V4_3) {
  ErnMessage m = read("<ReleaseList><Release>" + inner + "</Release></ReleaseList>", version);
  EXPECT_EQ(m.releases.size(), 1u) << inner;
  return m.releases.empty() ? Release{} : m.releases[0];
}

Resource recording(const std::string& inner, ErnVersion version = ErnVersion::V4_3) {
  ErnMessage m =
      read("<ResourceList><SoundRecording>" + inner + "</SoundRecording></ResourceList>", version);
  EXPECT_EQ(m.resources.size(), 1u) << inner;
  return m.resources.empty() ? Resource{} : m.resources[0];
}

Deal deal(const std::string& inner) {
  ErnMessage m = read("<DealList><ReleaseDeal>" + inner + "</ReleaseDeal></DealList>");
  EXPECT_EQ(m.deals.size(), 1u) << inner;
  return m.deals.empty() ? Deal{} : m.deals[0];
}

std::vector<std::string> texts(const std::vector<LocalizedText>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.text);
  return out;
}

DateTime utc(std::int64_t unix_seconds) { return DateTime{unix_seconds, 0}; }

// --- Release -----------------------------------------------------------------------------

TEST(ReleaseReader, DefaultsFollowTheVersion) {
  Release r = release("", ErnVersion::V3_8_2);
  EXPECT_EQ(r.release_reference, "R_V3_8_2");
  EXPECT_EQ(texts(r.titles), std::vector<std::string>{"Release V3_8_2"});
  EXPECT_FALSE(r.release_type);
  EXPECT_TRUE(r.release_ids.empty());
  EXPECT_TRUE(r.display_artists.empty());
  EXPECT_TRUE(r.resource_references.empty());

  // Every release without a reference gets the same one.
  ErnMessage m = read(
      "<ReleaseList><Release/><Release></Release><Release><ReleaseReference> "
      "</ReleaseReference></Release></ReleaseList>");
  ASSERT_EQ(m.releases.size(), 2u);  // an empty-element Release starts no reader
  EXPECT_EQ(m.releases[0].release_reference, "R_V4_3");
  EXPECT_EQ(m.releases[1].release_reference, "R_V4_3");
}

TEST(ReleaseReader, IdentifiersOnlyInsideReleaseId) {
  Release r = release(
      "<GRid>OUTSIDE</GRid><ReleaseId><GRid> A1 </GRid><ICPN>4012345678901</ICPN><GRIN>G-1</GRIN>"
      "<GRid>  </GRid><ern:GRid>PREFIXED</ern:GRid></ReleaseId><ICPN>AFTER</ICPN>");
  ASSERT_EQ(r.release_ids.size(), 3u);
  EXPECT_EQ(r.release_ids[0], (Identifier{"A1", IdentifierType::Grid}));
  EXPECT_EQ(r.release_ids[1], (Identifier{"4012345678901", IdentifierType::Icpn}));
  EXPECT_EQ(r.release_ids[2], (Identifier{"G-1", IdentifierType::Grin}));
}

TEST(ReleaseReader, TitlesOnlyInsideReleaseTitle) {
  Release r = release(
      "<TitleText>Loose</TitleText><ReleaseTitle><TitleText>One</TitleText><TitleText> </TitleText>"
      "<TitleText>T&amp;wo</TitleText></ReleaseTitle><ReferenceTitle><TitleText>Ref</TitleText>"
      "</ReferenceTitle>");
  EXPECT_EQ(texts(r.titles), (std::vector<std::string>{"One", "T&wo"}));
}

TEST(ReleaseReader, TypeMappingAndReplacement) {
  struct Case {
    std::string inner;
    std::optional<ReleaseType> expected;
  };
  const Case cases[] = {
      {"<ReleaseType>Album</ReleaseType>", ReleaseType{ReleaseTypeName::Album, ""}},
      {"<ReleaseType> Single </ReleaseType>", ReleaseType{ReleaseTypeName::Single, ""}},
      {"<ReleaseType>EP</ReleaseType>", ReleaseType{ReleaseTypeName::EP, ""}},
      {"<ReleaseType>Compilation</ReleaseType>", ReleaseType{ReleaseTypeName::Compilation, ""}},
      {"<ReleaseType>album</ReleaseType>", ReleaseType{ReleaseTypeName::Other, "album"}},
      {"<ReleaseType>Album</ReleaseType><ReleaseType>EP</ReleaseType>",
       ReleaseType{ReleaseTypeName::EP, ""}},
      {"<ReleaseType>EP</ReleaseType><ReleaseType>\xC2\xA0</ReleaseType>",
       ReleaseType{ReleaseTypeName::EP, ""}},
      {"<ReleaseType/>", std::nullopt},
      {"<ern:ReleaseType>Album</ern:ReleaseType>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(release(c.inner).release_type, c.expected) << c.inner;
}

TEST(ReleaseReader, ReferenceTextRules) {
  struct Case {
    std::string inner;
    std::string expected;
  };
  const Case cases[] = {
      {"<ReleaseReference>R1</ReleaseReference><ReleaseReference>R2</ReleaseReference>", "R2"},
      {"<ReleaseReference>R1</ReleaseReference><ReleaseReference> </ReleaseReference>", "R1"},
      // Texts are decoded and joined with nothing between; comments split a text, CDATA is
      // not text.
      {"<ReleaseReference>R&amp;1<!-- c -->x<![CDATA[y]]>z</ReleaseReference>", "R&1xz"},
      // White_Space is trimmed (no-break space, ideographic space), U+200B is not.
      {"<ReleaseReference>\xC2\xA0R1\xE3\x80\x80</ReleaseReference>", "R1"},
      {"<ReleaseReference>\xE2\x80\x8BR1</ReleaseReference>", "\xE2\x80\x8BR1"},
      {"<ReleaseReference>&#32;R1&#x9;</ReleaseReference>", "R1"},
      // Inner whitespace stays.
      {"<ReleaseReference>R\n 1</ReleaseReference>", "R\n 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(release(c.inner).release_reference, c.expected) << c.inner;
}

TEST(ReleaseReader, NestedTextFlagsShareOneBuffer) {
  // The inner element clears the buffer; text after it goes on collecting for the outer one.
  Release r = release("<ReleaseType>Al<ReleaseReference>R1</ReleaseReference>bum</ReleaseType>");
  EXPECT_EQ(r.release_reference, "R1");
  EXPECT_EQ(r.release_type, (ReleaseType{ReleaseTypeName::Other, "bum"}));
}

TEST(ReleaseReader, DisplayArtistsNeedPartyNameAndFullName) {
  Release r = release(
      "<DisplayArtist><PartyName><FullName>A</FullName></PartyName></DisplayArtist>"
      "<DisplayArtist><PartyName>No full name</PartyName></DisplayArtist>"
      "<FullName>Loose</FullName><PartyName><FullName>No artist</FullName></PartyName>"
      "<DisplayArtist><FullName>No party name</FullName><PartyName><FullName> B </FullName>"
      "<FullName>C</FullName></PartyName></DisplayArtist>");
  ASSERT_EQ(r.display_artists.size(), 3u);
  for (const auto& artist : r.display_artists) {
    EXPECT_EQ(artist.roles, std::vector<std::string>{"MainArtist"});
    ASSERT_EQ(artist.names.size(), 1u);
  }
  EXPECT_EQ(r.display_artists[0].names[0].text, "A");
  EXPECT_EQ(r.display_artists[1].names[0].text, "B");
  EXPECT_EQ(r.display_artists[2].names[0].text, "C");
}

TEST(ReleaseReader, ResourceReferencesOnlyInsideTheList) {
  Release r = release(
      "<ReleaseResourceReference>A0</ReleaseResourceReference><ReleaseResourceReferenceList>"
      "<ReleaseResourceReference>A1</ReleaseResourceReference><ReleaseResourceReference> "
      "</ReleaseResourceReference><ReleaseResourceReference>A2</ReleaseResourceReference>"
      "</ReleaseResourceReferenceList><ReleaseResourceReference>A3</ReleaseResourceReference>");
  ASSERT_EQ(r.resource_references.size(), 2u);
  EXPECT_EQ(r.resource_references[0].resource_reference, "A1");
  EXPECT_EQ(r.resource_references[1].resource_reference, "A2");
  EXPECT_FALSE(r.resource_references[0].disc_number);
}

TEST(ReleaseReader, WhereReleasesAreRead) {
  ErnMessage m = read(
      "<Release><ReleaseReference>OUT</ReleaseReference></Release>"
      "<ReleaseList><Group><Release><ReleaseReference>DEEP</ReleaseReference></Release></Group>"
      "<ern:Release><ReleaseReference>PREFIXED</ReleaseReference></ern:Release>"
      "<Release><ReleaseReference>OUTER</ReleaseReference><Release><ReleaseReference>INNER"
      "</ReleaseReference></Release></Release></ReleaseList>"
      "<Release><ReleaseReference>AFTER</ReleaseReference></Release>");
  ASSERT_EQ(m.releases.size(), 2u);
  EXPECT_EQ(m.releases[0].release_reference, "DEEP");
  // A nested Release is content of the outer one: one record, the later reference wins.
  EXPECT_EQ(m.releases[1].release_reference, "INNER");
}

// --- Sound recording ---------------------------------------------------------------------

TEST(SoundRecordingReader, DefaultsAndFields) {
  Resource d = recording("", ErnVersion::V3_8_2);
  EXPECT_EQ(d.resource_reference, "RES_V3_8_2");
  EXPECT_EQ(texts(d.titles), std::vector<std::string>{"Sound Recording V3_8_2"});
  EXPECT_EQ(d.resource_type, ResourceType::SoundRecording);
  EXPECT_FALSE(d.duration);

  Resource r = recording(
      "<ISRC>OUTSIDE</ISRC><SoundRecordingId><ISRC> DEA1 </ISRC><ISRC>DEA2</ISRC>"
      "</SoundRecordingId><ReferenceTitle><TitleText>Ref</TitleText></ReferenceTitle>"
      "<Title><TitleText>T1</TitleText></Title><TitleText>Loose</TitleText>"
      "<DisplayArtist><PartyName><FullName>Not recorded</FullName></PartyName></DisplayArtist>"
      "<ResourceReference>A1</ResourceReference><ResourceReference>A2</ResourceReference>");
  EXPECT_EQ(r.resource_reference, "A2");
  ASSERT_EQ(r.resource_ids.size(), 2u);
  EXPECT_EQ(r.resource_ids[0], (Identifier{"DEA1", IdentifierType::Isrc}));
  EXPECT_EQ(r.resource_ids[1], (Identifier{"DEA2", IdentifierType::Isrc}));
  EXPECT_EQ(texts(r.titles), std::vector<std::string>{"T1"});
}

TEST(SoundRecordingReader, ArtistNameIsDroppedWithoutLeakingIntoOtherFields) {
  Resource r = recording(
      "<ResourceReference>A<DisplayArtist><PartyName><FullName>Bob</FullName></PartyName>"
      "</DisplayArtist>1</ResourceReference>");
  EXPECT_EQ(r.resource_reference, "1");
}

TEST(SoundRecordingReader, Durations) {
  struct Case {
    std::string text;
    std::optional<Duration> expected;
  };
  const Case cases[] = {
      {"PT3M25S", Duration{205, 0}},
      {"PT1H2M3.9S", Duration{3723, 0}},
      {"PT", Duration{0, 0}},
      {"185.5", Duration{185, 500'000'000}},
      {"PT3M25", Duration{180, 0}},
      {"PT1D2H", Duration{43200, 0}},
      {"P0DT3M", std::nullopt},
      {" \xC2\xA0PT1S\n", Duration{1, 0}},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recording("<Duration>" + c.text + "</Duration>").duration, c.expected) << c.text;
  }
  // An unreadable value leaves the earlier one; a readable one replaces it.
  EXPECT_EQ(recording("<Duration>PT1S</Duration><Duration>junk</Duration>").duration,
            (Duration{1, 0}));
  EXPECT_EQ(recording("<Duration>PT1S</Duration><Duration>PT2S</Duration>").duration,
            (Duration{2, 0}));
}

// --- Release deal ------------------------------------------------------------------------

TEST(DealReader, FieldsAndMappings) {
  Deal d = deal(
      "<DealReleaseReference>R1</DealReleaseReference><TerritoryCode>XX</TerritoryCode>"
      "<Deal><DealReference>D0</DealReference><DealReference>D1</DealReference><DealTerms>"
      "<TerritoryCode>DE</TerritoryCode><TerritoryCode> </TerritoryCode><TerritoryCode>AT"
      "</TerritoryCode><CommercialModelType>PayAsYouGoModel</CommercialModelType>"
      "<CommercialModelType>SubscriptionModel</CommercialModelType><CommercialModelType>"
      "AdSupportedModel</CommercialModelType><CommercialModelType>FreeOfChargeModel"
      "</CommercialModelType><UseType>Stream</UseType><UseType>Download</UseType><UseType>"
      "OnDemandStream</UseType><UseType>NonInteractiveStream</UseType><UseType>stream</UseType>"
      "</DealTerms><UseType>Outside</UseType></Deal><DealReleaseReference>R2"
      "</DealReleaseReference>");
  EXPECT_EQ(d.deal_reference, "D1");
  EXPECT_EQ(d.release_references, (std::vector<std::string>{"R1", "R2"}));
  EXPECT_EQ(d.terms.territory_codes, (std::vector<std::string>{"DE", "AT"}));
  using C = CommercialModelTypeName;
  EXPECT_EQ(d.terms.commercial_model_types,
            (std::vector<CommercialModelType>{{C::PayAsYouGoModel, ""},
                                              {C::SubscriptionModel, ""},
                                              {C::AdSupportedModel, ""},
                                              {C::Other, "FreeOfChargeModel"}}));
  using U = UseTypeName;
  EXPECT_EQ(d.terms.use_types, (std::vector<UseType>{{U::Stream, ""},
                                                     {U::Download, ""},
                                                     {U::OnDemandStream, ""},
                                                     {U::NonInteractiveStream, ""},
                                                     {U::Other, "stream"}}));
  EXPECT_FALSE(d.terms.validity_period);
  EXPECT_FALSE(d.terms.start_date);

  Deal empty = deal("");
  EXPECT_FALSE(empty.deal_reference);
  EXPECT_TRUE(empty.release_references.empty());
}

TEST(DealReader, ValidityPeriodDates) {
  struct Case {
    std::string period;
    std::optional<DateTime> start;
    std::optional<DateTime> end;
  };
  const Case cases[] = {
      {"<StartDate>2024-01-01</StartDate>", std::nullopt, std::nullopt},
      {"<StartDate>2024-01-01T00:00:00Z</StartDate>", utc(1704067200), std::nullopt},
      {"<StartDate> 2024-01-15T10:30:00+02:00 </StartDate><EndDate>2025-02-01T00:00:00Z</EndDate>",
       utc(1705307400), utc(1738368000)},
      {"<EndDate>2025-02-01T00:00:00Z</EndDate>", std::nullopt, utc(1738368000)},
      {"<EndDate>2025-02-01</EndDate>", std::nullopt, std::nullopt},
      // A later readable date replaces an earlier one; an unreadable one leaves it.
      {"<StartDate>2024-01-01T00:00:00Z</StartDate><StartDate>soon</StartDate>", utc(1704067200),
       std::nullopt},
  };
  for (const Case& c : cases) {
    Deal d = deal("<DealTerms><ValidityPeriod>" + c.period + "</ValidityPeriod></DealTerms>");
    ASSERT_TRUE(d.terms.validity_period) << c.period;
    EXPECT_EQ(d.terms.validity_period->start, c.start) << c.period;
    EXPECT_EQ(d.terms.validity_period->end, c.end) << c.period;
    EXPECT_EQ(d.terms.start_date, c.start) << c.period;
  }
  // Dates outside a ValidityPeriod, or a ValidityPeriod outside DealTerms, are not read.
  Deal outside = deal(
      "<StartDate>2024-01-01T00:00:00Z</StartDate><DealTerms><StartDate>2024-01-01T00:00:00Z"
      "</StartDate></DealTerms>");
  EXPECT_FALSE(outside.terms.start_date);
  EXPECT_FALSE(outside.terms.validity_period);
}

TEST(Readers, DocumentEndingInsideAReleaseFails) {
  std::string doc = ern43("<ReleaseList><Release><ReleaseReference>R1</ReleaseReference>");
  doc.resize(doc.size() - std::string_view("</ern:NewReleaseMessage>").size());
  auto r = read_message(doc, ErnVersion::V4_3, SecurityLimits{});
  ASSERT_FALSE(r);
  EXPECT_EQ(plain_message(r.error()),
            "Unclosed tags at position " + std::to_string(doc.size()) +
                ": [\"NewReleaseMessage\", \"ReleaseList\", \"Release\"]");
}

}  // namespace
}  // namespace cadenza
