/*
 * Checks with GoogleTest how the message graph turns text into enum values and back, what its
 * default headers, releases and resources hold, and whether a copied message is fully independent.
 * The enum tests send text through the to_* functions and read it back with debug_name, so each
 * side checks the other. The copy tests start from one builder that returns an equal, richly
 * filled message on each call, which lets a fresh call serve as the reference value. The tests
 * share no mutable state and can run in any order.
 */
#include "model/graph.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace cadenza {
namespace {

TEST(GraphEnumTest, NamedTextsMapToTheirValueAndBackToTheSameName) {
  // Each text goes in through the parser and must come out of debug_name unchanged. The check
  // against Other comes first so that a failure shows whether the text went unrecognised or was
  // merely printed wrongly; the streamed text tells which loop entry failed.
  for (std::string_view text : {"Album", "Single", "EP", "Compilation"}) {
    const ReleaseType v = to_release_type(text);
    EXPECT_NE(v.name, ReleaseTypeName::Other) << text;
    EXPECT_EQ(debug_name(v), text);
  }
  for (std::string_view text : {"PayAsYouGoModel", "SubscriptionModel", "AdSupportedModel"}) {
    const CommercialModelType v = to_commercial_model_type(text);
    EXPECT_NE(v.name, CommercialModelTypeName::Other) << text;
    EXPECT_EQ(debug_name(v), text);
  }
  for (std::string_view text : {"Stream", "Download", "OnDemandStream", "NonInteractiveStream"}) {
    const UseType v = to_use_type(text);
    EXPECT_NE(v.name, UseTypeName::Other) << text;
    EXPECT_EQ(debug_name(v), text);
  }
  // A round trip alone would still pass if parser and printer swapped the same two values, so one
  // constant per type is pinned directly.
  EXPECT_EQ(to_release_type("Single").name, ReleaseTypeName::Single);
  EXPECT_EQ(to_commercial_model_type("AdSupportedModel").name,
            CommercialModelTypeName::AdSupportedModel);
  EXPECT_EQ(to_use_type("OnDemandStream").name, UseTypeName::OnDemandStream);
}

TEST(GraphEnumTest, MappingIsExactAndCaseSensitive) {
  // Comparing whole values checks both halves of the fallback: the name is Other and the input is
  // kept exactly, including its case and the trailing space in "Album ". The outer parentheses are
  // needed because the preprocessor would otherwise split the macro arguments at the comma inside
  // the braces.
  EXPECT_EQ(to_release_type("album"), (ReleaseType{ReleaseTypeName::Other, "album"}));
  EXPECT_EQ(to_release_type("Album "), (ReleaseType{ReleaseTypeName::Other, "Album "}));
  // This text ends in the known name "Album", so matching by suffix or substring would wrongly
  // accept it.
  EXPECT_EQ(to_release_type("ClassicalAlbum"),
            (ReleaseType{ReleaseTypeName::Other, "ClassicalAlbum"}));
  EXPECT_EQ(to_commercial_model_type("subscriptionmodel"),
            (CommercialModelType{CommercialModelTypeName::Other, "subscriptionmodel"}));
  EXPECT_EQ(to_use_type("stream"), (UseType{UseTypeName::Other, "stream"}));
  EXPECT_EQ(to_use_type("PermanentDownload"), (UseType{UseTypeName::Other, "PermanentDownload"}));
}

// Text held by Other is printed quoted and escaped, which keeps it distinguishable from a known
// name: Other("Album") can't be confused with Album.
TEST(GraphEnumTest, OtherIsWrittenWithTheDebugRenderingOfItsText) {
  struct Case {
    std::string text;
    std::string name;
  };
  const Case cases[] = {
      {"ClassicalAlbum", R"(Other("ClassicalAlbum"))"},
      {"", R"(Other(""))"},
      {R"(say "hi")", R"(Other("say \"hi\""))"},
      {R"(a\b)", R"(Other("a\\b"))"},
      {std::string("t\tr\rn\nz\0", 8), R"(Other("t\tr\rn\nz\0"))"},
      {"\x01\x1f\x7f", R"(Other("\u{1}\u{1f}\u{7f}"))"},
      {"Caf\xc3\xa9", "Other(\"Caf\xc3\xa9\")"},
  };
  for (const Case& c : cases) {
    // The same text runs through all three overloads, so their escaping can't drift apart.
    EXPECT_EQ(debug_name(ReleaseType{ReleaseTypeName::Other, c.text}), c.name);
    EXPECT_EQ(debug_name(CommercialModelType{CommercialModelTypeName::Other, c.text}), c.name);
    EXPECT_EQ(debug_name(UseType{UseTypeName::Other, c.text}), c.name);
  }
}

