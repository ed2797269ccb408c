/*
 * Exercises flatten(), which turns an ErnMessage into a FlattenedMessage or fails with an error
 * naming the missing field. Apart from the empty-message test, the tests begin with
 * complete_message(), a message that flattens without error, and change just the part under test.
 * Edited messages then go through flat() when success is expected, or through failure_of() when
 * the reported path is the point. The small builders above complete_message() fill in the minimum
 * a valid party, recording, release or deal needs, so a field that a test does not set keeps its
 * model default.
 */
#include "transform/flatten.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cadenza {
namespace {

LocalizedText text(std::string s) { return LocalizedText{std::move(s)}; }

// Fills both halves of a party, so either one alone can later be cleared without making the party
// invalid.
PartyDescriptor party(std::string name, std::string id) {
  PartyDescriptor p;
  p.party_names.push_back(text(std::move(name)));
  p.party_ids.push_back(Identifier{std::move(id), IdentifierType::PartyId, {}});
  return p;
}

// Leaves resource_type at the model's default, which the complete-message test expects to read
// back as "SoundRecording". Pass std::nullopt for a recording without a duration.
Resource recording(std::string reference, std::string title, std::optional<Duration> duration) {
  Resource r;
  r.resource_reference = std::move(reference);
  r.titles.push_back(text(std::move(title)));
  r.duration = duration;
  return r;
}

// Derives the title from the reference, so release("R1", ...) is titled "Title of R1" and tests
// can tell releases apart by title. Disc numbers stay unset.
Release release(std::string reference, std::vector<std::string> resource_references) {
  Release r;
  r.release_reference = std::move(reference);
  // Reads the member because the parameter has already been moved from.
  r.titles.push_back(text("Title of " + r.release_reference));
  r.release_type = to_release_type("Album");
  for (std::string& ref : resource_references) r.resource_references.push_back({std::move(ref), {}});
  return r;
}

// Leaves the terms at their defaults; tests that need territories, dates or use types set them on
// the result.
Deal deal(std::string reference) {
  Deal d;
  d.deal_reference = std::move(reference);
  return d;
}

// A complete message: two releases over three recordings, one deal, sender and recipient.
ErnMessage complete_message() {
  ErnMessage m;
  // The version matters beyond its printed name: a release type is mandatory under 4.3, and
  // generated deal ids contain the version.
  m.version = ErnVersion::V4_3;
  m.message_header.message_id = "MSG-1";
  m.message_header.message_sender = party("Sender", "PADPIDA-S");
  m.message_header.message_recipient = party("Recipient", "PADPIDA-R");
  m.message_header.message_created_date_time = DateTime{1'700'000'000, 250};
  m.resources.push_back(recording("A1", "First", Duration{225, 0}));
  m.resources.push_back(recording("A2", "Second", Duration{3600, 0}));
  // 59.9 s: the fraction must survive in the track duration and in the total, but must not show in
  // the duration text.
  m.resources.push_back(recording("A3", "Third", Duration{59, 900'000'000}));
  m.releases.push_back(release("R1", {"A1", "A2", "A3"}));
  // Repeats A3, so the releases list four tracks between them while the message holds only three
  // recordings.
  m.releases.push_back(release("R2", {"A3"}));
  m.deals.push_back(deal("D1"));
  return m;
}

// The reported MissingField path, "" for success, "<other>" for any other error.
std::string failure_of(ErnMessage m) {
  Result<FlattenedMessage> r = flatten(std::move(m));
  if (r) return "";
  // get_if gives null when the error holds another alternative. "<other>" equals none of the
  // expected paths, so an error of the wrong kind fails the comparison too.
  const auto* missing = std::get_if<errors::MissingField>(&r.error().value);
  return missing ? missing->field : "<other>";
}

// For messages that should flatten. ADD_FAILURE marks the test as failed without ending it, so the
// caller carries on with an empty message; at() on its empty lists then throws, which also ends
// the test as a failure.
FlattenedMessage flat(ErnMessage m) {
  Result<FlattenedMessage> r = flatten(std::move(m));
  if (r) return std::move(r).value();
  const auto* missing = std::get_if<errors::MissingField>(&r.error().value);
  ADD_FAILURE() << "flatten failed: " << (missing ? missing->field : "<other>");
  return FlattenedMessage{};
}

TEST(FlattenTest, CompleteMessageResolvesTracksAndCountsTotals) {
  const FlattenedMessage f = flat(complete_message());

  EXPECT_EQ(f.message_id, "MSG-1");
  EXPECT_EQ(f.message_type, "NewReleaseMessage");
  EXPECT_EQ(f.sender, (FlattenedParty{"Sender", "PADPIDA-S"}));
  EXPECT_EQ(f.recipient, (FlattenedParty{"Recipient", "PADPIDA-R"}));
  EXPECT_EQ(f.message_date, (DateTime{1'700'000'000, 250}));
  EXPECT_EQ(f.version, "V4_3");
  EXPECT_FALSE(f.profile);

  ASSERT_EQ(f.releases.size(), 2u);
  const FlattenedRelease& r1 = f.releases[0];
  EXPECT_EQ(r1.release_id, "R1");
  EXPECT_EQ(r1.default_title, "Title of R1");
  EXPECT_EQ(r1.titles, Texts{text("Title of R1")});
  EXPECT_EQ(r1.release_type, "Album");
  // Without artists or an artist string the text is empty rather than an error.
  EXPECT_EQ(r1.display_artist, "");
  EXPECT_TRUE(r1.artists.empty());
  EXPECT_EQ(r1.track_count, 3u);
  // No reference carries a disc number, so the count is absent instead of 0 or 1.
  EXPECT_FALSE(r1.disc_count);
  ASSERT_EQ(r1.tracks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Positions are one-based.
    EXPECT_EQ(r1.tracks[i].position, i + 1);
    EXPECT_EQ(r1.tracks[i].display_artist, "");
    EXPECT_FALSE(r1.tracks[i].isrc);
  }
  EXPECT_EQ(r1.tracks[0].track_id, "A1");
  EXPECT_EQ(r1.tracks[1].title, "Second");
  EXPECT_EQ(r1.tracks[2].duration, (Duration{59, 900'000'000}));
  // Numbering restarts in each release: A3 is third in R1 and first in R2.
  EXPECT_EQ(f.releases[1].tracks.at(0).position, 1u);

  ASSERT_EQ(f.resources.size(), 3u);
  const FlattenedResource* a3 = f.resources.find("A3");
  // Ends the test here if the lookup fails, before the pointer is dereferenced below.
  ASSERT_NE(a3, nullptr);
  EXPECT_EQ(a3->resource_id, "A3");
  EXPECT_EQ(a3->resource_type, "SoundRecording");
  EXPECT_EQ(a3->title, "Third");
  EXPECT_EQ(a3->duration, (Duration{59, 900'000'000}));
  // Fails if even one of the four file facts is set, since the recording has no file to take them
  // from.
  EXPECT_FALSE(a3->file_size || a3->file_format || a3->bitrate || a3->sample_rate);

  ASSERT_EQ(f.deals.size(), 1u);
  EXPECT_EQ(f.deals[0].deal_id, "D1");

  EXPECT_EQ(f.stats.release_count, 2u);
  EXPECT_EQ(f.stats.deal_count, 1u);
  // R2 lists A3 again: each recording counts once in the message's totals.
  EXPECT_EQ(f.stats.track_count, 3u);
  // 225 + 3600 + 59 gives 3884 s, plus the 0.9 s of A3. Counting A3 again for R2 would give 3944.8
  // s.
  EXPECT_EQ(f.stats.total_duration, (Duration{225 + 3600 + 59, 900'000'000}));
}

// Seconds are cut, not rounded, and minutes never roll over into hours. 225 s is 3 * 60 + 45,
// hence "3:45"; 3600 s stays "60:00"; 59.9 s gives "0:59", where rounding would give "1:00".
TEST(FlattenTest, DurationTextIsMinutesAndZeroPaddedSecondsIgnoringNanoseconds) {
  const FlattenedMessage f = flat(complete_message());
  const std::vector<FlattenedTrack>& tracks = f.releases.at(0).tracks;
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].duration_text, "3:45");   // 225 s
  EXPECT_EQ(tracks[1].duration_text, "60:00");  // 3,600 s
  EXPECT_EQ(tracks[2].duration_text, "0:59");   // 59.9 s
}

TEST(FlattenTest, EmptyMessageFlattensToEmptyListsAndZeroStats) {
  ErnMessage m;
  // Both parties are still needed: the lists may be empty, but a party with neither name nor id is
  // an error.
  m.message_header.message_sender = party("S", "1");
  m.message_header.message_recipient = party("R", "2");
  const FlattenedMessage f = flat(std::move(m));
  EXPECT_TRUE(f.releases.empty());
  EXPECT_TRUE(f.resources.empty());
  EXPECT_TRUE(f.deals.empty());
  EXPECT_EQ(f.stats, FlattenedStats{});
}

// Each edit plants one defect, and a case applies one or more of them to a new complete message.
// With two defects present, the reported path reveals which check runs first. Changing the order
// of checks in flatten() therefore breaks the paired cases, even though each single defect is
// still found.
TEST(FlattenTest, EveryMissingFieldPathAndTheOrderThatDecidesWhichIsReported) {
  using Edit = std::function<void(ErnMessage&)>;
  const Edit no_release_title = [](ErnMessage& m) { m.releases[0].titles.clear(); };
  const Edit no_release_type = [](ErnMessage& m) { m.releases[0].release_type.reset(); };
  // Points the first track of R1 at a reference that no resource has. This gives the same path as
  // a resource without a title, so the path alone does not tell the two apart.
  const Edit unknown_reference = [](ErnMessage& m) {
    m.releases[0].resource_references[0].resource_reference = "NOPE";
  };
  // A2 is used by R1 alone, so the error arises while the tracks of the first release are
  // resolved.
  const Edit no_duration = [](ErnMessage& m) { m.resources[1].duration.reset(); };
  // Adds an untitled copy of A1 under a reference that no release uses. Resolving tracks never
  // reaches it, so only the later pass over the resources can report it.
  const Edit unreferenced_untitled = [](ErnMessage& m) {
    m.resources.push_back(m.resources[0]);
    m.resources.back().resource_reference = "UNUSED";
    m.resources.back().titles.clear();
  };
  // A party needs a name or an id (ERN requires the id and makes the name optional).
  const Edit no_sender = [](ErnMessage& m) { m.message_header.message_sender = {}; };
  // Assigning an empty descriptor removes names and ids together; removing just one of them would
  // still be valid.
  const Edit no_recipient = [](ErnMessage& m) { m.message_header.message_recipient = {}; };
  // The first artist lacks a role and the second lacks a name. Checking artist by artist would
  // report the role first; the expected path is the name, because names are checked for the whole
  // list before any role.
  const Edit artists_nameless_second = [](ErnMessage& m) {
    m.releases[0].display_artists = {DisplayArtist{{}, {text("A")}, {}},
                                     DisplayArtist{{"MainArtist"}, {}, {}}};
  };
  const Edit artist_nameless = [](ErnMessage& m) {
    m.releases[0].display_artists = {DisplayArtist{{"MainArtist"}, {}, {}}};
  };
  // Has a name but no role, so the name check passes and the role check is the one that fails.
  const Edit artist_roleless = [](ErnMessage& m) {
    m.releases[0].display_artists = {DisplayArtist{{}, {text("A")}, {}}};
  };

  struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"release without title", {no_release_title}, "Release/Title/TitleText"},
      {"artist without name", {artist_nameless}, "Artist/DisplayArtistName"},
      {"artist without role", {artist_roleless}, "Artist/ArtistRole"},
      {"release without type", {no_release_type}, "Release/ReleaseType"},
      {"reference to no resource", {unknown_reference}, "Resource/ReferenceTitle/TitleText"},
      {"referenced resource without title",
       {[](ErnMessage& m) { m.resources[2].titles.clear(); }},
       "Resource/ReferenceTitle/TitleText"},
      {"referenced resource without duration", {no_duration}, "Resource/Duration"},
      {"unreferenced resource without title", {unreferenced_untitled},
       "Resource/ReferenceTitle/TitleText"},
      {"sender without name or id", {no_sender}, "MessageSender/PartyName"},
      {"recipient without name or id", {no_recipient}, "MessageRecipient/PartyName"},
      // Within a release: title, artists (names before roles), type, then tracks.
      {"title before type", {no_release_type, no_release_title}, "Release/Title/TitleText"},
      {"names of all artists before any role", {artists_nameless_second},
       "Artist/DisplayArtistName"},
      {"artist before type", {no_release_type, artist_roleless}, "Artist/ArtistRole"},
      {"type before tracks", {unknown_reference, no_release_type}, "Release/ReleaseType"},
      {"title lookup before duration",
       {no_duration, [](ErnMessage& m) { m.resources[1].titles.clear(); }},
       "Resource/ReferenceTitle/TitleText"},
      // Releases in document order.
      {"first release decides",
       {no_duration, [](ErnMessage& m) { m.releases[1].release_type.reset(); }},
       "Resource/Duration"},
      {"second release reached after a complete first",
       {[](ErnMessage& m) { m.releases[1].release_type.reset(); }}, "Release/ReleaseType"},
      // Stages: releases, resources, header (deals never fail).
      {"releases before header", {no_sender, no_release_type}, "Release/ReleaseType"},
      {"releases before resources", {unreferenced_untitled, no_release_type},
       "Release/ReleaseType"},
      {"resources before header", {no_recipient, unreferenced_untitled},
       "Resource/ReferenceTitle/TitleText"},
      {"sender before recipient", {no_recipient, no_sender}, "MessageSender/PartyName"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the edits of one case cannot leak into the next.
    ErnMessage m = complete_message();
    for (const Edit& edit : c.edits) edit(m);
    // The case name is printed on failure, since the cases share this one expectation.
    EXPECT_EQ(failure_of(std::move(m)), c.path) << c.name;
  }
}

// A duration is demanded only when a release turns the recording into a track. The pass over the
// resources accepts its absence.
TEST(FlattenTest, UnreferencedRecordingWithoutDurationIsKeptWithAbsentDuration) {
  ErnMessage m = complete_message();
  m.resources.push_back(recording("LOOSE", "Loose", std::nullopt));
  const FlattenedMessage f = flat(std::move(m));
  const FlattenedResource* loose = f.resources.find("LOOSE");
  ASSERT_NE(loose, nullptr);
  EXPECT_FALSE(loose->duration);
  // Entries keep the order of the message, so the appended recording comes last.
  EXPECT_EQ(f.resources.entries().back().first, "LOOSE");
}

// Two rules for a repeated reference work side by side. Track lookup takes the first X; the
// resource map ends up with the last X, kept in the slot where X first appeared. Three resources
// thus become two entries: X with "Second X", then Y.
TEST(FlattenTest, DuplicateReferencesLookUpTheFirstAndMapTheLastAtTheFirstPosition) {
  ErnMessage m = complete_message();
  m.resources.clear();
  m.resources.push_back(recording("X", "First X", Duration{10, 0}));
  m.resources.back().resource_ids.push_back({"ISRC-FIRST", IdentifierType::Isrc, {}});
  m.resources.push_back(recording("Y", "Only Y", Duration{20, 0}));
  // The second X has no duration: a lookup that reached it would fail.
  m.resources.push_back(recording("X", "Second X", std::nullopt));
  m.resources.back().resource_ids.push_back({"ISRC-SECOND", IdentifierType::Isrc, {}});
  // The original releases must go as well, since they refer to A1, A2 and A3, which were cleared
  // above.
  m.releases = {release("R1", {"X", "Y"})};

  const FlattenedMessage f = flat(std::move(m));
  const FlattenedTrack& x = f.releases.at(0).tracks.at(0);
  EXPECT_EQ(x.title, "First X");
  EXPECT_EQ(x.duration, (Duration{10, 0}));
  EXPECT_EQ(x.isrc, "ISRC-FIRST");

  ASSERT_EQ(f.resources.size(), 2u);
  EXPECT_EQ(f.resources.entries()[0].first, "X");
  EXPECT_EQ(f.resources.entries()[1].first, "Y");
  EXPECT_EQ(f.resources.entries()[0].second.title, "Second X");
  EXPECT_EQ(f.resources.entries()[0].second.resource_id, "X");
  // The absent duration shows that the whole entry was replaced by the second X and not merged
  // with the first.
  EXPECT_FALSE(f.resources.entries()[0].second.duration);
}

// The lookup stops at the first A1 and does not move on to the later, titled one.
TEST(FlattenTest, DuplicateReferenceWhoseFirstRecordingIsUntitledFailsTheLookup) {
  ErnMessage m = complete_message();
  m.resources[0].titles.clear();
  m.resources.push_back(recording("A1", "Titled A1", Duration{1, 0}));
  EXPECT_EQ(failure_of(std::move(m)), "Resource/ReferenceTitle/TitleText");
}

TEST(FlattenTest, IsrcIsTheFirstIsrcIdentifier) {
  ErnMessage m = complete_message();
  // The GRid comes first to show that the choice goes by identifier type and not by position
  // alone; of the two ISRCs the earlier one wins.
  m.resources[0].resource_ids = {{"GRID-1", IdentifierType::Grid, {}},
                                 {"ISRC-1", IdentifierType::Isrc, {}},
                                 {"ISRC-2", IdentifierType::Isrc, {}}};
  EXPECT_EQ(flat(std::move(m)).releases.at(0).tracks.at(0).isrc, "ISRC-1");
}

// Each artist contributes its first name, joined by ", ", so "A alias" appears nowhere in the
// result. The first role becomes the main one, while the full list of roles is kept beside it.
TEST(FlattenTest, DisplayArtistsAreJoinedAndListedWithTheirFirstNameAndRole) {
  ErnMessage m = complete_message();
  m.releases[0].display_artists = {
      DisplayArtist{{"MainArtist", "Composer"}, {text("A"), text("A alias")}, {}},
      DisplayArtist{{"FeaturedArtist"}, {text("B")}, {}}};
  // Copies the release, because the flattened message is a temporary that ends with this
  // statement.
  const FlattenedRelease r = flat(std::move(m)).releases.at(0);
  EXPECT_EQ(r.display_artist, "A, B");
  EXPECT_EQ(r.artists,
            (std::vector<FlattenedArtist>{{"A", "MainArtist", {"MainArtist", "Composer"}},
                                          {"B", "FeaturedArtist", {"FeaturedArtist"}}}));
  // Tracks do not inherit the release's artists.
  EXPECT_EQ(r.tracks.at(0).display_artist, "");
}

// A recognised value prints as its bare name. An unrecognised one prints as Other("...") with the
// sender's text inside, and quotes, backslashes and newlines in that text are escaped.
TEST(FlattenTest, EnumerationsBecomeDebugNames) {
  ErnMessage m = complete_message();
  m.version = ErnVersion::V3_8_2;
  m.profile = MessageProfile::AudioAlbum;
  m.releases[0].release_type = to_release_type("Single");
  // The value itself holds a quote, one backslash and a real newline.
  m.releases[1].release_type = to_release_type("Classical\"Album\\\n");
  m.deals[0].terms.use_types = {to_use_type("Stream"), to_use_type("PermanentDownload")};
  m.deals[0].terms.commercial_model_types = {to_commercial_model_type("SubscriptionModel"),
                                             to_commercial_model_type("FreeOfChargeModel")};
  const FlattenedMessage f = flat(std::move(m));
  EXPECT_EQ(f.version, "V3_8_2");
  EXPECT_EQ(f.profile, "AudioAlbum");
  EXPECT_EQ(f.releases[0].release_type, "Single");
  // A raw string, so the backslashes seen here are literally in the output: the newline has become
  // a backslash followed by n.
  EXPECT_EQ(f.releases[1].release_type, R"(Other("Classical\"Album\\\n"))");
  EXPECT_EQ(f.deals.at(0).usage_rights,
            (std::vector<std::string>{"Stream", R"(Other("PermanentDownload"))"}));
  EXPECT_EQ(f.deals.at(0).commercial_model_types,
            (std::vector<std::string>{"SubscriptionModel", R"(Other("FreeOfChargeModel"))"}));
}

TEST(FlattenTest, ReleaseAndDealFieldsAreCopied) {
  ErnMessage m = complete_message();
  Release& r = m.releases[0];
  // A second title must not displace the first as default_title.
  r.titles.push_back(text("Second title"));
  r.subtitles = Texts{text("Live"), text("Remastered")};
  r.genres = {Genre{"Jazz", "Bebop"}, Genre{"Pop", std::nullopt}};
  r.release_date = DateTime{100, 0};
  r.original_release_date = DateTime{50, 0};
  r.label_name = "Label";
  // Discs 1 and 3 are named and the middle track has none. The expected disc count of 3 follows
  // the highest number, not the two distinct ones.
  r.resource_references[0].disc_number = 1;
  r.resource_references[2].disc_number = 3;
  m.releases[1].subtitles = Texts{};
  m.releases[1].genres = {Genre{"Rock", std::nullopt}};

  Deal& d = m.deals[0];
  d.release_references = {"R1"};
  d.terms.territory_codes = {"GB", "US"};
  d.terms.start_date = DateTime{10, 0};
  d.terms.validity_period = ValidityPeriod{DateTime{10, 0}, DateTime{20, 0}};
  m.deals.push_back(deal("D2"));
  // This deal has a period with a start but no start_date of its own.
  m.deals.back().terms.validity_period = ValidityPeriod{DateTime{30, 0}, std::nullopt};

  const FlattenedMessage f = flat(std::move(m));
  const FlattenedRelease& r1 = f.releases.at(0);
  EXPECT_EQ(r1.default_title, "Title of R1");
  EXPECT_EQ(r1.titles.size(), 2u);
  EXPECT_EQ(r1.subtitle, "Live");
  EXPECT_EQ(r1.genre, "Jazz");
  EXPECT_EQ(r1.sub_genre, "Bebop");
  EXPECT_EQ(r1.release_date, (DateTime{100, 0}));
  EXPECT_EQ(r1.original_release_date, (DateTime{50, 0}));
  EXPECT_EQ(r1.label_name, "Label");
  EXPECT_EQ(r1.disc_count, 3u);
  EXPECT_EQ(r1.tracks[0].disc_number, 1);
  EXPECT_FALSE(r1.tracks[1].disc_number);

  const FlattenedRelease& r2 = f.releases.at(1);
  EXPECT_FALSE(r2.subtitle);  // present but empty list
  EXPECT_EQ(r2.genre, "Rock");
  EXPECT_FALSE(r2.sub_genre);
  EXPECT_FALSE(r2.release_date);
  EXPECT_FALSE(r2.label_name);

  ASSERT_EQ(f.deals.size(), 2u);
  EXPECT_EQ(f.deals[0].release_references, std::vector<std::string>{"R1"});
  EXPECT_EQ(f.deals[0].territories, (std::vector<std::string>{"GB", "US"}));
  EXPECT_TRUE(f.deals[0].restrictions.empty());
  EXPECT_EQ(f.deals[0].start_date, (DateTime{10, 0}));
  EXPECT_EQ(f.deals[0].end_date, (DateTime{20, 0}));
  // The start of the validity period is not used to fill start_date, whereas end_date does come
  // from the period, as the first deal shows.
  EXPECT_FALSE(f.deals[1].start_date);
  EXPECT_FALSE(f.deals[1].end_date);
  EXPECT_EQ(f.stats.deal_count, 2u);
}

// Images and texts are dropped from the track list and need no duration; sound, video and MIDI
// become tracks.
TEST(FlattenTest, TracksAreTheReferencesToPlayableResources) {
  ErnMessage m = complete_message();
  Resource cover = recording("COVER", "Image V4_3", std::nullopt);
  cover.resource_type = ResourceType::Image;
  Resource booklet = recording("BOOKLET", "Text V4_3", std::nullopt);
  booklet.resource_type = ResourceType::Text;
  Resource video = recording("V1", "Clip", Duration{61, 0});
  video.resource_type = ResourceType::Video;
  video.resource_ids = {{"ISRC-V", IdentifierType::Isrc, {}}};
  Resource midi = recording("M1", "Ringtone", Duration{20, 0});
  midi.resource_type = ResourceType::MIDI;
  // Appends after the three original recordings, so the cover is resources[3] and the video
  // resources[5]; the index edits at the end rely on this order.
  for (Resource* r : {&cover, &booklet, &video, &midi}) m.resources.push_back(*r);
  m.releases[0] = release("R1", {"COVER", "A1", "BOOKLET", "V1", "M1"});

  // Passes a copy, because the message is edited and flattened again below.
  const FlattenedMessage f = flat(m);
  const FlattenedRelease& r1 = f.releases.at(0);
  ASSERT_EQ(r1.tracks.size(), 3u);
  EXPECT_EQ(r1.track_count, 3u);
  EXPECT_EQ(r1.tracks[0].track_id, "A1");
  EXPECT_EQ(r1.tracks[1].track_id, "V1");
  EXPECT_EQ(r1.tracks[1].isrc, "ISRC-V");
  // Positions count tracks, not references: the video is the fourth reference but the second
  // track.
  EXPECT_EQ(r1.tracks[1].position, 2u);
  EXPECT_EQ(r1.tracks[2].track_id, "M1");
  // A1, V1 and M1 from R1 make three, and A3 from R2 is the fourth.
  EXPECT_EQ(f.stats.track_count, 4u);  // and R2's one
  EXPECT_EQ(f.resources.find("COVER")->resource_type, "Image");
  EXPECT_EQ(f.resources.find("COVER")->duration, std::nullopt);

  // A reference that names no resource at all still fails; one to a playable resource
  // without a duration too.
  m.releases[0].resource_references.push_back({"MISSING", {}});
  EXPECT_EQ(failure_of(m), "Resource/ReferenceTitle/TitleText");
  // The unknown reference has to go first, or its error could hide the missing duration tested
  // next.
  m.releases[0].resource_references.pop_back();
  m.resources[3].duration.reset();  // the first image: no track, no duration needed
  m.resources[5].duration.reset();  // the video
  EXPECT_EQ(failure_of(std::move(m)), "Resource/Duration");
}

// The sender's ready-made artist string wins over the names joined from the artist list, for
// releases and recordings alike. The structured list is still filled from the artists.
TEST(FlattenTest, DisplayArtistTextPrefersTheMessagesOwnString) {
  ErnMessage m = complete_message();
  m.releases[0].display_artists = {DisplayArtist{{"MainArtist"}, {text("A")}, {}},
                                   DisplayArtist{{"FeaturedArtist"}, {text("B")}, {}}};
  // Both releases get the same artists, so the string is the only cause of the different texts.
  m.releases[1].display_artists = m.releases[0].display_artists;
  m.releases[1].display_artist_name = "A feat. B";
  // The three recordings cover three sources: an artist list, nothing at all, and a ready-made
  // string. They yield "Solo", an empty text and "Duo".
  m.resources[0].display_artists = {DisplayArtist{{"MainArtist"}, {text("Solo")}, {}}};
  m.resources[2].display_artist_name = "Duo";
  const FlattenedMessage f = flat(std::move(m));
  EXPECT_EQ(f.releases[0].display_artist, "A, B");
  EXPECT_EQ(f.releases[1].display_artist, "A feat. B");
  EXPECT_EQ(f.releases[1].artists,
            (std::vector<FlattenedArtist>{{"A", "MainArtist", {"MainArtist"}},
                                          {"B", "FeaturedArtist", {"FeaturedArtist"}}}));
  // A track shows its recording's artist text.
  EXPECT_EQ(f.releases[0].tracks.at(0).display_artist, "Solo");
  EXPECT_EQ(f.releases[0].tracks.at(1).display_artist, "");
  EXPECT_EQ(f.releases[0].tracks.at(2).display_artist, "Duo");
}

// The made-up id joins the version name and the one-based position among all deals. The named deal
// in the middle still uses up a position, so the last one ends in 3, not 2.
TEST(FlattenTest, DealsWithoutAReferenceAreNamedByTheirPosition) {
  ErnMessage m = complete_message();
  m.version = ErnVersion::V4_2;
  m.deals = {Deal{}, deal("D2"), Deal{}};
  const FlattenedMessage f = flat(std::move(m));
  ASSERT_EQ(f.deals.size(), 3u);
  EXPECT_EQ(f.deals[0].deal_id, "DEAL_V4_2_1");
  EXPECT_EQ(f.deals[1].deal_id, "D2");
  EXPECT_EQ(f.deals[2].deal_id, "DEAL_V4_2_3");
}

// The half that is absent becomes an empty string in the flattened party.
TEST(FlattenTest, APartyNeedsANameOrAnId) {
  ErnMessage m = complete_message();
  m.message_header.message_sender.party_names.clear();
  m.message_header.message_recipient.party_ids.clear();
  const FlattenedMessage f = flat(std::move(m));
  EXPECT_EQ(f.sender, (FlattenedParty{"", "PADPIDA-S"}));
  EXPECT_EQ(f.recipient, (FlattenedParty{"Recipient", ""}));
}

TEST(FlattenTest, ReleaseTypeIsRequiredWhereTheVersionRequiresIt) {
  for (ErnVersion v : {ErnVersion::V4_2, ErnVersion::V4_3}) {
    ErnMessage m = complete_message();
    m.version = v;
    // Uses the second release, so the first must pass before the error appears.
    m.releases[1].release_type.reset();
    EXPECT_EQ(failure_of(std::move(m)), "Release/ReleaseType");
  }
  ErnMessage m = complete_message();
  m.version = ErnVersion::V3_8_2;  // optional in ERN 3.8.x
  m.releases[1].release_type.reset();
  // Where the type is optional, its absence flattens to an empty string.
  EXPECT_EQ(flat(std::move(m)).releases.at(1).release_type, "");
}

}  // namespace
}  // namespace cadenza
