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

// Expected fields of a release or of one of its tracks, read off a file; a null field is not
// checked.
struct ReleaseRow {
  const char* release_id = nullptr;
  const char* release_type = nullptr;
  const char* default_title = nullptr;
  const char* subtitle = nullptr;
  const char* display_artist = nullptr;
  const char* genre = nullptr;
  const char* sub_genre = nullptr;
  const char* label_name = nullptr;
};

struct TrackRow {
  std::size_t index = 0;
  const char* track_id = nullptr;
  const char* title = nullptr;
  const char* display_artist = nullptr;
  const char* isrc = nullptr;
  const char* duration_text = nullptr;
};

void expect_field(const char* expected, const std::string& actual, const char* field) {
  if (expected != nullptr) {
    EXPECT_EQ(actual, expected) << field;
  }
}

void expect_release(const FlattenedRelease& r, const ReleaseRow& row) {
  SCOPED_TRACE("release " + r.release_id);
  expect_field(row.release_id, r.release_id, "release_id");
  expect_field(row.release_type, r.release_type, "release_type");
  expect_field(row.default_title, r.default_title, "default_title");
  expect_field(row.subtitle, text(r.subtitle), "subtitle");
  expect_field(row.display_artist, r.display_artist, "display_artist");
  expect_field(row.genre, text(r.genre), "genre");
  expect_field(row.sub_genre, text(r.sub_genre), "sub_genre");
  expect_field(row.label_name, text(r.label_name), "label_name");
}

void expect_tracks(const FlattenedRelease& r, std::initializer_list<TrackRow> rows) {
  for (const TrackRow& row : rows) {
    SCOPED_TRACE("release " + r.release_id + ", track " + std::to_string(row.index));
    ASSERT_LT(row.index, r.tracks.size());
    const FlattenedTrack& t = r.tracks[row.index];
    expect_field(row.track_id, t.track_id, "track_id");
    expect_field(row.title, t.title, "title");
    expect_field(row.display_artist, t.display_artist, "display_artist");
    expect_field(row.isrc, text(t.isrc), "isrc");
    expect_field(row.duration_text, text(t.duration_text), "duration_text");
  }
}

template <class List>
std::string joined(const List& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : ",") + s;
  return out;
}

std::string people(const std::vector<FlattenedArtist>& list) {
  std::string out;
  for (const FlattenedArtist& a : list) out += " " + a.name + "=" + joined(a.roles);
  return out;
}

// Runs of white space as one space: 4.2 and 4.3 samples wrap the same P and C lines apart.
std::string collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

std::string line(const std::optional<RightsLine>& l) {
  return l ? text(l->year) + " " + collapsed(l->text) : "-";
}

std::string number(const std::optional<std::uint32_t>& n) {
  return n ? std::to_string(*n) : "-";
}

