// GraphEngine driven step by step, as a release stream drives it.
#include "transform/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/error.h"
#include "test_documents.h"
#include "transform/graph.h"

namespace cadenza {
namespace {

using Step = GraphEngine::Step;

std::vector<Step> steps(GraphEngine& engine) {
  std::vector<Step> out;
  for (;;) {
    const Step step = engine.advance();
    out.push_back(step);
    if (step == Step::End || step == Step::Fault) return out;
  }
}

TEST(GraphEngine, HandsOutRecordsOneAtATimeInDocumentOrder) {
  const std::string doc = testing::generated_message(2);
  GraphEngine engine(doc, ErnVersion::V4_3, SecurityLimits{});
  EXPECT_EQ(engine.advance(), Step::Resource);
  EXPECT_TRUE(engine.header_complete());  // the header comes first in the document
  EXPECT_EQ(engine.header().message_id, "M1");
  EXPECT_EQ(engine.take_resource().resource_reference, "A0");
  EXPECT_EQ(engine.advance(), Step::Resource);
  EXPECT_EQ(engine.advance(), Step::Release);
  EXPECT_EQ(engine.take_release().release_reference, "R0");
  EXPECT_EQ(engine.advance(), Step::Release);
  EXPECT_EQ(engine.take_release().release_reference, "R1");
  EXPECT_EQ(engine.advance(), Step::Deal);
  std::vector<Deal> deals = engine.take_deals();
  ASSERT_EQ(deals.size(), 1u);
  EXPECT_EQ(deals[0].deal_reference, "D0");
  EXPECT_EQ(engine.advance(), Step::Deal);
  EXPECT_EQ(engine.advance(), Step::End);
  EXPECT_EQ(engine.advance(), Step::End);        // stays at the end
  EXPECT_EQ(engine.stats().element_count, 67u);  // 1 + 11 header + 3 lists + 2 × (7 + 10 + 9)
}

// A release is handed out as soon as it is read, so it carries its party references as
// written; only the whole-message read resolves them (the PartyList may come later).
TEST(GraphEngine, ReleasesComeOutBeforeTheirPartiesAreResolved) {
  const std::string doc = testing::ern43(
      "<ReleaseList><Release><ReleaseReference>R1</ReleaseReference><DisplayArtist>"
      "<ArtistPartyReference>P1</ArtistPartyReference></DisplayArtist><ReleaseLabelReference>"
      "P1</ReleaseLabelReference></Release></ReleaseList><PartyList><Party><PartyReference>P1"
      "</PartyReference><PartyName><FullName>Owls</FullName></PartyName></Party></PartyList>");
  GraphEngine engine(doc, ErnVersion::V4_3, SecurityLimits{});
  ASSERT_EQ(engine.advance(), Step::Release);
  const Release release = engine.take_release();
  ASSERT_EQ(release.display_artists.size(), 1u);
  EXPECT_TRUE(release.display_artists[0].names.empty());
  EXPECT_EQ(release.display_artists[0].party_reference, "P1");
  EXPECT_FALSE(release.label_name);
  EXPECT_EQ(engine.advance(), Step::End);
  EXPECT_EQ(engine.take_parties(), (std::vector<Party>{{"P1", "Owls"}}));

  auto whole = read_message(doc, ErnVersion::V4_3, SecurityLimits{});
  ASSERT_TRUE(whole.ok());
  const Release& resolved = whole.value().message.releases.at(0);
  EXPECT_EQ(resolved.display_artists.at(0).names, (Texts{{"Owls"}}));
  EXPECT_EQ(resolved.label_name, "Owls");
}

TEST(GraphEngine, FaultsAfterTheLastReleaseAreStillReported) {
  // A security fault after the releases: every release is handed out, then the fault.
  std::string doc = testing::generated_message(2);
  doc.insert(doc.rfind("</ern:NewReleaseMessage>"), "<!DOCTYPE late>");
  GraphEngine late(doc, ErnVersion::V4_3, SecurityLimits{});
  const auto seen = steps(late);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), Step::Release), 2);
  ASSERT_EQ(seen.back(), Step::Fault);
  EXPECT_EQ(plain_message(late.fault()),
            "Security violation: DTD declarations are disabled for security");
  EXPECT_EQ(late.advance(), Step::Fault);

  // An element fault stops the records at once, but is reported only at the end, where a
  // later security fault would win over it.
  std::string element = testing::generated_message(2);
  element.insert(element.find("<ReleaseList>"), "<1x/>");
  GraphEngine early(element, ErnVersion::V4_3, SecurityLimits{});
  const auto seen_early = steps(early);
  EXPECT_EQ(std::count(seen_early.begin(), seen_early.end(), Step::Release), 0);
  EXPECT_EQ(seen_early, (std::vector<Step>{Step::Resource, Step::Resource, Step::Fault}));
  const auto* malformed = std::get_if<errors::MalformedXml>(&early.fault().value);
  ASSERT_NE(malformed, nullptr);
  EXPECT_EQ(malformed->message, "Invalid element name: '1x'");
}

// A tag's attributes are read once per distinct tag text; a repeat must read the same.
TEST(GraphEngine, RepeatedTagsReadLikeTheirFirstOccurrence) {
  std::string releases;
  for (const char* reference : {"R1", "R2", "R3"}) {
    releases += std::string("<Release><ReleaseReference>") + reference +
                "</ReleaseReference><DisplayArtistName LanguageAndScriptCode=\"ja\">Ja"
                "</DisplayArtistName><DisplayArtistName LanguageAndScriptCode=\"en\">En"
                "</DisplayArtistName><ReleaseLabelReference>L1</ReleaseLabelReference>"
                "<ReleaseLabelReference IsDefault=\"true\">L2</ReleaseLabelReference>"
                "<Extra xmlns:x=\"urn:x\" x:a=\"1\"/></Release>";
  }
  const std::string doc =
      "<ern:NewReleaseMessage xmlns:ern=\"http://ddex.net/xml/ern/43\" "
      "LanguageAndScriptCode=\"en\"><ReleaseList>" + releases + "</ReleaseList></ern:NewReleaseMessage>";
  GraphEngine engine(doc, ErnVersion::V4_3, SecurityLimits{});
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(engine.advance(), Step::Release);
    const Release release = engine.take_release();
    EXPECT_EQ(release.display_artist_name, "En") << i;
    EXPECT_EQ(release.label_reference, "L2") << i;
  }
  ASSERT_EQ(engine.advance(), Step::End);
  EXPECT_EQ(engine.stats().attribute_count, 2u + 3u * 5u);  // root: xmlns:ern and the language
  EXPECT_EQ(engine.stats().namespace_count, 1u + 3u);
}

TEST(GraphEngine, PositionCountsTheBytesReadAByteOrderMarkIncluded) {
  for (const std::string prefix : {"", "\xEF\xBB\xBF"}) {
    const std::string doc = prefix + testing::generated_message(2);
    GraphEngine engine(doc, ErnVersion::V4_3, SecurityLimits{});
    EXPECT_EQ(engine.position(), prefix.size());  // the mark is skipped at construction
    ASSERT_EQ(engine.advance(), Step::Resource);
    const std::string end_tag = "</SoundRecording>";
    EXPECT_EQ(engine.position(), doc.find(end_tag) + end_tag.size()) << prefix.size();
    steps(engine);
    EXPECT_EQ(engine.position(), doc.size()) << prefix.size();
  }
}

}  // namespace
}  // namespace cadenza
