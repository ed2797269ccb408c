// The release, sound-recording and deal readers, driven through the graph builder's reading
// pass on small documents.
#include "transform/readers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.h"
#include "test_documents.h"
#include "transform/graph.h"

namespace cadenza {
namespace {

using testing::ern43;

// Wraps the body with ern43 whichever version is asked for, so the version argument alone selects
// the reading rules. A failed read is recorded with EXPECT and gives an empty message, since a
// gtest ASSERT cannot stand in a function that returns a value. Callers must therefore check sizes
// before they index.
ErnMessage read(const std::string& body, ErnVersion version = ErnVersion::V4_3) {
  auto r = read_message(ern43(body), version, SecurityLimits{});
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : plain_message(r.error()));
  return r.ok() ? r.value().message : ErnMessage{};
}

// Puts the given content inside a single Release with a start and an end tag, so even an empty
// string still gives one release. If the count is not one, the failure names the content, and the
// fallback object keeps the calling test from indexing an empty vector.
Release release(const std::string& inner, ErnVersion version = ErnVersion::V4_3) {
  ErnMessage m = read("<ReleaseList><Release>" + inner + "</Release></ReleaseList>", version);
  EXPECT_EQ(m.releases.size(), 1u) << inner;
  return m.releases.empty() ? Release{} : m.releases[0];
}

// The counterpart of release() for a SoundRecording in a ResourceList, with the same rule: exactly
// one resource is expected, and an empty Resource stands in when none was read.
Resource recording(const std::string& inner, ErnVersion version = ErnVersion::V4_3) {
  ErnMessage m =
      read("<ResourceList><SoundRecording>" + inner + "</SoundRecording></ResourceList>", version);
  EXPECT_EQ(m.resources.size(), 1u) << inner;
  return m.resources.empty() ? Resource{} : m.resources[0];
}

// The Deals of one ReleaseDeal.
std::vector<Deal> deals(const std::string& inner, ErnVersion version = ErnVersion::V4_3) {
  // The vector is taken from the temporary message before that message is destroyed, so the caller
  // owns its own deals. No count is checked here, because tests call this with zero and with two
  // Deal elements.
  return read("<DealList><ReleaseDeal>" + inner + "</ReleaseDeal></DealList>", version).deals;
}

// For content holding exactly one Deal element. The content must bring that element itself, since
// the wrapper supplies just the DealList and ReleaseDeal around it.
Deal deal(const std::string& inner) {
  std::vector<Deal> d = deals(inner);
  EXPECT_EQ(d.size(), 1u) << inner;
  return d.empty() ? Deal{} : d[0];
}

// Keeps the text of each entry in order and drops whatever else the entries hold, so a comparison
// through this helper says nothing about their other fields.
std::vector<std::string> texts(const Texts& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.text);
  return out;
}

// Takes seconds since 1970-01-01 UTC and leaves the second member zero. For example, 2010-01-01 is
// 14610 days after the epoch, and 14610 * 86400 gives utc(1262304000).
DateTime utc(std::int64_t unix_seconds) { return DateTime{unix_seconds, 0}; }

// Lists the references in the order the releases were stored, so a comparison checks count, order
// and which elements became releases at once.
std::vector<std::string> release_refs(const ErnMessage& m) {
  std::vector<std::string> out;
  for (const Release& r : m.releases) out.push_back(r.release_reference);
  return out;
}

std::vector<std::string> resource_refs(const Release& r) {
  std::vector<std::string> out;
  for (const auto& ref : r.resource_references) out.push_back(ref.resource_reference);
  return out;
}

// --- Release -----------------------------------------------------------------------------

TEST(ReleaseReader, DefaultsFollowTheVersion) {
  // The default reference and title are built from the version passed to read_message, not from
  // the document's envelope. The same empty content read as 4.3 gives R_V4_3, as the second half
  // of this test shows.
  Release r = release("", ErnVersion::V3_8_2);
  EXPECT_EQ(r.release_reference, "R_V3_8_2");
  EXPECT_EQ(texts(r.titles), std::vector<std::string>{"Release V3_8_2"});
  // Type, identifiers, artists and resource references get no placeholder, unlike the reference
  // and the title. Code that uses them has to cope with their absence.
  EXPECT_FALSE(r.release_type);
  EXPECT_TRUE(r.release_ids.empty());
  EXPECT_TRUE(r.display_artists.empty());
  EXPECT_TRUE(r.resource_references.empty());

  // Every release without a reference gets the same one.
  ErnMessage m = read(
      "<ReleaseList><Release/><Release></Release><Release><ReleaseReference> "
      "</ReleaseReference></Release></ReleaseList>");
  // An empty-element Release starts no reader.
  EXPECT_EQ(release_refs(m), (std::vector<std::string>{"R_V4_3", "R_V4_3"}));
}

// Seven identifier elements go in and three come out. The ones before and after ReleaseId are
// ignored, the blank GRid is dropped, and the one with a namespace prefix does not match the plain
// element name.
TEST(ReleaseReader, IdentifiersOnlyInsideReleaseId) {
  Release r = release(
      "<GRid>OUTSIDE</GRid><ReleaseId><GRid> A1 </GRid><ICPN>4012345678901</ICPN><GRIN>G-1</GRIN>"
      "<GRid>  </GRid><ern:GRid>PREFIXED</ern:GRid></ReleaseId><ICPN>AFTER</ICPN>");
  // Fatal on a wrong count, because the next lines index up to 2. The order checked is document
  // order, and the first value shows that surrounding spaces are trimmed.
  ASSERT_EQ(r.release_ids.size(), 3u);
  EXPECT_EQ(r.release_ids[0], (Identifier{"A1", IdentifierType::Grid, {}}));
  EXPECT_EQ(r.release_ids[1], (Identifier{"4012345678901", IdentifierType::Icpn, {}}));
  EXPECT_EQ(r.release_ids[2], (Identifier{"G-1", IdentifierType::Grin, {}}));
}

// Three of the five TitleText elements inside and outside ReleaseTitle must vanish: the loose one,
// the blank one and the one in ReferenceTitle. The last is passed over because ReleaseTitle
// supplied a title. The ampersand entity is decoded before the text is stored.
TEST(ReleaseReader, TitlesOnlyInsideReleaseTitle) {
  Release r = release(
      "<TitleText>Loose</TitleText><ReleaseTitle><TitleText>One</TitleText><TitleText> </TitleText>"
      "<TitleText>T&amp;wo</TitleText></ReleaseTitle><ReferenceTitle><TitleText>Ref</TitleText>"
      "</ReferenceTitle>");
  EXPECT_EQ(texts(r.titles), (std::vector<std::string>{"One", "T&wo"}));
}

// The four known names map to their own value with an empty second member. Other text becomes
// Other and carries the text itself, so nothing the sender wrote is lost.
TEST(ReleaseReader, TypeMappingAndReplacement) {
  struct Case {
    std::string inner;
    std::optional<ReleaseType> expected;
  };
  // The match is case-sensitive after trimming, so lower-case album is Other. A later type
  // replaces an earlier one, but a text that trims to nothing, here a lone no-break space, leaves
  // the earlier EP in place. An empty element and a prefixed element set no type at all.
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
  // The row's XML is streamed into the message, as the loop would otherwise not show which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(release(c.inner).release_type, c.expected) << c.inner;
}