// Every field of a flattened message, one record a line; with_files adds the resources' files
// (ERN 4.2 and 4.3 write them differently).
std::string render(const FlattenedMessage& f, bool with_files = true) {
  std::string out = "message " + f.message_id + " | " + f.message_type + " | " + f.version +
                    " | " + format_rfc3339(f.message_date) + " | " + f.sender.name + "/" +
                    f.sender.id + " -> " + f.recipient.name + "/" + f.recipient.id + " | " +
                    text(f.profile) + " | " + text(f.message_thread_id) + " | " +
                    text(f.message_control_type) + " | " + text(f.update_indicator) + "\n";
  for (const FlattenedRelease& r : f.releases) {
    out += "release " + r.release_id + " | " + r.release_type + " | " + r.default_title + " (" +
           text(r.subtitle) + ") | " + r.display_artist + " |";
    for (const FlattenedArtist& a : r.artists) out += " " + a.name + "=" + a.role;
    out += " | " + text(r.genre) + "/" + text(r.sub_genre) + " | " + date(r.release_date) +
           " " + date(r.original_release_date) + " | " + text(r.label_name) + " | " +
           std::to_string(r.track_count) + " tracks | discs " +
           (r.disc_count ? std::to_string(*r.disc_count) : "-") + " | ids";
    for (const Identifier& id : r.identifiers) {
      out += " " + std::string(debug_name(id.id_type)) + ":" + id.id_namespace + ":" + id.value;
    }
    out += " | types " + joined(r.release_types) + " | P " + line(r.p_line) + " | C " +
           line(r.c_line) + " | " + text(r.parental_warning) + " | contributors" +
           people(r.contributors) + "\n";
    for (const FlattenedTrack& t : r.tracks) {
      out += "  track " + std::to_string(t.position) + " " + t.track_id + " | " + t.title +
             " (" + text(t.subtitle) + ") | " + t.display_artist +
             " | " + text(t.duration_text) + " " + std::to_string(t.duration.seconds) + "s" +
             std::to_string(t.duration.nanoseconds) + " | " + text(t.isrc) + " | disc " +
             (t.disc_number ? std::to_string(*t.disc_number) : "-") + " | contributors" +
             people(t.contributors) + "\n";
    }
  }
  for (const auto& [key, r] : f.resources.entries()) {
    out += "resource " + key + " | " + r.resource_type + " | " + r.title + " | " +
           (r.duration ? std::to_string(r.duration->seconds) + "s" +
                             std::to_string(r.duration->nanoseconds)
                       : "-") +
           " | " + text(r.type_as_written) + " | (" + text(r.subtitle) + ") | P " +
           line(r.p_line) + " | C " + line(r.c_line) + " | " + text(r.parental_warning) + "\n";
    if (!with_files) continue;
    out += "  technical " + text(r.file_format) + " " + number(r.bitrate) + " " +
           number(r.sample_rate) + " " + (r.file_size ? std::to_string(*r.file_size) : "-") +
           "\n";
    for (const TechnicalFile& t : r.files) {
      out += "  file " + text(t.technical_reference) + " | " + text(t.delivery_type) + " | " +
             text(t.codec) + " " + text(t.container_format) + " " + number(t.bitrate) + " " +
             number(t.sample_rate) + " " + number(t.bits_per_sample) + " " +
             number(t.channels) + " | preview " +
             (t.is_preview ? (*t.is_preview ? "yes" : "no") : "-") + " | " + text(t.uri) +
             " | " + text(t.hash_algorithm) + " " + text(t.hash_sum) + " | " +
             (t.file_size ? std::to_string(*t.file_size) : "-") + "\n";
    }
  }
  for (const FlattenedDeal& d : f.deals) {
    out += "deal " + d.deal_id + " | " + joined(d.release_references) + " | " +
           joined(d.territories) + " | not " + joined(d.excluded_territories) + " | " +
           joined(d.usage_rights) + " | " + joined(d.commercial_model_types) + " | " +
           joined(d.use_types) + " | " + joined(d.commercial_models) + " | " +
           date(d.start_date) + " " + date(d.end_date) + " |";
    for (const ValidityPeriod& p : d.validity_periods) {
      out += " " + date(p.start) + ".." + date(p.end);
    }
    out += std::string(" | takedown ") + (d.take_down ? "yes" : "no") +
           (d.all_deals_cancelled ? " cancelled" : "") + " | preorder " +
           date(d.pre_order_release_date) + " " + date(d.pre_order_preview_date) +
           " | display " + date(d.release_display_start) + " " +
           date(d.track_listing_preview_start) + " " + date(d.cover_art_preview_start) + " " +
           date(d.clip_preview_start) + " | prices";
    for (const Price& p : d.prices) {
      out += " " + text(p.price_type) + "/" + text(p.price_code) + "/" +
             text(p.wholesale_price) + text(p.wholesale_currency) + "/" +
             text(p.suggested_retail_price) + text(p.suggested_retail_currency);
    }
    out += " | channels " + joined(d.distribution_channels) + " not " +
           joined(d.excluded_distribution_channels) + " | effective " + date(d.effective_date) +
           "\n";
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
// a cover image, two ReleaseDeals of six Deals each without DealReference, UseType inside Usage.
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
  // The sender's own DisplayArtistName, not the joined party names.
  EXPECT_EQ(single.display_artist, "2pec Shakur and 2FUGA");
  EXPECT_EQ(single.artists,
            (std::vector<FlattenedArtist>{{"2pec Shakur", "MainArtist", {"MainArtist"}},
                                          {"2FUGA", "MainArtist", {"MainArtist"}}}));
  EXPECT_EQ(single.identifiers,
            (std::vector<Identifier>{
                {"8718857546047", IdentifierType::Icpn, {}},
                {"Test Products 01", IdentifierType::CatalogNumber, "PADPIDA20110330020"},
                {"1000020402803", IdentifierType::ProprietaryId, "PADPIDA20110330020"}}));
  EXPECT_EQ(single.release_types, std::vector<std::string>{"Single"});
  EXPECT_EQ(single.p_line, (RightsLine{"2021", "FUGA FUGA HOW YOU GET SO FLY"}));
  EXPECT_EQ(single.c_line->text, "FUGA Records");
  EXPECT_EQ(single.parental_warning, "NotExplicit");
  EXPECT_EQ(single.genre, "Electronic");
  EXPECT_EQ(single.sub_genre, "Dark Techno");
  EXPECT_EQ(date(single.release_date), "2023-10-01T00:00:00+00:00");
  EXPECT_EQ(date(single.original_release_date), "2023-10-01T00:00:00+00:00");
  // A1 and the cover image A2 are listed; only A1 is a track.
  ASSERT_EQ(single.tracks.size(), 1u);
  EXPECT_EQ(single.track_count, 1u);
  expect_tracks(single, {{0, "A1", "All My Single", "FUGARIAN", "NLRD51952976", "1:15"}});
  EXPECT_EQ(single.tracks[0].duration, (Duration{75, 0}));  // PT1M15S, not the preview's PT30S

  expect_release(f.releases[1], {.release_type = "Other(\"TrackRelease\")",
                                 .subtitle = "Sample Credited Version 1", .genre = "Blues"});

  const FlattenedTrack& track = single.tracks[0];
  EXPECT_EQ(track.subtitle, "Sample Credited Version 1");
  // Contributors and indirect contributors, a UserDefined role as its UserDefinedValue.
  ASSERT_EQ(track.contributors.size(), 8u);
  EXPECT_EQ(track.contributors[2], (FlattenedArtist{"Mad Max", "Remixer", {"Remixer"}}));
  EXPECT_EQ(track.contributors[7], (FlattenedArtist{"Albert Zabel", "Composer", {"Composer"}}));
  // The release gathers them by name: Albert Zabel acts and composes.
  EXPECT_EQ(single.contributors.size(), 7u);
  EXPECT_EQ(single.contributors[1], (FlattenedArtist{"Albert Zabel", "Actor", {"Actor", "Composer"}}));

  EXPECT_EQ(f.profile, "CommonReleaseTypes/13/AudioSingle");
  EXPECT_EQ(f.message_control_type, "LiveMessage");
  EXPECT_EQ(f.update_indicator, "OriginalMessage");
  EXPECT_EQ(f.stats.track_count, 1u);  // A1, carried by both releases

  ASSERT_EQ(f.resources.size(), 2u);
  const FlattenedResource& a1 = *f.resources.find("A1");
  EXPECT_EQ(a1.title, "All My Single");
  EXPECT_EQ(a1.duration, (Duration{75, 0}));
  EXPECT_EQ(a1.type_as_written, "MusicalWorkSoundRecording");
  EXPECT_EQ(a1.file_format, "FLAC");
  EXPECT_EQ(a1.sample_rate, 44100u);  // 44.1 kHz
  EXPECT_FALSE(a1.bitrate);
  ASSERT_EQ(a1.files.size(), 1u);
  TechnicalFile file;
  file.technical_reference = "T1_0";
  file.codec = "FLAC";
  file.sample_rate = 44100;
  file.bits_per_sample = 16;
  file.channels = 2;
  file.is_preview = false;
  file.uri = "resources/8718857546047_T1_0_SoundRecording_001_001.flac";
  file.hash_sum = "5e2994cdd94f14a197283a00387ca451";
  file.hash_algorithm = "MD5";
  EXPECT_EQ(a1.files[0], file);
  const FlattenedResource& a2 = *f.resources.find("A2");
  EXPECT_EQ(a2.resource_type, "Image");
  EXPECT_EQ(a2.type_as_written, "FrontCoverImage");
  EXPECT_EQ(a2.title, "Image V3_8_2");
  EXPECT_EQ(a2.file_format, "JPEG");

  // Twelve Deals, six per release: three for 52 territories from 2021-11-02 and three for
  // every territory but those 52 from 2023-10-01 (R1's download deal starts then in both).
  ASSERT_EQ(f.deals.size(), 12u);
  const char* starts[] = {"2021-11-02", "2021-11-02", "2021-11-02", "2023-10-01", "2023-10-01",
                          "2023-10-01", "2021-11-02", "2023-10-01", "2021-11-02", "2023-10-01",
                          "2023-10-01", "2023-10-01"};
  const char* models[] = {"AdvertisementSupportedModel", "PayAsYouGoModel", "SubscriptionModel"};
  for (std::size_t i = 0; i < 12; ++i) {
    const FlattenedDeal& deal = f.deals[i];
    EXPECT_EQ(deal.deal_id, "DEAL_V3_8_2_" + std::to_string(i + 1));
    EXPECT_EQ(deal.release_references, std::vector<std::string>{i < 6 ? "R0" : "R1"});
    EXPECT_EQ(date(deal.start_date), std::string(starts[i]) + "T00:00:00+00:00") << i;
    EXPECT_EQ(deal.commercial_models, std::vector<std::string>{models[i % 3]}) << i;
    const bool excluding = i % 6 >= 3;
    EXPECT_EQ(deal.territories.size(), excluding ? 0u : 52u) << i;
    EXPECT_EQ(deal.excluded_territories.size(), excluding ? 52u : 0u) << i;
    EXPECT_FALSE(deal.end_date);
    EXPECT_FALSE(deal.take_down);
  }
  EXPECT_EQ(f.deals[0].territories.front(), "AD");
  EXPECT_EQ(f.deals[3].excluded_territories.front(), "AD");
  EXPECT_EQ(f.deals[0].usage_rights,
            (std::vector<std::string>{"NonInteractiveStream", "OnDemandStream"}));
  EXPECT_EQ(f.deals[1].use_types, std::vector<std::string>{"PermanentDownload"});
  EXPECT_EQ(f.deals[1].usage_rights, std::vector<std::string>{"Other(\"PermanentDownload\")"});
}

// DDEX's 3.8.2 album sample: titles from ReferenceTitle, no sender names, no deals.
TEST(Corpus, Ern382DdexAudioAlbum) {
  SKIP_WITHOUT_CORPUS();
  const FlattenedMessage f = parsed("3.8.2/ddex-crt14-audio-album-music-only.xml");
  EXPECT_EQ(f.message_id, "MSG_V3_8_2");  // <MessageId/>
  EXPECT_EQ(f.sender, (FlattenedParty{"", "DPID_OF_THE_SENDER"}));
  ASSERT_EQ(f.releases.size(), 7u);
  const FlattenedRelease& album = f.releases[0];
  expect_release(album, {.release_type = "Album", .default_title = "A Monkey Claw in a Velvet Glove",
                         .label_name = "Iron Crown Music"});
  ASSERT_EQ(album.tracks.size(), 6u);  // A1 to A6; the cover A7 is no track
  expect_tracks(album, {{0, nullptr, "Can you feel ...the Monkey Claw!",
                         "Monkey Claw, Second Artist", "CASE00000001", "13:31"},
                        {5, "A6", nullptr, nullptr, nullptr, "12:21"}});
  expect_release(f.releases[3],
                 {.release_type = "Other(\"TrackRelease\")", .default_title = "Seige of Antioch"});
  EXPECT_EQ(f.resources.find("A7")->resource_type, "Image");
  EXPECT_TRUE(f.deals.empty());
  // The album's six recordings; its six track releases carry them again.
  EXPECT_EQ(f.stats.track_count, 6u);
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
  // The last ReleaseType; DisplayTitle before DisplayTitleText; the IsDefault label, resolved
  // in the PartyList.
  expect_release(r, {.release_type = "Other(\"UserDefined\")", .default_title = "I Love You",
                     .display_artist = "RIOPY", .genre = "Classical",
                     .sub_genre = "Classical Crossover", .label_name = "Warner Classics"});
  EXPECT_FALSE(r.subtitle);
  EXPECT_EQ(r.display_artist, "RIOPY");
  EXPECT_EQ(r.artists, (std::vector<FlattenedArtist>{{"RIOPY", "MainArtist", {"MainArtist"}}}));
  EXPECT_EQ(r.label_name, "Warner Classics");  // the IsDefault label, resolved in the PartyList
  EXPECT_EQ(r.genre, "Classical");
  EXPECT_EQ(r.sub_genre, "Classical Crossover");
  ASSERT_EQ(r.tracks.size(), 1u);
  EXPECT_EQ(r.tracks[0].track_id, "A1");
  EXPECT_EQ(r.tracks[0].title, "I Love You");
  EXPECT_EQ(r.tracks[0].isrc, "GBAYC1700598");
  // PT4M23.583S, its fraction kept; the preview is PT1M.
  EXPECT_EQ(r.tracks[0].duration, (Duration{263, 583'000'000}));
  EXPECT_EQ(r.tracks[0].duration_text, "4:23");
  EXPECT_EQ(f.stats.total_duration, (Duration{263, 583'000'000}));
  ASSERT_EQ(f.resources.size(), 2u);
  EXPECT_EQ(f.resources.find("A1")->duration, (Duration{263, 583'000'000}));
  EXPECT_EQ(f.resources.find("A2")->title, "Image V4_2");
  // 747 Deals: 249 territories, each under three commercial models.
  ASSERT_EQ(f.deals.size(), 747u);
  const FlattenedDeal& d = f.deals[0];
  EXPECT_EQ(d.deal_id, "DEAL_V4_2_1");
  EXPECT_EQ(f.deals[746].deal_id, "DEAL_V4_2_747");
  EXPECT_EQ(d.release_references, std::vector<std::string>{"R0"});
  EXPECT_EQ(d.territories, std::vector<std::string>{"AD"});
  EXPECT_EQ(date(d.start_date), "2017-04-25T00:00:00+00:00");
  std::size_t models = 0;
  for (const FlattenedDeal& deal : f.deals) {
    EXPECT_EQ(deal.territories.size(), 1u);
    models += deal.commercial_models.size();
  }
  EXPECT_EQ(models, 747u);
  // Its ReleaseVisibility V0 gives every deal of R0 the dates a DSP may show it from.
  for (const FlattenedDeal& deal : {f.deals.front(), f.deals.back()}) {
    EXPECT_EQ(date(deal.release_display_start), "2017-04-25T00:00:00+00:00");
    EXPECT_EQ(date(deal.cover_art_preview_start), "2017-04-25T00:00:00+00:00");
    EXPECT_EQ(date(deal.track_listing_preview_start), "2017-04-25T00:00:00+00:00");
  }
  EXPECT_EQ(f.resources.find("A1")->sample_rate, 44100u);
  EXPECT_EQ(f.resources.find("A1")->file_format, "FLAC");
}

// DDEX's 4.3 album: IsDefault titles and names beside Japanese ones, party references, 21 track
// releases without titles, the cover image only linked, two ReleaseDeals of three Deals.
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
  EXPECT_EQ(album.artists,
            (std::vector<FlattenedArtist>{{"Saeko Shu", "MainArtist", {"MainArtist"}}}));
  EXPECT_EQ(album.identifiers,
            (std::vector<Identifier>{{"00094631432057", IdentifierType::Icpn, {}}}));
  EXPECT_EQ(album.release_types, std::vector<std::string>{"Album"});
  EXPECT_EQ(album.parental_warning, "NoAdviceAvailable");
  EXPECT_EQ(album.tracks[0].resource_reference, "A1");
  EXPECT_EQ(f.profile, "Audio");
  // 21 recordings, each carried by the album and by its track release: 21 tracks, PT36M30S.
  EXPECT_EQ(f.stats.track_count, 21u);
  EXPECT_EQ(f.stats.total_duration, (Duration{36 * 60 + 30, 0}));
  EXPECT_EQ(album.label_name, "EMI MUSIC JAPAN INC.");
  EXPECT_EQ(album.genre, "J-Pop");
  ASSERT_EQ(album.tracks.size(), 21u);
  expect_tracks(album, {{0, nullptr, "Yume no Lullaby", "Saeko Shu", "JPTO09404900", "2:28"},
                        {20, "A21", "Kitto Shiawase (NHK Minna no Uta)", nullptr, "JPTO09332830",
                         "3:46"}});
  EXPECT_EQ(album.tracks[20].position, 21u);

  const FlattenedRelease& r1 = f.releases[1];
  EXPECT_EQ(r1.release_id, "R1");
  EXPECT_EQ(r1.release_type, "Other(\"TrackRelease\")");
  // No title or artist of its own: its recording's.
  EXPECT_EQ(r1.default_title, "Yume no Lullaby");
  EXPECT_EQ(r1.titles, Texts{{"Yume no Lullaby"}});
  EXPECT_EQ(r1.display_artist, "Saeko Shu");
  EXPECT_EQ(r1.label_name, "EMI MUSIC JAPAN INC.");
  ASSERT_EQ(r1.tracks.size(), 1u);
  expect_tracks(r1, {{0, "A1"}});

  ASSERT_EQ(f.resources.size(), 22u);
  EXPECT_EQ(f.resources.find("A2")->title,
            "Yume no Hajimari - Kaze no Okuri Mono (Introduction)");
  EXPECT_EQ(f.resources.find("A2")->duration, (Duration{102, 0}));
  EXPECT_EQ(f.resources.find("A22")->resource_type, "Image");

  const FlattenedResource& a1 = *f.resources.find("A1");
  EXPECT_EQ(a1.p_line, (RightsLine{"1994", "(P) 1994 EMI Music Japan Inc."}));
  ASSERT_EQ(a1.files.size(), 1u);
  EXPECT_EQ(a1.files[0].uri, "0094631432057_01_001.wav");
  EXPECT_EQ(a1.files[0].delivery_type, "AudioFile");

  // The track releases' subscription Deal and their download Deal stay apart; the album has a
  // download Deal of its own.
  ASSERT_EQ(f.deals.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.deals[i].deal_id, "DEAL_V4_3_" + std::to_string(i + 1));
    EXPECT_EQ(f.deals[i].territories, std::vector<std::string>{"JP"});
    EXPECT_EQ(date(f.deals[i].start_date), "2004-04-01T00:00:00+00:00");
  }
  EXPECT_EQ(f.deals[0].release_references.size(), 21u);
  EXPECT_EQ(f.deals[1].release_references, f.deals[0].release_references);
  EXPECT_EQ(f.deals[0].commercial_models,
            (std::vector<std::string>{"SubscriptionModel", "AdvertisementSupportedModel"}));
  EXPECT_EQ(f.deals[0].use_types, (std::vector<std::string>{"ConditionalDownload", "Stream"}));
  EXPECT_EQ(f.deals[1].commercial_models, std::vector<std::string>{"PayAsYouGoModel"});
  EXPECT_EQ(f.deals[1].use_types,
            (std::vector<std::string>{"PermanentDownload", "ConditionalDownload"}));
  EXPECT_EQ(f.deals[1].prices, (std::vector<Price>{{{}, "AAAA", {}, {}, {}, {}}}));
  EXPECT_EQ(f.deals[2].release_references, std::vector<std::string>{"R0"});
  EXPECT_EQ(f.deals[2].commercial_models, std::vector<std::string>{"PayAsYouGoModel"});
}

