// Real ERN messages: DDEX's own 3.8.2, 4.2 and 4.3 samples and real deliveries, read from the
// shared corpus beside the project (CADENZA_CORPUS_DIR). Every test skips when it is absent.
// The expected values below were read off the files by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/error.h"
#include "parser/stream.h"
#include "test_documents.h"

namespace cadenza {
namespace {

namespace fs = std::filesystem;

#define SKIP_WITHOUT_CORPUS()                                                             \
  if (!fs::is_directory(fs::path(CADENZA_CORPUS_DIR) / "ern"))                            \
  GTEST_SKIP() << "no ERN corpus at " << CADENZA_CORPUS_DIR << " (the shared corpus is " \
               << "read in place, never copied into the project)"

std::string corpus_file(std::string_view relative) {
  return testing::read_file((fs::path(CADENZA_CORPUS_DIR) / "ern" / relative).string());
}

Result<ParseResult> parse(const std::string& doc, ParseMode mode = ParseMode::Dom) {
  ParseConfig config;
  config.mode = mode;
  return parse_document(doc, config, SecurityLimits{});
}

FlattenedMessage parsed(std::string_view relative) {
  auto r = parse(corpus_file(relative));
  EXPECT_TRUE(r.ok()) << relative << ": " << (r.ok() ? "" : plain_message(r.error()));
  return r.ok() ? std::move(r).value().flattened : FlattenedMessage{};
}

std::string date(const std::optional<DateTime>& t) { return t ? format_rfc3339(*t) : "-"; }
std::string text(const std::optional<std::string>& s) { return s ? *s : "-"; }

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Every field of a flattened message, one record a line.
std::string render(const FlattenedMessage& f) {
  std::string out = "message " + f.message_id + " | " + f.message_type + " | " + f.version +
                    " | " + format_rfc3339(f.message_date) + " | " + f.sender.name + "/" +
                    f.sender.id + " -> " + f.recipient.name + "/" + f.recipient.id + "\n";
  for (const FlattenedRelease& r : f.releases) {
    out += "release " + r.release_id + " | " + r.release_type + " | " + r.default_title + " (" +
           text(r.subtitle) + ") | " + r.display_artist + " |";
    for (const FlattenedArtist& a : r.artists) out += " " + a.name + "=" + a.role;
    out += " | " + text(r.genre) + "/" + text(r.sub_genre) + " | " + date(r.release_date) +
           " " + date(r.original_release_date) + " | " + text(r.label_name) + " | " +
           std::to_string(r.track_count) + " tracks\n";
    for (const FlattenedTrack& t : r.tracks) {
      out += "  track " + std::to_string(t.position) + " " + t.track_id + " | " + t.title +
             " | " + t.display_artist + " | " + text(t.duration_text) + " " +
             std::to_string(t.duration.seconds) + "s" + std::to_string(t.duration.nanoseconds) +
             " | " + text(t.isrc) + "\n";
    }
  }
  for (const auto& [key, r] : f.resources.entries()) {
    out += "resource " + key + " | " + r.resource_type + " | " + r.title + " | " +
           (r.duration ? std::to_string(r.duration->seconds) + "s" +
                             std::to_string(r.duration->nanoseconds)
                       : "-") +
           "\n";
  }
  for (const FlattenedDeal& d : f.deals) {
    out += "deal " + d.deal_id + " | " + joined(d.release_references) + " | " +
           joined(d.territories) + " | " + joined(d.usage_rights) + " | " +
           joined(d.commercial_model_types) + " | " + date(d.start_date) + " " +
           date(d.end_date) + "\n";
  }
  out += "stats " + std::to_string(f.stats.release_count) + " " +
         std::to_string(f.stats.track_count) + " " + std::to_string(f.stats.deal_count) + " " +
         std::to_string(f.stats.total_duration.seconds) + "\n";
  return out;
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> out;
  for (const char* version : {"3.8.2", "4.2", "4.3", "invalid"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(CADENZA_CORPUS_DIR) / "ern" / version)) {
      if (entry.path().extension() == ".xml") {
        out.push_back(std::string(version) + "/" + entry.path().filename().string());
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Decoded by their byte-order mark before parsing, which the command-line tool does.
bool is_utf16(const std::string& relative) { return relative.find("utf16") != std::string::npos; }

// The broken samples, with the error for their fault. Every other file parses: samples that
// break only the schema or a business rule (an unknown element, a release without a deal)
// included.
const std::map<std::string, std::string>& expected_failures() {
  static const std::map<std::string, std::string> failures = {
      {"3.8.2/invalid-not-well-formed-truncated.xml",
       "XML parsing error: XML parsing error: syntax error: tag not closed: `>` not found before "
       "end of input at position 5633"},
      // Its releases name recordings that the message lacks.
      {"3.8.2/invalid-business-zero-sound-recordings.xml",
       "Required DDEX field missing: Resource/ReferenceTitle/TitleText"},
      // A made-up 3.8-like body under the 4.3 namespace; ERN 4.x requires a ReleaseType.
      {"4.3/invalid-default-namespace-qualified-children.xml",
       "Required DDEX field missing: Release/ReleaseType"},
      {"invalid/empty-file.xml", "XML parsing error: No root element found - invalid XML"},
      {"invalid/ern-prefix-unbound-no-xmlns.xml",
       "XML parsing error: No DDEX ERN namespace found - not a valid DDEX document"},
      {"invalid/fragment-not-well-formed.xml",
       "XML parsing error: No DDEX ERN namespace found - not a valid DDEX document"},
      {"invalid/unsupported-namespace-ern-113.xml",
       "XML parsing error: No DDEX ERN namespace found - not a valid DDEX document"},
  };
  return failures;
}

TEST(Corpus, EveryMessageParsesAndEveryBrokenOneFailsForItsFault) {
  SKIP_WITHOUT_CORPUS();
  std::size_t parsed_count = 0;
  for (const std::string& relative : corpus_files()) {
    if (is_utf16(relative)) continue;
    auto r = parse(corpus_file(relative));
    const auto failure = expected_failures().find(relative);
    if (failure != expected_failures().end()) {
      ASSERT_FALSE(r.ok()) << relative;
      EXPECT_EQ(plain_message(r.error()), failure->second) << relative;
      continue;
    }
    ASSERT_TRUE(r.ok()) << relative << ": " << plain_message(r.error());
    ++parsed_count;
    const FlattenedMessage& f = r.value().flattened;
    // A PurgeReleaseMessage has none of the lists: the JS surface reports that nothing was found.
    const bool purge = relative == "3.8.2/other-root-purge-release-message.xml";
    EXPECT_EQ(f.releases.empty() && f.resources.empty() && f.deals.empty(), purge) << relative;
    for (const FlattenedRelease& release : f.releases) {
      EXPECT_EQ(release.track_count, release.tracks.size()) << relative;
    }
  }
  EXPECT_EQ(parsed_count, 45u);
}

// --- Values read off the files -------------------------------------------------------------

// A real FUGA delivery: a single and its track release, a recording with a 30-second preview,
// a cover image, two ReleaseDeals without DealReference, UseType inside Usage.
TEST(Corpus, Ern382FugaDelivery) {
  SKIP_WITHOUT_CORPUS();
  const FlattenedMessage f = parsed("3.8.2/fuga-real-delivery-8718857546047.xml");
  EXPECT_EQ(f.version, "V3_8_2");
  EXPECT_EQ(f.message_id, "FUGA_1000254040840");
  EXPECT_EQ(f.sender, (FlattenedParty{"FUGA", "PADPIDA20110330020"}));
  EXPECT_EQ(format_rfc3339(f.message_date), "2024-03-05T08:01:48+00:00");
  ASSERT_EQ(f.releases.size(), 2u);

  const FlattenedRelease& single = f.releases[0];
  EXPECT_EQ(single.release_id, "R0");
  EXPECT_EQ(single.release_type, "Single");
  EXPECT_EQ(single.default_title, "All My Single");
  EXPECT_EQ(single.subtitle, "Single");
  EXPECT_EQ(single.display_artist, "2pec Shakur, 2FUGA");
  EXPECT_EQ(single.artists, (std::vector<FlattenedArtist>{{"2pec Shakur", "MainArtist"},
                                                           {"2FUGA", "MainArtist"}}));
  EXPECT_EQ(single.genre, "Electronic");
  EXPECT_EQ(single.sub_genre, "Dark Techno");
  EXPECT_EQ(date(single.release_date), "2023-10-01T00:00:00+00:00");
  EXPECT_EQ(date(single.original_release_date), "2023-10-01T00:00:00+00:00");
  EXPECT_EQ(single.label_name, "Fuga Music International");
  // A1 and the cover image A2 are listed; only A1 is a track.
  ASSERT_EQ(single.tracks.size(), 1u);
  EXPECT_EQ(single.track_count, 1u);
  const FlattenedTrack& track = single.tracks[0];
  EXPECT_EQ(track.track_id, "A1");
  EXPECT_EQ(track.title, "All My Single");
  EXPECT_EQ(track.display_artist, "FUGARIAN");
  EXPECT_EQ(track.isrc, "NLRD51952976");
  EXPECT_EQ(track.duration, (Duration{75, 0}));  // PT1M15S, not the preview's PT30S
  EXPECT_EQ(track.duration_text, "1:15");

  const FlattenedRelease& track_release = f.releases[1];
  EXPECT_EQ(track_release.release_type, "Other(\"TrackRelease\")");
  EXPECT_EQ(track_release.subtitle, "Sample Credited Version 1");
  EXPECT_EQ(track_release.genre, "Blues");

  ASSERT_EQ(f.resources.size(), 2u);
  EXPECT_EQ(*f.resources.find("A1"), (FlattenedResource{{}, {}, {}, {}, "A1", "SoundRecording",
                                                         "All My Single", Duration{75, 0}}));
  EXPECT_EQ(*f.resources.find("A2"),
            (FlattenedResource{{}, {}, {}, {}, "A2", "Image", "Image V3_8_2", std::nullopt}));

  ASSERT_EQ(f.deals.size(), 2u);
  const FlattenedDeal& deal = f.deals[0];
  EXPECT_EQ(deal.deal_id, "DEAL_V3_8_2_1");
  EXPECT_EQ(f.deals[1].deal_id, "DEAL_V3_8_2_2");
  EXPECT_EQ(deal.release_references, std::vector<std::string>{"R0"});
  EXPECT_EQ(f.deals[1].release_references, std::vector<std::string>{"R1"});
  ASSERT_FALSE(deal.territories.empty());
  EXPECT_EQ(deal.territories.front(), "AD");
  ASSERT_GE(deal.usage_rights.size(), 2u);
  EXPECT_EQ(deal.usage_rights[0], "NonInteractiveStream");
  EXPECT_EQ(deal.usage_rights[1], "OnDemandStream");
  EXPECT_EQ(deal.commercial_model_types.front(), "Other(\"AdvertisementSupportedModel\")");
  EXPECT_EQ(date(deal.start_date), "2023-10-01T00:00:00+00:00");
  EXPECT_FALSE(deal.end_date);
}

// DDEX's 3.8.2 album sample: titles from ReferenceTitle, no sender names, no deals.
TEST(Corpus, Ern382DdexAudioAlbum) {
  SKIP_WITHOUT_CORPUS();
  const FlattenedMessage f = parsed("3.8.2/ddex-crt14-audio-album-music-only.xml");
  EXPECT_EQ(f.message_id, "MSG_V3_8_2");  // <MessageId/>
  EXPECT_EQ(f.sender, (FlattenedParty{"", "DPID_OF_THE_SENDER"}));
  ASSERT_EQ(f.releases.size(), 7u);
  const FlattenedRelease& album = f.releases[0];
  EXPECT_EQ(album.release_type, "Album");
  EXPECT_EQ(album.default_title, "A Monkey Claw in a Velvet Glove");
  EXPECT_EQ(album.label_name, "Iron Crown Music");
  ASSERT_EQ(album.tracks.size(), 6u);  // A1 to A6; the cover A7 is no track
  EXPECT_EQ(album.tracks[0].title, "Can you feel ...the Monkey Claw!");
  EXPECT_EQ(album.tracks[0].display_artist, "Monkey Claw, Second Artist");
  EXPECT_EQ(album.tracks[0].isrc, "CASE00000001");
  EXPECT_EQ(album.tracks[0].duration_text, "13:31");
  EXPECT_EQ(album.tracks[5].track_id, "A6");
  EXPECT_EQ(album.tracks[5].duration_text, "12:21");
  EXPECT_EQ(f.releases[3].default_title, "Seige of Antioch");
  EXPECT_EQ(f.releases[3].release_type, "Other(\"TrackRelease\")");
  EXPECT_EQ(f.resources.find("A7")->resource_type, "Image");
  EXPECT_TRUE(f.deals.empty());
  EXPECT_EQ(f.stats.track_count, 12u);
}

// DDEX's 4.2 simple single: a second, user-defined ReleaseType, a preview after the duration,
// two label references, 747 Deals in one ReleaseDeal.
TEST(Corpus, Ern42SimpleAudioSingle) {
  SKIP_WITHOUT_CORPUS();
  const FlattenedMessage f = parsed("4.2/ddex-4-simple-audio-single.xml");
  EXPECT_EQ(f.version, "V4_2");
  EXPECT_EQ(f.message_id, "W83814161");
  EXPECT_EQ(format_rfc3339(f.message_date), "2017-04-25T15:00:29.947+00:00");
  ASSERT_EQ(f.releases.size(), 1u);
  const FlattenedRelease& r = f.releases[0];
  EXPECT_EQ(r.release_type, "Other(\"UserDefined\")");  // the last ReleaseType
  EXPECT_EQ(r.default_title, "I Love You");              // DisplayTitle before DisplayTitleText
  EXPECT_FALSE(r.subtitle);
  EXPECT_EQ(r.display_artist, "RIOPY");
  EXPECT_EQ(r.artists, (std::vector<FlattenedArtist>{{"RIOPY", "MainArtist"}}));
  EXPECT_EQ(r.label_name, "Warner Classics");  // the IsDefault label, resolved in the PartyList
  EXPECT_EQ(r.genre, "Classical");
  EXPECT_EQ(r.sub_genre, "Classical Crossover");
  ASSERT_EQ(r.tracks.size(), 1u);
  EXPECT_EQ(r.tracks[0].track_id, "A1");
  EXPECT_EQ(r.tracks[0].title, "I Love You");
  EXPECT_EQ(r.tracks[0].isrc, "GBAYC1700598");
  EXPECT_EQ(r.tracks[0].duration, (Duration{263, 0}));  // PT4M23.583S; the preview is PT1M
  EXPECT_EQ(r.tracks[0].duration_text, "4:23");
  ASSERT_EQ(f.resources.size(), 2u);
  EXPECT_EQ(f.resources.find("A1")->duration, (Duration{263, 0}));
  EXPECT_EQ(f.resources.find("A2")->title, "Image V4_2");
  ASSERT_EQ(f.deals.size(), 1u);
  const FlattenedDeal& d = f.deals[0];
  EXPECT_EQ(d.deal_id, "DEAL_V4_2_1");
  EXPECT_EQ(d.release_references, std::vector<std::string>{"R0"});
  EXPECT_EQ(d.territories.size(), 747u);
  EXPECT_EQ(d.territories.front(), "AD");
  EXPECT_EQ(date(d.start_date), "2017-04-25T00:00:00+00:00");
}

// DDEX's 4.3 album: IsDefault titles and names beside Japanese ones, party references, 21 track
// releases without titles, the cover image only linked, two ReleaseDeals.
TEST(Corpus, Ern43AudioAlbum) {
  SKIP_WITHOUT_CORPUS();
  const FlattenedMessage f = parsed("4.3/ddex-1-audio-album.xml");
  EXPECT_EQ(f.message_id, "Test1.1");
  EXPECT_EQ(f.recipient, (FlattenedParty{"Sony DADC", "PADPIDA2009101501Y"}));
  EXPECT_EQ(format_rfc3339(f.message_date), "2014-09-24T13:57:25+00:00");
  ASSERT_EQ(f.releases.size(), 22u);
  const FlattenedRelease& album = f.releases[0];
  EXPECT_EQ(album.release_type, "Album");
  EXPECT_EQ(album.default_title, "Yume no Hajmari");
  EXPECT_EQ(album.display_artist, "Saeko Shu");
  EXPECT_EQ(album.artists, (std::vector<FlattenedArtist>{{"Saeko Shu", "MainArtist"}}));
  EXPECT_EQ(album.label_name, "EMI MUSIC JAPAN INC.");
  EXPECT_EQ(album.genre, "J-Pop");
  ASSERT_EQ(album.tracks.size(), 21u);
  EXPECT_EQ(album.tracks[0].title, "Yume no Lullaby");
  EXPECT_EQ(album.tracks[0].display_artist, "Saeko Shu");
  EXPECT_EQ(album.tracks[0].isrc, "JPTO09404900");
  EXPECT_EQ(album.tracks[0].duration_text, "2:28");
  EXPECT_EQ(album.tracks[20].track_id, "A21");
  EXPECT_EQ(album.tracks[20].title, "Kitto Shiawase (NHK Minna no Uta)");
  EXPECT_EQ(album.tracks[20].isrc, "JPTO09332830");
  EXPECT_EQ(album.tracks[20].duration_text, "3:46");
  EXPECT_EQ(album.tracks[20].position, 21u);

  const FlattenedRelease& r1 = f.releases[1];
  EXPECT_EQ(r1.release_id, "R1");
  EXPECT_EQ(r1.release_type, "Other(\"TrackRelease\")");
  EXPECT_EQ(r1.default_title, "Release V4_3");
  EXPECT_EQ(r1.label_name, "EMI MUSIC JAPAN INC.");
  ASSERT_EQ(r1.tracks.size(), 1u);
  EXPECT_EQ(r1.tracks[0].track_id, "A1");

  ASSERT_EQ(f.resources.size(), 22u);
  EXPECT_EQ(f.resources.find("A2")->title,
            "Yume no Hajimari - Kaze no Okuri Mono (Introduction)");
  EXPECT_EQ(f.resources.find("A2")->duration, (Duration{102, 0}));
  EXPECT_EQ(f.resources.find("A22")->resource_type, "Image");

  ASSERT_EQ(f.deals.size(), 2u);
  EXPECT_EQ(f.deals[0].deal_id, "DEAL_V4_3_1");
  EXPECT_EQ(f.deals[0].release_references.size(), 21u);
  EXPECT_EQ(f.deals[0].territories, (std::vector<std::string>{"JP", "JP"}));
  EXPECT_EQ(f.deals[0].usage_rights,
            (std::vector<std::string>{"Other(\"ConditionalDownload\")", "Stream",
                                      "Other(\"PermanentDownload\")",
                                      "Other(\"ConditionalDownload\")"}));
  EXPECT_EQ(date(f.deals[0].start_date), "2004-04-01T00:00:00+00:00");
  EXPECT_EQ(f.deals[1].deal_id, "DEAL_V4_3_2");
  EXPECT_EQ(f.deals[1].release_references, std::vector<std::string>{"R0"});
}

// --- Versions and paths --------------------------------------------------------------------

// DDEX publishes the same cases in 4.2 and 4.3; what the result holds does not differ between
// them (the Edition wrappers, previews and P lines that do differ are not read).
TEST(Corpus, DdexCasesReadTheSameIn42And43) {
  SKIP_WITHOUT_CORPUS();
  auto as_43 = [](std::string rendered) {
    for (std::size_t at; (at = rendered.find("V4_2")) != std::string::npos;) {
      rendered.replace(at, 4, "V4_3");
    }
    return rendered;
  };
  for (const char* name :
       {"ddex-1-audio-album.xml", "ddex-2-video.xml", "ddex-3-mixed-media.xml",
        "ddex-4-simple-audio-single.xml", "ddex-5-simple-video-single.xml", "ddex-6-ringtone.xml",
        "ddex-7-longform-musical-work-video.xml", "ddex-8-dj-mix.xml",
        "ddex-variant-classical.xml"}) {
    const std::string v42 = render(parsed(std::string("4.2/") + name));
    const std::string v43 = render(parsed(std::string("4.3/") + name));
    EXPECT_NE(v42.find("| V4_2 |"), std::string::npos) << name;
    EXPECT_EQ(as_43(v42), v43) << name;
  }
  // Copies of one sample: without the XML declaration; with an offset added to a
  // MessageCreatedDateTime that had none (read as UTC either way).
  EXPECT_EQ(render(parsed("4.2/ddex-6-ringtone-no-xml-declaration.xml")),
            render(parsed("4.2/ddex-6-ringtone.xml")));
  EXPECT_EQ(render(parsed("4.3/ddex-8-dj-mix-timezone-edit.xml")),
            render(parsed("4.3/ddex-8-dj-mix.xml")));
  EXPECT_EQ(format_rfc3339(parsed("4.3/ddex-8-dj-mix.xml").message_date),
            "2015-07-09T07:39:00+00:00");
}

// The stream path gives what the graph builder gives: for every message when forced (see
// stream_test), and here for copies padded past the size threshold, which Auto streams.
TEST(Corpus, BothParsePathsGiveTheSameResult) {
  SKIP_WITHOUT_CORPUS();
  for (const char* relative : {"3.8.2/fuga-real-delivery-8718857546047.xml",
                               "4.2/ddex-variant-boxed-set.xml", "4.3/ddex-1-audio-album.xml"}) {
    const std::string doc = corpus_file(relative);
    auto dom = parse(doc, ParseMode::Dom);
    std::string padded = doc;
    padded.resize(kDefaultAutoThreshold + 1, '\n');
    auto streamed = parse(padded, ParseMode::Auto);
    ASSERT_TRUE(dom.ok() && streamed.ok()) << relative;
    EXPECT_EQ(dom.value().message, streamed.value().message) << relative;
    EXPECT_EQ(dom.value().flattened, streamed.value().flattened) << relative;
  }
  // The memory estimate belongs to the stream path alone: it shows which path ran.
  std::string padded = corpus_file("4.3/ddex-1-audio-album.xml");
  padded.resize(kDefaultAutoThreshold + 1, '\n');
  ParseConfig no_memory;
  no_memory.max_memory = 0;
  auto r = parse_document(padded, no_memory, SecurityLimits{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(plain_message(r.error()), "Security violation: Memory limit exceeded: 624 > 0");
}

}  // namespace
}  // namespace cadenza