// These enumerations carry no free text, so the result is the bare enumerator name. Nothing here
// iterates over the values, so a new enumerator needs its own line to be covered.
TEST(GraphEnumTest, ClosedEnumerationsUseTheirValueNames) {
  EXPECT_EQ(debug_name(ResourceType::SoundRecording), "SoundRecording");
  EXPECT_EQ(debug_name(ResourceType::Video), "Video");
  EXPECT_EQ(debug_name(ResourceType::Image), "Image");
  EXPECT_EQ(debug_name(ResourceType::Text), "Text");
  EXPECT_EQ(debug_name(ResourceType::SheetMusic), "SheetMusic");
  EXPECT_EQ(debug_name(ResourceType::MIDI), "MIDI");
  EXPECT_EQ(debug_name(ResourceType::Software), "Software");
  EXPECT_EQ(debug_name(ResourceType::UserDefinedResource), "UserDefinedResource");
  EXPECT_EQ(debug_name(MessageType::NewReleaseMessage), "NewReleaseMessage");
  EXPECT_EQ(debug_name(MessageType::UpdateReleaseMessage), "UpdateReleaseMessage");
  EXPECT_EQ(debug_name(MessageType::TakedownMessage), "TakedownMessage");
  EXPECT_EQ(debug_name(MessageProfile::AudioAlbum), "AudioAlbum");
  EXPECT_EQ(debug_name(MessageProfile::AudioSingle), "AudioSingle");
  EXPECT_EQ(debug_name(MessageProfile::Video), "Video");
  EXPECT_EQ(debug_name(MessageProfile::Mixed), "Mixed");
}