// DDEX's 4.2 boxed set: ten ReleaseComponent groups are its discs; 121 track releases without
// titles of their own.
TEST(Corpus, Ern42BoxedSetDiscs) {
  SKIP_WITHOUT_CORPUS();
  const FlattenedMessage f = parsed("4.2/ddex-variant-boxed-set.xml");
  const FlattenedRelease& set = f.releases.at(0);
  EXPECT_EQ(set.release_types, (std::vector<std::string>{"DigitalBoxSetRelease", "Bundle"}));
  EXPECT_EQ(set.disc_count, 10u);
  ASSERT_EQ(set.tracks.size(), 121u);
  // Tracks per disc, and each disc's first track, in the order the set lists them.
  const std::size_t per_disc[] = {13, 11, 13, 14, 14, 15, 13, 13, 1, 14};
  const char* first[] = {"A1", "A14", "A25", "A38", "A52", "A66", "A94", "A81", "A107", "A108"};
  std::size_t at = 0;
  for (std::int32_t disc = 1; disc <= 10; ++disc) {
    EXPECT_EQ(set.tracks[at].track_id, first[disc - 1]) << disc;
    for (std::size_t i = 0; i < per_disc[disc - 1]; ++i, ++at) {
      EXPECT_EQ(set.tracks[at].disc_number, disc) << set.tracks[at].track_id;
      EXPECT_EQ(set.tracks[at].position, at + 1);
    }
  }
  EXPECT_EQ(f.releases.size(), 122u);
  EXPECT_EQ(f.stats.track_count, 121u);
  for (std::size_t i = 1; i < f.releases.size(); ++i) {
    EXPECT_NE(f.releases[i].default_title, "Release V4_2") << f.releases[i].release_id;
    // The recordings' DisplayArtistName, as the sample writes it.
    EXPECT_EQ(f.releases[i].display_artist, "TeganAndSara") << f.releases[i].release_id;
  }
}