// The reference follows the same replacement rule as the type: the last one with text wins, and a
// blank one changes nothing. The other rows fix exactly which characters belong to the text.
TEST(ReleaseReader, ReferenceTextRules) {
  struct Case {
    std::string inner;
    std::string expected;
  };
  // Trimming happens once, on the joined text. Two spaces remain between Rock and Roll because one
  // stands on each side of the comment, while a leading or trailing comment leaves none. Inside
  // CDATA the entity stays as five literal characters, and only the spaces at the ends go. In the
  // rows with a nested x element, three spaces in the source come down to one.
  const Case cases[] = {
      {"<ReleaseReference>R1</ReleaseReference><ReleaseReference>R2</ReleaseReference>", "R2"},
      {"<ReleaseReference>R1</ReleaseReference><ReleaseReference> </ReleaseReference>", "R1"},
      // The element's character data: texts decoded, CDATA verbatim, joined across comments
      // and processing instructions with the whitespace between them, then trimmed.
      {"<ReleaseReference>R&amp;1<!-- c -->x<![CDATA[y]]>z</ReleaseReference>", "R&1xyz"},
      {"<ReleaseReference>Rock <!-- c --> Roll</ReleaseReference>", "Rock  Roll"},
      {"<ReleaseReference>a<?pi x?> <!--c-->\tb</ReleaseReference>", "a \tb"},
      {"<ReleaseReference><![CDATA[Rock & Roll]]></ReleaseReference>", "Rock & Roll"},
      {"<ReleaseReference> <![CDATA[ &amp;< ]]> </ReleaseReference>", "&amp;<"},
      {"<ReleaseReference><!-- c --> R1 <!-- d --></ReleaseReference>", "R1"},
      // A tag between two pieces ends the run: its whitespace is not character data.
      {"<ReleaseReference>R <!-- c --> <x/> 1</ReleaseReference>", "R 1"},
      {"<ReleaseReference>R <x/> <!-- c --> 1</ReleaseReference>", "R 1"},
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
  // The start of ReleaseReference discards the collected "Al", and its end stores R1.
  EXPECT_EQ(r.release_reference, "R1");
  // Only "bum" reaches the end of ReleaseType. It is not a known name, so it becomes Other with
  // that text. A reader that kept a buffer per element would give Album here and break this
  // expectation.
  EXPECT_EQ(r.release_type, (ReleaseType{ReleaseTypeName::Other, "bum"}));
}

// A full name counts only inside a PartyName that is itself inside a DisplayArtist directly under
// the release. Each other arrangement below lacks one of these conditions.
TEST(ReleaseReader, DisplayArtistsNeedPartyNameAndFullName) {
  // One artist per DisplayArtist with a name; its roles as written, MainArtist when none is.
  Release r = release(
      "<DisplayArtist><PartyName><FullName>A</FullName></PartyName></DisplayArtist>"
      "<DisplayArtist><PartyName>No full name</PartyName></DisplayArtist>"
      "<FullName>Loose</FullName><PartyName><FullName>No artist</FullName></PartyName>"
      "<DisplayArtist><FullName>No party name</FullName><PartyName><FullName> B </FullName>"
      "<FullName>C</FullName></PartyName><ArtistRole>Composer</ArtistRole>"
      "<DisplayArtistRole>FeaturedArtist</DisplayArtistRole></DisplayArtist>"
      "<Group><DisplayArtist><PartyName><FullName>Nested</FullName></PartyName></DisplayArtist>"
      "</Group>");
  // The two kept are A and the artist with B and C. The second artist has text in PartyName but no
  // FullName, the loose names have no DisplayArtist around them, and the last artist sits inside a
  // Group.
  ASSERT_EQ(r.display_artists.size(), 2u);
  EXPECT_EQ(r.display_artists[0].roles, Roles{"MainArtist"});
  EXPECT_EQ(texts(r.display_artists[0].names), std::vector<std::string>{"A"});
  // ArtistRole and DisplayArtistRole feed the same list, in document order. The default MainArtist
  // is not added once a role has been written.
  EXPECT_EQ(r.display_artists[1].roles, (Roles{"Composer", "FeaturedArtist"}));
  // Repeated full names in one PartyName are all kept. The FullName that stands beside PartyName,
  // not in it, is missing from the list.
  EXPECT_EQ(texts(r.display_artists[1].names), (std::vector<std::string>{"B", "C"}));
  // An artist named inline has no reference into the party list, and the combined
  // DisplayArtistName is not made up from the single artists' names.
  EXPECT_FALSE(r.display_artists[0].party_reference);
  EXPECT_FALSE(r.display_artist_name);
}

TEST(ReleaseReader, Ern4ArtistsAndLabelAreReferencesIntoThePartyList) {
  // The PartyList after the release: references resolve when the message is assembled.
  ErnMessage m = read(
      "<ReleaseList><Release><DisplayArtistName>Shown</DisplayArtistName>"
      "<DisplayArtist><ArtistPartyReference>P1</ArtistPartyReference>"
      "<DisplayArtistRole>MainArtist</DisplayArtistRole></DisplayArtist>"
      "<DisplayArtist><ArtistPartyReference>NOPE</ArtistPartyReference></DisplayArtist>"
      "<DisplayArtist><ArtistPartyReference>P2</ArtistPartyReference>"
      "<DisplayArtistRole>FeaturedArtist</DisplayArtistRole></DisplayArtist>"
      "<ReleaseLabelReference>P3</ReleaseLabelReference></Release>"
      "<Release><ReleaseLabelReference>NOPE</ReleaseLabelReference></Release></ReleaseList>"
      "<PartyList><Party><PartyReference>P1</PartyReference><PartyName><FullName>One</FullName>"
      "</PartyName></Party><Party><PartyReference>P2</PartyReference>"
      "<PartyName LanguageAndScriptCode=\"ja-Jpan\"><FullName>Ni</FullName></PartyName>"
      "<PartyName><FullName>Two</FullName></PartyName></Party><Party><PartyReference>P3"
      "</PartyReference><PartyName><FullName>Label</FullName></PartyName></Party></PartyList>");
  // Checked before the index below. The parties are part of the message in their own right,
  // besides serving to resolve references.
  ASSERT_EQ(m.parties.size(), 3u);
  EXPECT_EQ(m.parties[1], (Party{"P2", "Two"}));  // the message's language before another
  ASSERT_EQ(m.releases.size(), 2u);
  const Release& r = m.releases[0];
  EXPECT_EQ(r.display_artist_name, "Shown");
  // NOPE stood between P1 and P2, so the second entry here must be P2: dropping an artist closes
  // the gap and keeps the order of the others.
  ASSERT_EQ(r.display_artists.size(), 2u);  // the unresolved one is dropped
  EXPECT_EQ(texts(r.display_artists[0].names), std::vector<std::string>{"One"});
  // Resolving fills in the name but keeps the reference, so the artist can still be traced back to
  // its party.
  EXPECT_EQ(r.display_artists[0].party_reference, "P1");
  EXPECT_EQ(r.display_artists[1].roles, Roles{"FeaturedArtist"});
  EXPECT_EQ(texts(r.display_artists[1].names), std::vector<std::string>{"Two"});
  EXPECT_EQ(r.label_name, "Label");
  // A label differs from an artist when its reference matches no party. The name stays unset, but
  // the reference itself is kept.
  EXPECT_FALSE(m.releases[1].label_name);
  EXPECT_EQ(m.releases[1].label_reference, "NOPE");
}

TEST(ReleaseReader, PartyReferencesResolveAlikeWhereverThePartyListStands) {
  // Records are resolved as they are read against the parties before them, and again at the
  // end when a reference named none of those: the place of the PartyList changes nothing.
  // P1 is nameless first; P5 comes in a second PartyList after the records; 30 parties make
  // the index grow.
  std::string parties = "<PartyList><Party><PartyReference>P1</PartyReference></Party>";
  // Adds P1 a second time, now with a name, and P2 to P30 except P5. P5 is left out so that only
  // the later list can supply it, which forces a reference to stay open until the whole message
  // has been read.
  for (int i = 1; i <= 30; ++i) {
    if (i == 5) continue;
    parties += "<Party><PartyReference>P" + std::to_string(i) +
               "</PartyReference><PartyName><FullName>Name " + std::to_string(i) +
               "</FullName></PartyName></Party>";
  }
  parties += "</PartyList>";
  const std::string late =
      "<PartyList><Party><PartyReference>P5</PartyReference><PartyName><FullName>Late"
      "</FullName></PartyName></Party></PartyList>";
  // Builds an artist that consists of a reference alone. With no inline name to fall back on, the
  // tests below see a name only if the reference was resolved.
  auto artist = [](const std::string& ref) {
    return "<DisplayArtist><ArtistPartyReference>" + ref + "</ArtistPartyReference>"
           "</DisplayArtist>";
  };
  // A1 points at the first and the last party of the list, P1 and P30, which catches entries lost
  // while the index grows. A2 points at the late P5 and at NONE, which no list defines.
  const std::string resources = "<ResourceList><SoundRecording><ResourceReference>A1"
                                "</ResourceReference>" + artist("P1") + artist("P30") +
                                "</SoundRecording><SoundRecording><ResourceReference>A2"
                                "</ResourceReference>" + artist("P5") + artist("NONE") +
                                "</SoundRecording></ResourceList>";
  // The first release takes its label from the late list and the second from the main list, so
  // labels go through both ways of resolving as artists do.
  const std::string releases = "<ReleaseList><Release>" + artist("P2") +
                               "<ReleaseLabelReference>P5</ReleaseLabelReference></Release>"
                               "<Release>" + artist("P3") +
                               "<ReleaseLabelReference>P4</ReleaseLabelReference></Release>"
                               "</ReleaseList>";
  // Even with the main list first, P5 is unknown while the records are read, because its list
  // comes last in both documents. In the second document no party at all is known at that point.
  const ErnMessage before = read(parties + resources + releases + late);
  const ErnMessage after = read(resources + releases + parties + late);
  ASSERT_EQ(before.resources.size(), 2u);
  ASSERT_EQ(before.releases.size(), 2u);
  // Whole records are compared, so a difference in any compared field shows up, not just in the
  // resolved names. The checks that follow make sure the two results are not merely equal but
  // right.
  EXPECT_EQ(before.resources, after.resources);
  EXPECT_EQ(before.releases, after.releases);
  ASSERT_EQ(before.resources[0].display_artists.size(), 2u);
  // The first P1 entry has no name and the second has one, and the name is found. A nameless party
  // must not block a later one with the same reference.
  EXPECT_EQ(texts(before.resources[0].display_artists[0].names),
            std::vector<std::string>{"Name 1"});
  EXPECT_EQ(texts(before.resources[0].display_artists[1].names),
            std::vector<std::string>{"Name 30"});
  ASSERT_EQ(before.resources[1].display_artists.size(), 1u);  // NONE is dropped
  EXPECT_EQ(texts(before.resources[1].display_artists[0].names), std::vector<std::string>{"Late"});
  // The label was read before P5 was known and still ends up with its name, so the final pass
  // covers labels as well as artists.
  EXPECT_EQ(before.releases[0].label_name, "Late");
  EXPECT_EQ(before.releases[1].label_name, "Name 4");
  // The size of this list was not asserted before, so at(0) is used: on an empty list it throws,
  // which gtest reports as a failure, where plain indexing would be undefined.
  EXPECT_EQ(texts(before.releases[1].display_artists.at(0).names),
            std::vector<std::string>{"Name 3"});
}

TEST(ReleaseReader, RepeatedPerLanguageOrTerritoryCountsOnce) {
  // IsDefault wins, then the message's language (en here), then the first.
  const std::string root =
      "<ern:NewReleaseMessage xmlns:ern=\"http://ddex.net/xml/ern/43\" "
      "LanguageAndScriptCode=\"en\"><ReleaseList><Release>";
  // Builds its own envelope instead of using read(), because the choice by language needs a known
  // LanguageAndScriptCode on the root element. The lambda captures root by reference and is used
  // only while root is alive.
  auto read_release = [&](const std::string& inner) {
    auto r = read_message(root + inner + "</Release></ReleaseList></ern:NewReleaseMessage>",
                          ErnVersion::V4_3, SecurityLimits{});
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value().message.releases.at(0) : Release{};
  };
  Release r = read_release(
      "<DisplayArtistName LanguageAndScriptCode=\"ja-Jpan\">Ja</DisplayArtistName>"
      "<DisplayArtistName LanguageAndScriptCode=\"ja-Latn\" IsDefault=\"true\">Default"
      "</DisplayArtistName><DisplayArtistName>Plain</DisplayArtistName>"
      "<DisplayTitle LanguageAndScriptCode=\"ja-Kana\"><TitleText>Kana</TitleText></DisplayTitle>"
      "<DisplayTitle LanguageAndScriptCode=\"en\"><TitleText>English</TitleText>"
      "<SubTitle>Sub</SubTitle></DisplayTitle><DisplayTitle><TitleText>Later</TitleText>"
      "</DisplayTitle><ReleaseLabelReference>L1</ReleaseLabelReference>"
      "<ReleaseLabelReference IsDefault=\"true\">L2</ReleaseLabelReference>"
      "<Genre><GenreText>Pop</GenreText><SubGenre>Synth</SubGenre></Genre>"
      "<Genre><GenreText>Rock</GenreText></Genre><Genre><SubGenre>Lonely</SubGenre></Genre>");
  // Default is neither the first name nor in the message's language, so only the IsDefault
  // attribute can have picked it.
  EXPECT_EQ(r.display_artist_name, "Default");
  // None of the three titles is marked as default, so the one in the message's language wins over
  // the Kana title before it and the untagged one after it.
  EXPECT_EQ(texts(r.titles), std::vector<std::string>{"English"});
  // The subtitle comes from the same DisplayTitle as the chosen title. The list is optional, so it
  // has to be tested before it is dereferenced.
  ASSERT_TRUE(r.subtitles);
  EXPECT_EQ(texts(*r.subtitles), std::vector<std::string>{"Sub"});
  // The marked label replaces the first one, L1. There is no party list here, so just the
  // reference can be checked.
  EXPECT_EQ(r.label_reference, "L2");
  // Genres are not alternatives of one value, so both are kept. A genre needs GenreText: the one
  // holding only a SubGenre is dropped, and a missing SubGenre stays unset.
  EXPECT_EQ(r.genres, (std::vector<Genre>{{"Pop", "Synth"}, {"Rock", std::nullopt}}));
}

// In 3.8.2 the order is ReleaseTitle, ReferenceTitle, then the title in the territory details. In
// 4.x it is ReleaseTitle, DisplayTitle, DisplayTitleText, then ReferenceTitle. The placeholder
// title is used when none of these gives a text.
TEST(ReleaseReader, TitlePrecedenceFollowsTheVersion) {
  const std::string release_title = "<ReleaseTitle><TitleText>RT</TitleText></ReleaseTitle>";
  const std::string reference = "<ReferenceTitle><TitleText>Ref</TitleText></ReferenceTitle>";
  // The formal title is put first on purpose: choosing Display then proves that TitleType decides
  // and not position.
  const std::string details =
      "<ReleaseDetailsByTerritory><Title TitleType=\"FormalTitle\"><TitleText>Formal</TitleText>"
      "</Title><Title TitleType=\"DisplayTitle\"><TitleText>Display</TitleText></Title>"
      "</ReleaseDetailsByTerritory>";
  const std::string display = "<DisplayTitle><TitleText>DT</TitleText></DisplayTitle>";
  const std::string display_text = "<DisplayTitleText>DTT</DisplayTitleText>";
  struct Case {
    std::string inner;
    ErnVersion version;
    std::string title;
  };
  // In the first rows the winning element stands last or late in the document, so a reader that
  // took the first title it met would fail. Each following row removes the previous winner to
  // expose the next source. Without any TitleType the first title in the details is taken, and a
  // blank DisplayTitle falls through to DisplayTitleText.
  const Case cases[] = {
      {display_text + display + details + reference + release_title, ErnVersion::V3_8_2, "RT"},
      {display_text + display + details + reference + release_title, ErnVersion::V4_3, "RT"},
      {display_text + display + details + reference, ErnVersion::V3_8_2, "Ref"},
      {display_text + display + details, ErnVersion::V3_8_2, "Display"},
      {"<ReleaseDetailsByTerritory><Title><TitleText>First</TitleText></Title><Title>"
       "<TitleText>Second</TitleText></Title></ReleaseDetailsByTerritory>",
       ErnVersion::V3_8_2, "First"},
      {display_text + display + details + reference, ErnVersion::V4_2, "DT"},
      {display_text + details + reference, ErnVersion::V4_3, "DTT"},
      {details + reference, ErnVersion::V4_3, "Ref"},
      // Only the first territory's block, and titles of the record itself: not a group's.
      {"<ReleaseDetailsByTerritory><TerritoryCode>DE</TerritoryCode></ReleaseDetailsByTerritory>"
       "<ReleaseDetailsByTerritory><Title><TitleText>Second block</TitleText></Title>"
       "</ReleaseDetailsByTerritory>",
       ErnVersion::V3_8_2, "Release V3_8_2"},
      {"<ResourceGroup><DisplayTitle><TitleText>Group</TitleText></DisplayTitle>"
       "<DisplayTitleText>Group</DisplayTitleText></ResourceGroup><RelatedRelease>"
       "<ReferenceTitle><TitleText>Related</TitleText></ReferenceTitle></RelatedRelease>",
       ErnVersion::V4_3, "Release V4_3"},
      {"<DisplayTitle><TitleText> </TitleText></DisplayTitle>" + display_text,
       ErnVersion::V4_3, "DTT"},
  };
  // Each case expects a one-element list, so a reader that collected titles from several sources
  // would fail even if the right one came first.
  for (const Case& c : cases) {
    EXPECT_EQ(texts(release(c.inner, c.version).titles), std::vector<std::string>{c.title})
        << c.inner;
  }
  // ReleaseTitle keeps every TitleText, as it always did.
  EXPECT_EQ(texts(release("<ReleaseTitle><TitleText>A</TitleText><TitleText>B</TitleText>"
                          "</ReleaseTitle>" + display).titles),
            (std::vector<std::string>{"A", "B"}));
}

// The flat list is the source of references for a plain Release: A0 before it and A3 after it are
// ignored, and so is the blank entry within it.
TEST(ReleaseReader, ResourceReferencesOnlyInsideTheList) {
  Release r = release(
      "<ReleaseResourceReference>A0</ReleaseResourceReference><ReleaseResourceReferenceList>"
      "<ReleaseResourceReference>A1</ReleaseResourceReference><ReleaseResourceReference> "
      "</ReleaseResourceReference><ReleaseResourceReference>A2</ReleaseResourceReference>"
      "</ReleaseResourceReferenceList><ReleaseResourceReference>A3</ReleaseResourceReference>");
  ASSERT_EQ(resource_refs(r), (std::vector<std::string>{"A1", "A2"}));
  // A flat list carries no disc information, so the number stays unset instead of defaulting to a
  // first disc.
  EXPECT_FALSE(r.resource_references[0].disc_number);
}

// A Release may sit at any depth inside ReleaseList, which is why DEEP is found within a Group.
// The ones before and after the list are ignored, as is the one with a namespace prefix.
TEST(ReleaseReader, WhereReleasesAreRead) {
  ErnMessage m = read(
      "<Release><ReleaseReference>OUT</ReleaseReference></Release>"
      "<ReleaseList><Group><Release><ReleaseReference>DEEP</ReleaseReference></Release></Group>"
      "<ern:Release><ReleaseReference>PREFIXED</ReleaseReference></ern:Release>"
      "<Release><ReleaseReference>OUTER</ReleaseReference><Release><ReleaseReference>INNER"
      "</ReleaseReference></Release></Release></ReleaseList>"
      "<Release><ReleaseReference>AFTER</ReleaseReference></Release>");
  // A nested Release is content of the outer one: one record, the later reference wins.
  EXPECT_EQ(release_refs(m), (std::vector<std::string>{"DEEP", "INNER"}));
}

// The album has no flat reference list, so its references must come from the nested groups. The
// TrackRelease beside it names its resource directly.
TEST(ReleaseReader, Ern4TrackReleasesAndResourceGroups) {
  ErnMessage m = read(
      "<ReleaseList><Release><ResourceGroup><ResourceGroup><ResourceGroupContentItem>"
      "<SequenceNumber>1</SequenceNumber><ReleaseResourceReference>A1</ReleaseResourceReference>"
      "</ResourceGroupContentItem><ReleaseId><GRid>GROUP</GRid></ReleaseId></ResourceGroup>"
      "<ResourceGroup><ResourceGroupContentItem><SequenceNumber>1</SequenceNumber>"
      "<ReleaseResourceReference>A2</ReleaseResourceReference></ResourceGroupContentItem>"
      "<ResourceGroupContentItem><ReleaseResourceReference>IMG</ReleaseResourceReference>"
      "</ResourceGroupContentItem></ResourceGroup><LinkedReleaseResourceReference>COVER"
      "</LinkedReleaseResourceReference></ResourceGroup><RelatedRelease><ReleaseId><ICPN>"
      "RELATED</ICPN></ReleaseId></RelatedRelease></Release>"
      "<TrackRelease><ReleaseReference>T1</ReleaseReference><ReleaseResourceReference>A1"
      "</ReleaseResourceReference><Genre><GenreText>Pop</GenreText></Genre></TrackRelease>"
      "</ReleaseList>");
  // A TrackRelease becomes an ordinary entry in the same vector as the album, after it in document
  // order.
  ASSERT_EQ(m.releases.size(), 2u);
  const Release& album = m.releases[0];
  // Group items in message order, across sub-groups; links and other ids are not the release's.
  EXPECT_EQ(resource_refs(album), (std::vector<std::string>{"A1", "A2", "IMG"}));
  // The document holds two identifiers within the album, one in a sub-group and one in a
  // RelatedRelease. Both describe something else, so the album ends up with none.
  EXPECT_TRUE(album.release_ids.empty());

  const Release& track = m.releases[1];
  EXPECT_EQ(track.release_reference, "T1");
  // No ReleaseType is written here. The element's own name is stored under Other, which lets later
  // code tell a track release from an album.
  EXPECT_EQ(track.release_type, (ReleaseType{ReleaseTypeName::Other, "TrackRelease"}));
  // A direct ReleaseResourceReference counts for a TrackRelease, whereas a plain Release ignores
  // one outside its list.
  EXPECT_EQ(resource_refs(track), std::vector<std::string>{"A1"});
  EXPECT_EQ(track.genres, (std::vector<Genre>{{"Pop", std::nullopt}}));
  // Track releases fall back to the same placeholder title as other releases when no title is
  // given.
  EXPECT_EQ(texts(track.titles), std::vector<std::string>{"Release V4_3"});

  // A flat list names every resource; the groups then repeat it and are not read.
  Release listed = release(
      "<ReleaseResourceReferenceList><ReleaseResourceReference>A2</ReleaseResourceReference>"
      "</ReleaseResourceReferenceList><ReleaseDetailsByTerritory><ResourceGroup>"
      "<ResourceGroupContentItem><ReleaseResourceReference>A1</ReleaseResourceReference>"
      "</ResourceGroupContentItem></ResourceGroup></ReleaseDetailsByTerritory>",
      ErnVersion::V3_8_2);
  EXPECT_EQ(resource_refs(listed), std::vector<std::string>{"A2"});
}

// Covers the 3.8.2 layout, where most descriptive values sit in a block per territory. Values from
// the second block must not replace or extend those from the first.
TEST(ReleaseReader, Ern38DetailsLabelGenreAndDates) {
  Release r = release(
      "<ReleaseId><ISRC>QZ1</ISRC></ReleaseId><ReleaseDetailsByTerritory><TerritoryCode>"
      "Worldwide</TerritoryCode><DisplayArtistName>Sender's spelling</DisplayArtistName>"
      "<LabelName>Label</LabelName><LabelName>Second</LabelName><Genre><GenreText>Metal"
      "</GenreText><SubGenre>Prog</SubGenre></Genre><ReleaseDate>2010-01-01</ReleaseDate>"
      "<OriginalReleaseDate>junk</OriginalReleaseDate></ReleaseDetailsByTerritory>"
      "<ReleaseDetailsByTerritory><LabelName>Other territory</LabelName><ReleaseDate>"
      "2011-01-01</ReleaseDate></ReleaseDetailsByTerritory>"
      "<GlobalOriginalReleaseDate>2009-10-01</GlobalOriginalReleaseDate>"
      "<GlobalReleaseDate>2012-01-01T12:00:00</GlobalReleaseDate>",
      ErnVersion::V3_8_2);
  // The identifier type comes from the element name within ReleaseId, so an ISRC is accepted there
  // just as a GRid or ICPN is.
  EXPECT_EQ(r.release_ids, (Identifiers{{"QZ1", IdentifierType::Isrc, {}}}));
  EXPECT_EQ(r.display_artist_name, "Sender's spelling");
  // The first of two labels in the first block wins. This is the opposite of ReleaseReference,
  // where the last one wins.
  EXPECT_EQ(r.label_name, "Label");
  EXPECT_EQ(r.genres, (std::vector<Genre>{{"Metal", "Prog"}}));
  // The global release date of 2012 appears later in the document and still does not replace the
  // date from the first territory block.
  EXPECT_EQ(r.release_date, utc(1262304000));           // the territory's date, midnight UTC
  // The unreadable territory date counts as absent, so GlobalOriginalReleaseDate is used.
  // 2009-10-01 is day 14518 after the epoch, and 14518 * 86400 is 1254355200.
  EXPECT_EQ(r.original_release_date, utc(1254355200));  // the global one, as the other is junk
}

// --- Sound recording ---------------------------------------------------------------------

TEST(SoundRecordingReader, DefaultsAndFields) {
  // A recording gets placeholders of its own, with a different prefix and title from a release's,
  // so the two kinds of default reference cannot collide. The duration stays unset and is not
  // zero.
  Resource d = recording("", ErnVersion::V3_8_2);
  EXPECT_EQ(d.resource_reference, "RES_V3_8_2");
  EXPECT_EQ(texts(d.titles), std::vector<std::string>{"Sound Recording V3_8_2"});
  EXPECT_EQ(d.resource_type, ResourceType::SoundRecording);
  EXPECT_FALSE(d.duration);

  Resource r = recording(
      "<ISRC>OUTSIDE</ISRC><SoundRecordingId><ISRC> DEA1 </ISRC><ISRC>DEA2</ISRC>"
      "</SoundRecordingId><ReferenceTitle><TitleText>Ref</TitleText></ReferenceTitle>"
      "<Title><TitleText>T1</TitleText></Title><TitleText>Loose</TitleText>"
      "<ResourceReference>A1</ResourceReference><ResourceReference>A2</ResourceReference>");
  // The last reference wins, as it does for a release.
  EXPECT_EQ(r.resource_reference, "A2");
  // Both ISRC elements in SoundRecordingId are kept, while the one outside it is ignored.
  ASSERT_EQ(r.resource_ids.size(), 2u);
  EXPECT_EQ(r.resource_ids[0], (Identifier{"DEA1", IdentifierType::Isrc, {}}));
  EXPECT_EQ(r.resource_ids[1], (Identifier{"DEA2", IdentifierType::Isrc, {}}));
  // The record's own Title is preferred to the ReferenceTitle that precedes it, and a TitleText
  // outside a title element is not read.
  EXPECT_EQ(texts(r.titles), std::vector<std::string>{"T1"});
}

// Artist content contains names and roles that could end up in the title or reference, so those
// two are placed first and checked afterwards for being unchanged.
TEST(SoundRecordingReader, ArtistsAreRecordedWithoutLeakingIntoOtherFields) {
  Resource r = recording(
      "<DisplayTitleText>T</DisplayTitleText><ResourceReference>A1</ResourceReference>"
      "<DisplayArtist><PartyName><FullName>Bob</FullName></PartyName><ArtistRole>Composer"
      "</ArtistRole></DisplayArtist><DisplayArtistName>Bob and friends</DisplayArtistName>"
      "<RelatedResource><DisplayArtist><PartyName><FullName>Sampled</FullName></PartyName>"
      "</DisplayArtist></RelatedResource>");
  EXPECT_EQ(r.resource_reference, "A1");
  EXPECT_EQ(texts(r.titles), std::vector<std::string>{"T"});
  ASSERT_EQ(r.display_artists.size(), 1u);
  // The full value is compared: the written role alone, the inline name, and no party reference.
  // The sampled artist inside RelatedResource belongs to another recording and is left out.
  EXPECT_EQ(r.display_artists[0], (DisplayArtist{{"Composer"}, {{"Bob"}}, std::nullopt}));
  EXPECT_EQ(r.display_artist_name, "Bob and friends");
}

TEST(SoundRecordingReader, ArtistsAndContributorsWithoutNameOrReferenceAreNotKept) {
  // Alone, such a contributor leaves the recording without facts.
  Resource alone = recording(
      "<DisplayArtist><ArtistRole>Composer</ArtistRole></DisplayArtist>"
      "<Contributor><Role>Producer</Role></Contributor>");
  EXPECT_TRUE(alone.display_artists.empty());
  // The facts object is absent when there is nothing to put in it, so code that reads facts has to
  // test the pointer first.
  EXPECT_EQ(alone.facts.get(), nullptr);
  // Between kept ones, in document order; a PartyId alone names a contributor.
  const ErnMessage m = read(
      "<PartyList><Party><PartyReference>P1</PartyReference><PartyName><FullName>Ana"
      "</FullName></PartyName></Party><Party><PartyReference>P2</PartyReference><PartyName>"
      "<FullName>Cy</FullName></PartyName></Party></PartyList><ResourceList><SoundRecording>"
      "<DisplayArtist><ArtistPartyReference>P1</ArtistPartyReference></DisplayArtist>"
      "<DisplayArtist><ArtistRole>Composer</ArtistRole></DisplayArtist>"
      "<DisplayArtist><PartyName><FullName>Bob</FullName></PartyName></DisplayArtist>"
      "<Contributor><ContributorPartyReference>P2</ContributorPartyReference></Contributor>"
      "<Contributor><Role>Producer</Role></Contributor>"
      "<Contributor><PartyId>ID3</PartyId><Role>Mixer</Role></Contributor>"
      "</SoundRecording></ResourceList>");
  ASSERT_EQ(m.resources.size(), 1u);
  const Resource& r = m.resources[0];
  // The nameless Composer stood between these two. Ana comes from the party list and Bob from an
  // inline name, and both keep their relative order.
  ASSERT_EQ(r.display_artists.size(), 2u);
  EXPECT_EQ(texts(r.display_artists[0].names), std::vector<std::string>{"Ana"});
  EXPECT_EQ(texts(r.display_artists[1].names), std::vector<std::string>{"Bob"});
  ASSERT_NE(r.facts.get(), nullptr);
  // A reference into the message, valid here because m lives until the end of the test. The
  // assertion above it must stay in front, since it stops the test when the pointer is null.
  const Contributors& c = r.facts.get()->contributors;
  // The Producer in the middle has a role but neither a name nor a reference nor an id, so it is
  // dropped and the Mixer becomes the second entry.
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(texts(c[0].names), std::vector<std::string>{"Cy"});
  // With no name to show, the PartyId text itself is stored as the contributor's name.
  EXPECT_EQ(texts(c[1].names), std::vector<std::string>{"ID3"});
  EXPECT_EQ(c[1].roles, Roles{"Mixer"});
}

// The same facts sit in different elements depending on version and resource kind. Each row holds
// one layout and states what must be found, including a placeholder title where none is given.
TEST(ResourceReader, IsrcAndTitleWhereEachVersionPutsThem) {
  struct Case {
    std::string resource;
    ErnVersion version;
    std::string isrc;  // "" for none
    std::string title;
  };
  // The 4.3 recording puts a RelatedResource with its own ISRC ahead of the edition, so taking the
  // first ISRC found would return OTHER. The Image row has an identifier that is not an ISRC and
  // expects no value. In the Text row the empty element starts no record, which leaves one
  // resource.
  const Case cases[] = {
      // 3.8.2: SoundRecordingId / VideoId; ReferenceTitle before the details' DisplayTitle.
      {"<SoundRecording><SoundRecordingId><ISRC>I1</ISRC></SoundRecordingId><ReferenceTitle>"
       "<TitleText>Ref</TitleText></ReferenceTitle><SoundRecordingDetailsByTerritory><Title "
       "TitleType=\"DisplayTitle\"><TitleText>Display</TitleText></Title>"
       "</SoundRecordingDetailsByTerritory></SoundRecording>",
       ErnVersion::V3_8_2, "I1", "Ref"},
      {"<SoundRecording><SoundRecordingDetailsByTerritory><Title TitleType=\"FormalTitle\">"
       "<TitleText>Formal</TitleText></Title><Title TitleType=\"DisplayTitle\"><TitleText>"
       "Display</TitleText></Title></SoundRecordingDetailsByTerritory></SoundRecording>",
       ErnVersion::V3_8_2, "", "Display"},
      {"<Video><VideoId><ISRC>V1</ISRC></VideoId></Video>", ErnVersion::V3_8_2, "V1",
       "Video V3_8_2"},
      // 4.2: ResourceId; 4.3: the edition's ResourceId. Related resources and cues are others.
      {"<SoundRecording><ResourceId><ISRC>I2</ISRC></ResourceId><DisplayTitleText>DTT"
       "</DisplayTitleText><DisplayTitle IsDefault=\"true\"><TitleText>Default</TitleText>"
       "</DisplayTitle></SoundRecording>",
       ErnVersion::V4_2, "I2", "Default"},
      {"<SoundRecording><RelatedResource><ResourceId><ISRC>OTHER</ISRC></ResourceId>"
       "</RelatedResource><SoundRecordingEdition><ResourceId><ISRC>I3</ISRC></ResourceId>"
       "</SoundRecordingEdition><DisplayTitleText>DTT</DisplayTitleText></SoundRecording>",
       ErnVersion::V4_3, "I3", "DTT"},
      {"<Video><VideoEdition><ResourceId><ISRC>V2</ISRC></ResourceId></VideoEdition></Video>",
       ErnVersion::V4_3, "V2", "Video V4_3"},
      {"<Image><ResourceId><ProprietaryId>P</ProprietaryId></ResourceId></Image>",
       ErnVersion::V4_3, "", "Image V4_3"},
      {"<Text/><Text></Text>", ErnVersion::V4_3, "", "Text V4_3"},
      {"<SheetMusic></SheetMusic>", ErnVersion::V4_3, "", "Sheet Music V4_3"},
      {"<MIDI><ReferenceTitle><TitleText>Ringtone</TitleText></ReferenceTitle></MIDI>",
       ErnVersion::V3_8_2, "", "Ringtone"},
  };
  for (const Case& c : cases) {
    ErnMessage m = read("<ResourceList>" + c.resource + "</ResourceList>", c.version);
    ASSERT_EQ(m.resources.size(), 1u) << c.resource;
    const Resource& r = m.resources[0];
    // Only the first identifier is looked at. An empty list is turned into the empty string that
    // the table uses for no ISRC.
    EXPECT_EQ(r.resource_ids.empty() ? "" : r.resource_ids[0].value, c.isrc) << c.resource;
    EXPECT_EQ(texts(r.titles), std::vector<std::string>{c.title}) << c.resource;
  }
  // Nine elements give seven resources. The SoundRecording is an empty element and starts no
  // reader, and Other is not a resource element that is read.
  ErnMessage kinds = read(
      "<ResourceList><SoundRecording/><Video></Video><Image></Image><Text></Text><SheetMusic>"
      "</SheetMusic><MIDI></MIDI><Software></Software><UserDefinedResource></UserDefinedResource>"
      "<Other></Other></ResourceList>");
  std::vector<ResourceType> types;
  for (const Resource& r : kinds.resources) types.push_back(r.resource_type);
  // The order is that of the document, so the resource kinds are kept in one common list and not
  // grouped by type.
  EXPECT_EQ(types, (std::vector<ResourceType>{ResourceType::Video, ResourceType::Image,
                                              ResourceType::Text, ResourceType::SheetMusic,
                                              ResourceType::MIDI, ResourceType::Software,
                                              ResourceType::UserDefinedResource}));
}

// The second member holds nanoseconds: 0.583 of a second becomes 583000000. An unset result means
// the text could not be read, which is different from a duration of zero.
TEST(SoundRecordingReader, Durations) {
  struct Case {
    std::string text;
    std::optional<Duration> expected;
  };
  // PT3M25S is 3 * 60 + 25 = 205, and PT1H2M3.9S is 3600 + 120 + 3 = 3723 plus 900000000. A bare
  // number counts as seconds. In PT3M25 the trailing 25 has no unit and is not counted, leaving
  // 180, and PT alone reads as zero. White space around the value, including a no-break space, is
  // trimmed.
  const Case cases[] = {
      {"PT3M25S", Duration{205, 0}},
      {"PT1H2M3.9S", Duration{3723, 900'000'000}},
      {"PT4M23.583S", Duration{263, 583'000'000}},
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
  // Only the recording's own Duration: previews (3.8.2, 4.2, before or after it), clips and
  // samples (4.3) nest theirs.
  const char* nested[] = {
      "<Duration>PT4M23S</Duration><TechnicalDetails><PreviewDetails><Duration>PT1M"
      "</Duration></PreviewDetails></TechnicalDetails>",
      "<SoundRecordingDetailsByTerritory><TechnicalSoundRecordingDetails><PreviewDetails>"
      "<Duration>PT30S</Duration></PreviewDetails></TechnicalSoundRecordingDetails>"
      "</SoundRecordingDetailsByTerritory><Duration>PT4M23S</Duration>",
      "<SoundRecordingEdition><TechnicalDetails><ClipDetails><Timing><Duration>PT1M</Duration>"
      "</Timing></ClipDetails></TechnicalDetails></SoundRecordingEdition><Duration>PT4M23S"
      "</Duration><RelatedResource><Timing><Duration>PT9S</Duration></Timing></RelatedResource>",
  };
  // Each variant must give the recording's own length, 4 * 60 + 23 = 263, whether the nested
  // duration stands before or after it.
  for (const char* inner : nested) EXPECT_EQ(recording(inner).duration, (Duration{263, 0})) << inner;
  // A nested duration is not used as a substitute either: with no Duration of its own, the
  // recording has none.
  EXPECT_FALSE(recording("<TechnicalDetails><Duration>PT1M</Duration></TechnicalDetails>").duration);
}

// The new values read character data as every text does: CDATA is text, pieces around comments
// and processing instructions are joined before trimming.
TEST(Readers, NewValuesReadCdataAndTextAroundComments) {
  Release r = release(
      "<Genre><GenreText><![CDATA[Rock & Roll]]></GenreText></Genre>"
      "<PLine><Year>20<!-- y -->24</Year><PLineText>(P) <![CDATA[A & B]]> Records</PLineText></PLine>"
      "<ParentalWarningType>Not<?pi x?>Explicit</ParentalWarningType>");
  ASSERT_EQ(r.genres.size(), 1u);
  EXPECT_EQ(r.genres[0].text, "Rock & Roll");
  ASSERT_NE(r.facts.get(), nullptr);
  // The year is joined from the pieces on either side of the comment before it is stored, and the
  // text of the line combines plain text, CDATA and plain text again.
  EXPECT_EQ(r.facts.get()->p_line, (RightsLine{"2024", "(P) A & B Records"}));
  // A processing instruction splits the text as a comment does and adds no character in its place,
  // so the two halves join without a space.
  EXPECT_EQ(r.facts.get()->parental_warning, "NotExplicit");
  const ErnMessage m = read(
      "<PartyList><Party><PartyReference>P1</PartyReference><PartyName><FullName>Ana"
      "</FullName></PartyName></Party></PartyList><ResourceList><SoundRecording><Contributor>"
      "<ContributorPartyReference>P1</ContributorPartyReference><Role>Rock <!-- c --> Producer"
      "</Role></Contributor><TechnicalDetails><File><URI><![CDATA[a&b.flac]]></URI></File>"
      "</TechnicalDetails></SoundRecording></ResourceList>");
  ASSERT_EQ(m.resources.size(), 1u);
  ASSERT_NE(m.resources[0].facts.get(), nullptr);
  // Bound only after the pointer was asserted to be non-null. It refers into m, which has to
  // outlive it.
  const ResourceFacts& sr = *m.resources[0].facts.get();
  ASSERT_EQ(sr.contributors.size(), 1u);
  // The two spaces are intended: one stood before the comment and one after it, and inner white
  // space is not collapsed.
  EXPECT_EQ(sr.contributors[0].roles, Roles{"Rock  Producer"});
  ASSERT_EQ(sr.files.size(), 1u);
  // The ampersand is legal as written inside CDATA and must reach the file name unchanged.
  EXPECT_EQ(sr.files[0].uri, "a&b.flac");
  Deal d = deal("<Deal><DealTerms><TerritoryCode><![CDATA[DE]]></TerritoryCode><UseType>On<!-- c -->"
                "DemandStream</UseType></DealTerms></Deal>");
  EXPECT_EQ(d.terms.territory_codes, std::vector<std::string>{"DE"});
  // The comment splits the use type in the middle of a word, so a reader that stored each piece
  // would give two entries.
  EXPECT_EQ(d.terms.use_types_as_written, std::vector<std::string>{"OnDemandStream"});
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
  // The second DealReference replaces the first, the same last-wins rule as for release and
  // resource references.
  EXPECT_EQ(d.deal_reference, "D1");
  // R2 follows the Deal element, yet the deal carries it. References belong to the surrounding
  // ReleaseDeal, so a deal is not complete when its own end tag has been read.
  EXPECT_EQ(d.release_references, (std::vector<std::string>{"R1", "R2"}));
  // XX is placed outside DealTerms and is not read, and the blank code is skipped without leaving
  // an empty entry.
  EXPECT_EQ(d.terms.territory_codes, (std::vector<std::string>{"DE", "AT"}));
  using C = CommercialModelTypeName;
  // Three models are known by name. FreeOfChargeModel is not, so it becomes Other and keeps its
  // text.
  EXPECT_EQ(d.terms.commercial_model_types,
            (std::vector<CommercialModelType>{{C::PayAsYouGoModel, ""},
                                              {C::SubscriptionModel, ""},
                                              {C::AdSupportedModel, ""},
                                              {C::Other, "FreeOfChargeModel"}}));
  using U = UseTypeName;
  // Matching is case-sensitive, so lower-case stream is Other while Stream is known. The UseType
  // after the end of DealTerms is left out.
  EXPECT_EQ(d.terms.use_types, (std::vector<UseType>{{U::Stream, ""},
                                                     {U::Download, ""},
                                                     {U::OnDemandStream, ""},
                                                     {U::NonInteractiveStream, ""},
                                                     {U::Other, "stream"}}));
  // Runs parallel to the typed list and has the sender's spelling for each entry, whether or not
  // the type was recognised.
  EXPECT_EQ(d.terms.use_types_as_written,
            (std::vector<std::string>{"Stream", "Download", "OnDemandStream",
                                      "NonInteractiveStream", "stream"}));
  EXPECT_FALSE(d.terms.validity_period);
  EXPECT_FALSE(d.terms.start_date);

  // A ReleaseDeal without a Deal element has no deal.
  EXPECT_TRUE(deals("<DealReleaseReference>R1</DealReleaseReference>").empty());
  // A Deal element without content still counts as a deal, with everything unset. What makes a
  // deal is the element, not the values in it.
  Deal empty = deal("<Deal></Deal>");
  EXPECT_FALSE(empty.deal_reference);
  EXPECT_TRUE(empty.release_references.empty());
}

TEST(DealReader, OneDealPerDealElementWithItsOwnTerms) {
  // Two Deals of one ReleaseDeal keep their own territories, models, periods and exclusions;
  // a Deal inside a RelatedReleaseOfferSet belongs to its deal's terms and is no deal.
  const std::vector<Deal> d = deals(
      "<DealReleaseReference>R0</DealReleaseReference><DealReleaseReference>R1"
      "</DealReleaseReference>"
      "<Deal><DealTerms><CommercialModelType>PayAsYouGoModel</CommercialModelType><Usage>"
      "<UseType>PermanentDownload</UseType></Usage><TerritoryCode>DE</TerritoryCode>"
      "<ValidityPeriod><StartDate>2021-11-02</StartDate></ValidityPeriod>"
      "<RelatedReleaseOfferSet><Deal><DealTerms><TerritoryCode>FR</TerritoryCode></DealTerms>"
      "</Deal></RelatedReleaseOfferSet></DealTerms></Deal>"
      "<Deal><DealTerms><CommercialModelType UserDefinedValue=\"FollowGated\" Namespace=\"X\">"
      "UserDefined</CommercialModelType><Usage><UseType UserDefinedValue=\"NFTGated\">"
      "UserDefined</UseType><UseType>Stream</UseType></Usage><ExcludedTerritoryCode>DE"
      "</ExcludedTerritoryCode><ExcludedTerritoryCode>AT</ExcludedTerritoryCode><TakeDown>true"
      "</TakeDown><ValidityPeriod><StartDate>2023-10-01</StartDate><EndDate>2023-12-31"
      "</EndDate></ValidityPeriod><ValidityPeriod><StartDate>2024-02-01</StartDate>"
      "</ValidityPeriod></DealTerms></Deal><EffectiveDate>2021-01-01</EffectiveDate>",
      ErnVersion::V3_8_2);
  ASSERT_EQ(d.size(), 2u);
  for (const Deal& one : d) {
    // Both deals get the full set of references from their shared ReleaseDeal, not a part each.
    EXPECT_EQ(one.release_references, (std::vector<std::string>{"R0", "R1"}));
    // EffectiveDate comes after both Deal elements and still applies to each, so it too has to be
    // handed out when the ReleaseDeal ends. 2021-01-01 is day 18628, and 18628 * 86400 is
    // 1609459200.
    EXPECT_EQ(one.effective_date, utc(1609459200));
  }
  // FR comes from the Deal nested in the offer set. It neither becomes a third deal nor adds a
  // territory to this one.
  EXPECT_EQ(d[0].terms.territory_codes, std::vector<std::string>{"DE"});
  EXPECT_TRUE(d[0].terms.excluded_territory_codes.empty());
  EXPECT_EQ(d[0].terms.use_types_as_written, std::vector<std::string>{"PermanentDownload"});
  // The nested deal did not disturb the period read before it: 1635811200 is 2021-11-02 at
  // midnight UTC.
  EXPECT_EQ(d[0].terms.start_date, utc(1635811200));
  EXPECT_FALSE(d[0].terms.take_down);

  const DealTerms& t = d[1].terms;
  EXPECT_TRUE(t.territory_codes.empty());
  EXPECT_EQ(t.excluded_territory_codes, (std::vector<std::string>{"DE", "AT"}));
  // The typed list records the element's text, UserDefined, as Other. The sender's actual term is
  // in the attribute and is found only in the list checked next.
  EXPECT_EQ(t.commercial_model_types,
            (std::vector<CommercialModelType>{{CommercialModelTypeName::Other, "UserDefined"}}));
  EXPECT_EQ(t.commercial_models_as_written, std::vector<std::string>{"FollowGated"});
  // The attribute replaces the text just for the user-defined entry. Stream has no such attribute
  // and is kept as written.
  EXPECT_EQ(t.use_types_as_written, (std::vector<std::string>{"NFTGated", "Stream"}));
  EXPECT_TRUE(t.take_down);
  // Each period keeps its own pair: 2023-10-01 to 2023-12-31, then 2024-02-01 with no end. An open
  // end is unset and is not filled from the period before it.
  EXPECT_EQ(t.validity_periods,
            (std::vector<ValidityPeriod>{{utc(1696118400), utc(1703980800)},
                                         {utc(1706745600), std::nullopt}}));
  // The single start and end dates are the last ones found, as before.
  EXPECT_EQ(t.start_date, utc(1706745600));
  // Start and end are tracked separately here. The start is from the second period, and the end is
  // from the first because the second has none. Use validity_periods where the dates must belong
  // together.
  EXPECT_EQ(t.validity_period, (ValidityPeriod{utc(1706745600), utc(1703980800)}));
}

TEST(DealReader, PricesChannelsAndTheDatesADspActsOn) {
  const Deal d = deal(
      "<Deal><DealTerms><TerritoryCode>US</TerritoryCode>"
      "<DistributionChannel><PartyName><FullName>Spotify</FullName></PartyName></DistributionChannel>"
      "<ExcludedDistributionChannel><PartyId>PADPIDA-X</PartyId></ExcludedDistributionChannel>"
      "<PriceInformation PriceType=\"UserDefined\" UserDefinedValue=\"Promo\"><PriceCode "
      "Namespace=\"N\">TIER1</PriceCode><WholesalePricePerUnit CurrencyCode=\"EUR\">0.69"
      "</WholesalePricePerUnit><SuggestedRetailPrice CurrencyCode=\"USD\">0.99"
      "</SuggestedRetailPrice></PriceInformation>"
      "<PriceInformation><PriceType Namespace=\"N\">Budget</PriceType></PriceInformation>"
      "<IsPromotional>false</IsPromotional><IsPreOrderDeal>true</IsPreOrderDeal>"
      "<ValidityPeriod><StartDateTime>2024-01-01T00:00:00</StartDateTime></ValidityPeriod>"
      "<PreOrderReleaseDate>2023-12-01</PreOrderReleaseDate>"
      "<PreOrderPreviewDateTime>2023-12-02T10:00:00Z</PreOrderPreviewDateTime>"
      "<ReleaseDisplayStartDate>2023-12-03</ReleaseDisplayStartDate>"
      "<TrackListingPreviewStartDateTime>2023-12-04T00:00:00Z</TrackListingPreviewStartDateTime>"
      "<CoverArtPreviewStartDate>2023-12-05</CoverArtPreviewStartDate>"
      "<ClipPreviewStartDate>2023-12-06</ClipPreviewStartDate></DealTerms></Deal>");
  const DealTerms& t = d.terms;
  // A channel is named by the full name of its party when one is given.
  EXPECT_EQ(t.distribution_channels, std::vector<std::string>{"Spotify"});
  // Without a name the PartyId is used, and the exclusion goes to its own list so that it cannot
  // be taken for a permitted channel.
  EXPECT_EQ(t.excluded_distribution_channels, std::vector<std::string>{"PADPIDA-X"});
  ASSERT_EQ(t.prices.size(), 2u);
  // The price type is an attribute here, and its user-defined value replaces the word UserDefined.
  // Amounts stay text, so 0.69 is not rounded through a floating-point number, and each amount
  // keeps its own currency.
  EXPECT_EQ(t.prices[0], (Price{"Promo", "TIER1", "0.69", "EUR", "0.99", "USD"}));
  // The second price gives its type as a child element instead of an attribute. Its other values
  // are unset and must not be carried over from the first price.
  EXPECT_EQ(t.prices[1], (Price{"Budget", {}, {}, {}, {}, {}}));
  EXPECT_EQ(t.is_promotional, false);
  EXPECT_EQ(t.is_pre_order_deal, true);
  EXPECT_EQ(t.start_date, utc(1704067200));
  EXPECT_EQ(t.pre_order_release_date, utc(1701388800));
  // One day after 2023-12-01 is 86400 seconds and ten hours are 36000, which gives 2023-12-02
  // 10:00 UTC.
  EXPECT_EQ(t.pre_order_preview_date, utc(1701388800 + 86400 + 36000));
  // This and the following three dates are one day apart, from 3 to 6 December, so a value stored
  // in the wrong field is noticed.
  EXPECT_EQ(t.release_display_start, utc(1701388800 + 2 * 86400));
  EXPECT_EQ(t.track_listing_preview_start, utc(1701388800 + 3 * 86400));
  EXPECT_EQ(t.cover_art_preview_start, utc(1701388800 + 4 * 86400));
  EXPECT_EQ(t.clip_preview_start, utc(1701388800 + 5 * 86400));
}

TEST(DealReader, ValidityPeriodDates) {
  struct Case {
    std::string period;
    std::optional<DateTime> start;
    std::optional<DateTime> end;
  };
  // An offset is converted to UTC: 10:30 at +02:00 is 08:30, so the value is midnight of 15
  // January, 1705276800, plus 30600. The date elements also accept a date with a time. A year
  // alone is not readable as a date.
  const Case cases[] = {
      // Dates read as midnight UTC, date-times without an offset as UTC.
      {"<StartDate>2024-01-01</StartDate>", utc(1704067200), std::nullopt},
      {"<StartDateTime>2024-01-01T00:00:00</StartDateTime><EndDate>2025-02-01</EndDate>",
       utc(1704067200), utc(1738368000)},
      {"<StartDate>2023</StartDate>", std::nullopt, std::nullopt},
      {"<StartDate>2024-01-01T00:00:00Z</StartDate>", utc(1704067200), std::nullopt},
      {"<StartDate> 2024-01-15T10:30:00+02:00 </StartDate><EndDate>2025-02-01T00:00:00Z</EndDate>",
       utc(1705307400), utc(1738368000)},
      {"<EndDate>2025-02-01T00:00:00Z</EndDate>", std::nullopt, utc(1738368000)},
      // A later readable date replaces an earlier one; an unreadable one leaves it.
      {"<StartDate>2024-01-01T00:00:00Z</StartDate><StartDate>soon</StartDate>", utc(1704067200),
       std::nullopt},
  };
  for (const Case& c : cases) {
    Deal d = deal("<Deal><DealTerms><ValidityPeriod>" + c.period +
                  "</ValidityPeriod></DealTerms></Deal>");
    // The period exists as soon as its element does, even in the row where the year alone gives
    // neither a start nor an end. Asserted first, because the next lines dereference it.
    ASSERT_TRUE(d.terms.validity_period) << c.period;
    EXPECT_EQ(d.terms.validity_period->start, c.start) << c.period;
    EXPECT_EQ(d.terms.validity_period->end, c.end) << c.period;
    // The single start date must agree with the period's start, including when both are unset.
    EXPECT_EQ(d.terms.start_date, c.start) << c.period;
    EXPECT_EQ(d.terms.validity_periods, (std::vector<ValidityPeriod>{{c.start, c.end}}));
  }
  // Dates outside a ValidityPeriod, or a ValidityPeriod outside DealTerms, are not read.
  Deal outside = deal(
      "<Deal><StartDate>2024-01-01T00:00:00Z</StartDate><ValidityPeriod><StartDate>"
      "2024-01-01T00:00:00Z</StartDate></ValidityPeriod><DealTerms><StartDate>"
      "2024-01-01T00:00:00Z</StartDate></DealTerms></Deal>");
  // The document has three readable dates in wrong places, so a missing scope check in the reader
  // would set one of these two fields.
  EXPECT_FALSE(outside.terms.start_date);
  EXPECT_FALSE(outside.terms.validity_period);
}

TEST(Readers, DocumentEndingInsideAReleaseFails) {
  std::string doc = ern43("<ReleaseList><Release><ReleaseReference>R1</ReleaseReference>");
  // Cuts the closing root tag off the end that ern43 produced. The text then stops right after the
  // reference's end tag, with three elements still open.
  doc.resize(doc.size() - std::string_view("</ern:NewReleaseMessage>").size());
  auto r = read_message(doc, ErnVersion::V4_3, SecurityLimits{});
  ASSERT_FALSE(r);
  // The position is the length of the shortened text, where the input ran out. Open elements are
  // listed from the outermost inward, and the root appears without its namespace prefix.
  EXPECT_EQ(plain_message(r.error()),
            "Unclosed tags at position " + std::to_string(doc.size()) +
                ": [\"NewReleaseMessage\", \"ReleaseList\", \"Release\"]");
}

}  // namespace
}  // namespace cadenza