TEST(GraphDefaultsTest, HeaderHasVersionedIdEmptyPartiesAndTheCurrentTime) {
  // The clock is read on both sides of the call, so the header's time can be bounded without
  // knowing it exactly. Both bounds are inclusive because all three readings may fall in the same
  // second.
  const DateTime before = now_utc();
  const MessageHeader header = default_header(ErnVersion::V4_3);
  const DateTime after = now_utc();

  EXPECT_EQ(header.message_id, "MSG_V4_3");
  EXPECT_EQ(header.message_sender, PartyDescriptor{});
  EXPECT_EQ(header.message_recipient, PartyDescriptor{});
  EXPECT_FALSE(header.message_thread_id);
  EXPECT_EQ(header.message_type, MessageType::NewReleaseMessage);
  EXPECT_GE(header.message_created_date_time.unix_seconds, before.unix_seconds);
  EXPECT_LE(header.message_created_date_time.unix_seconds, after.unix_seconds);
  // A clock stuck at zero would satisfy both bounds above, so a fixed lower limit rules that out.
  EXPECT_GT(header.message_created_date_time.unix_seconds, 1'600'000'000);
}

TEST(GraphDefaultsTest, RecordsAndTitlesCarryTheVersionName) {
  EXPECT_EQ(default_header(ErnVersion::V3_8_2).message_id, "MSG_V3_8_2");

  Release release;
  // The reference is filled in while titles and type stay empty; the default title text comes from
  // a separate function, checked below.
  set_release_defaults(release, ErnVersion::V4_2);
  EXPECT_EQ(release.release_reference, "R_V4_2");
  EXPECT_TRUE(release.titles.empty());
  EXPECT_FALSE(release.release_type);
  EXPECT_TRUE(release.resource_references.empty());
  EXPECT_TRUE(release.display_artists.empty());
  // Position-independent: every release without a reference gets the same one.
  Release another;
  set_release_defaults(another, ErnVersion::V4_2);
  EXPECT_EQ(another.release_reference, release.release_reference);

  Resource resource;
  set_resource_defaults(resource, ErnVersion::V3_8_2);
  EXPECT_EQ(resource.resource_reference, "RES_V3_8_2");
  // With no type argument, the resource becomes a SoundRecording.
  EXPECT_EQ(resource.resource_type, ResourceType::SoundRecording);
  EXPECT_TRUE(resource.titles.empty());
  EXPECT_FALSE(resource.duration);

  // Titles use spaced words, "Sound Recording" and "Sheet Music", whereas debug_name gives
  // "SoundRecording" and "SheetMusic", so the two texts are not interchangeable.
  EXPECT_EQ(default_release_title(ErnVersion::V4_3), "Release V4_3");
  EXPECT_EQ(default_resource_title(ErnVersion::V3_8_2), "Sound Recording V3_8_2");
  EXPECT_EQ(default_resource_title(ErnVersion::V4_2), "Sound Recording V4_2");
  EXPECT_EQ(default_resource_title(ErnVersion::V4_3, ResourceType::Video), "Video V4_3");
  EXPECT_EQ(default_resource_title(ErnVersion::V4_3, ResourceType::Image), "Image V4_3");
  EXPECT_EQ(default_resource_title(ErnVersion::V4_3, ResourceType::Text), "Text V4_3");
  EXPECT_EQ(default_resource_title(ErnVersion::V4_3, ResourceType::SheetMusic),
            "Sheet Music V4_3");
  Resource image;
  set_resource_defaults(image, ErnVersion::V4_2, ResourceType::Image);
  EXPECT_EQ(image.resource_type, ResourceType::Image);
}

// Long texts so that no string is held in its small-buffer storage.
ErnMessage full_message() {
  // Every value below is fixed, so two calls compare equal; reading the clock or a counter here
  // would break the final comparison in the mutation test. That test also indexes element 0 of
  // many lists and dereferences many optionals, so removing an entry here can make its accesses
  // invalid.
  ErnMessage m;
  m.version = ErnVersion::V4_2;
  m.message_header.message_id = "message-identifier-long-enough-for-the-heap";
  m.message_header.message_sender.party_ids.push_back({"PADPIDA-sender-party-id", {}, {}});
  m.message_header.message_sender.party_names.push_back({"Sender party name on the heap"});
  m.message_header.message_recipient.party_ids.push_back({"PADPIDA-recipient-party", {}, {}});
  m.message_header.message_thread_id = "thread-identifier-long-enough-to-allocate";
  // The nonzero second field matters: the mutation test sets nanoseconds to 0, which must be a
  // real change.
  m.message_header.message_created_date_time = DateTime{1'700'000'000, 5};

  Resource resource;
  resource.resource_reference = "resource-reference-long-enough-1";
  resource.resource_ids.push_back({"GBAYE0000000000001", IdentifierType::Isrc, {}});
  resource.titles.push_back({"A sound recording title of some length"});
  resource.duration = Duration{225, 1};
  resource.resource_type = ResourceType::Video;
  resource.display_artists.push_back({{"FeaturedArtist-role-long"}, {{"A featured artist"}}, {}});
  resource.display_artist_name = "A recording's display artist name";
  m.resources.push_back(resource);
  m.parties.push_back({"party-reference-long-enough-1", "A party's name long enough"});

  Release release;
  release.release_reference = "release-reference-long-enough-1";
  release.release_ids.push_back({"A1-GRID-IDENTIFIER-LONG", IdentifierType::Grid, {}});
  release.titles.push_back({"A release title long enough to allocate"});
  release.subtitles = Texts{{"A subtitle long enough to allocate"}};
  release.release_type = ReleaseType{ReleaseTypeName::Other, "A release type of our own"};
  release.genres.push_back({"A genre name long enough", "A sub-genre name long enough"});
  // Links between records are repeated text, not pointers: this string equals the resource's
  // reference above, so a copied message needs no relinking.
  release.resource_references.push_back({"resource-reference-long-enough-1", 2});
  release.display_artists.push_back({{"MainArtist-role-long-enough"},
                                     {{"An artist name, long"}},
                                     "party-reference-long-enough-1"});
  release.display_artist_name = "A display artist name long enough";
  release.label_reference = "label-party-reference-long-enough";
  release.release_date = DateTime{1'600'000'000, 0};
  release.label_name = "A label name long enough to allocate";
  m.releases.push_back(release);

  Deal deal;
  deal.deal_reference = "deal-reference-long-enough-to-allocate";
  deal.release_references.push_back("release-reference-long-enough-1");
  deal.terms.territory_codes.push_back("Worldwide-territory-code-long");
  deal.terms.commercial_model_types.push_back(
      {CommercialModelTypeName::Other, "A commercial model of our own"});
  deal.terms.use_types.push_back({UseTypeName::Other, "A use type of our own making"});
  deal.terms.validity_period = ValidityPeriod{DateTime{1, 0}, DateTime{2, 0}};
  deal.terms.start_date = DateTime{1, 0};
  m.deals.push_back(deal);
  m.profile = MessageProfile::Mixed;
  return m;
}

TEST(GraphCopyTest, CopyEqualsTheOriginalAndSharesNoStorage) {
  const ErnMessage original = full_message();
  ErnMessage copy = original;
  // A fatal assertion, because the lines below index into the copy's lists, which would be
  // undefined if those came out empty.
  ASSERT_EQ(copy, original);

  // These compare addresses, not characters. Long text matters here: a short string stored inside
  // its own object would have a different address in any case, and the check would prove nothing.
  EXPECT_NE(copy.message_header.message_id.data(), original.message_header.message_id.data());
  EXPECT_NE(copy.resources.data(), original.resources.data());
  EXPECT_NE(copy.resources[0].titles[0].text.data(), original.resources[0].titles[0].text.data());
  EXPECT_NE(copy.releases[0].subtitles->data(), original.releases[0].subtitles->data());
  EXPECT_NE(copy.releases[0].display_artists[0].names[0].text.data(),
            original.releases[0].display_artists[0].names[0].text.data());
  EXPECT_NE(copy.deals[0].terms.use_types[0].other.data(),
            original.deals[0].terms.use_types[0].other.data());
}

TEST(GraphCopyTest, ChangingEveryPartOfTheCopyLeavesTheOriginalUnchanged) {
  const ErnMessage original = full_message();
  ErnMessage copy = original;

  // Most edits overwrite a character in place, since that would show through a shared buffer,
  // whereas assigning a new string might only replace the copy's own. No edited text starts with
  // 'X', so each such write is a real change.
  copy.message_header.message_id[0] = 'X';
  copy.message_header.message_sender.party_names[0].text += "!";
  copy.message_header.message_recipient.party_ids[0].value.clear();
  copy.message_header.message_thread_id.reset();
  copy.message_header.message_created_date_time.nanoseconds = 0;
  copy.resources[0].resource_ids[0].value[0] = 'X';
  copy.resources[0].titles[0].text[0] = 'X';
  copy.resources[0].duration->seconds = 1;
  copy.releases[0].release_ids[0].id_type = IdentifierType::Icpn;
  copy.releases[0].titles[0].text[0] = 'X';
  (*copy.releases[0].subtitles)[0].text[0] = 'X';
  copy.releases[0].release_type->other[0] = 'X';
  copy.releases[0].genres[0].sub_genre->at(0) = 'X';
  copy.releases[0].resource_references[0].resource_reference[0] = 'X';
  copy.releases[0].resource_references[0].disc_number = 7;
  copy.releases[0].display_artists[0].roles[0][0] = 'X';
  copy.releases[0].label_name->at(0) = 'X';
  copy.releases[0].label_reference->at(0) = 'X';
  copy.releases[0].display_artist_name->at(0) = 'X';
  copy.releases[0].display_artists[0].party_reference->at(0) = 'X';
  copy.resources[0].display_artists[0].names[0].text[0] = 'X';
  copy.resources[0].display_artist_name->at(0) = 'X';
  copy.parties[0].name->at(0) = 'X';
  copy.deals[0].deal_reference->at(0) = 'X';
  copy.deals[0].release_references[0][0] = 'X';
  copy.deals[0].terms.territory_codes[0][0] = 'X';
  copy.deals[0].terms.commercial_model_types[0].other[0] = 'X';
  copy.deals[0].terms.use_types[0].other[0] = 'X';
  copy.deals[0].terms.validity_period->end.reset();
  // Passing an element of the same vector is allowed even if push_back reallocates. The structural
  // changes come last because the edits above still need the releases that clear() removes.
  copy.resources.push_back(copy.resources[0]);
  copy.releases.clear();

  // The reference is built anew instead of being saved as another copy, because a copy that shared
  // storage would change along with the original and hide the error.
  EXPECT_EQ(original, full_message());
  // Confirms that equality notices the edits, so the check above is not passing merely because the
  // comparison ignores differences.
  EXPECT_NE(copy, original);
}

}  // namespace
}  // namespace cadenza