// DDEX's 3.8.2 CRT album: facts inline in the details blocks, contributors and indirect
// contributors, P and C lines, a file named by FileName only.
TEST(Corpus, Ern382CrtAlbumFacts) {
  SKIP_WITHOUT_CORPUS();
  const FlattenedMessage f = parsed("3.8.2/ddex-crt14-audio-album-music-only.xml");
  const FlattenedRelease& album = f.releases.at(0);
  EXPECT_EQ(album.display_artist, "Monkey Claw");  // its DisplayArtistName
  EXPECT_EQ(album.identifiers,
            (std::vector<Identifier>{{"A1UCASE0000000401X", IdentifierType::Grid, {}}}));
  EXPECT_EQ(album.p_line, (RightsLine{"2010", "(P) 2010 Iron Crown Music"}));
  EXPECT_EQ(album.c_line, (RightsLine{"2010", "(C) 2010 Iron Crown Music"}));
  EXPECT_EQ(album.parental_warning, "NotExplicit");
  const FlattenedTrack& first = album.tracks.at(0);
  // No DisplayArtistName on the recording: its artists' names, joined.
  EXPECT_EQ(first.display_artist, "Monkey Claw, Second Artist");
  EXPECT_EQ(first.contributors,
            (std::vector<FlattenedArtist>{{"Steve Albino", "Producer", {"Producer"}},
                                          {"Bob Black", "Composer", {"Composer"}}}));
  const FlattenedResource& a1 = *f.resources.find("A1");
  EXPECT_EQ(a1.p_line, (RightsLine{"2010", "(P) 2010 Iron Crown Music"}));
  ASSERT_FALSE(a1.files.empty());
  EXPECT_EQ(a1.files[0].uri, "A1UCASE0000000401X_01_01.wav");
  EXPECT_EQ(f.profile, "CommonReleaseTypesTypes/14/AudioAlbumMusicOnly");  // as written
}

// A real 3.8.2 album of Serbian artists: the release's DisplayArtistName is the sender's spelling,
// the party name is a transliteration.
TEST(Corpus, Ern382DisplayArtistNameAsTheSenderWritesIt) {
  SKIP_WITHOUT_CORPUS();
  const FlattenedMessage f = parsed("3.8.2/album-utf8-serbian-artists.xml");
  ASSERT_GE(f.releases.size(), 2u);
  EXPECT_EQ(f.releases[1].display_artist, "Slobodan Božinović");
  ASSERT_EQ(f.releases[1].artists.size(), 1u);
  EXPECT_EQ(f.releases[1].artists[0].name, "Slobodan Bozinovic");
}

// --- Versions and paths --------------------------------------------------------------------

// DDEX publishes the same cases in 4.2 and 4.3; what the result holds does not differ between
// them, apart from the files (4.3 wraps them in a DeliveryFile and marks clips apart), how P
// and C lines are wrapped, and the long-form sample's trailer type.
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
    std::string v42 = render(parsed(std::string("4.2/") + name), false);
    const std::string v43 = render(parsed(std::string("4.3/") + name), false);
    // 4.3 types the long-form sample's trailer as a video and moves "trailer" to its format.
    for (std::size_t at; (at = v42.find("| MusicalWorkTrailer |")) != std::string::npos;) {
      v42.replace(at, 22, "| LongFormMusicalWorkVideo |");
    }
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
