/*
 * Writes one synthetic ERN 4.3 message by plain string appends, without an XML library.
 * generate_ern43 draws an album at a time from a single Random and hands it to the writers, which
 * append its party, recordings, release and deal to separate strings, joined once the size is
 * reached. Those parts refer to each other through numbers alone: P, R and D carry the album's
 * index and A the track's running number. Each draw advances the shared state, so adding, dropping
 * or reordering one changes everything generated after it.
 */
#include "ern_generator.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace cadenza::bench {

namespace {

// A 64-bit linear congruential generator whose arithmetic wraps modulo 2^64. Its sequence does not
// depend on the standard library, unlike the std distributions, whose results may differ between
// implementations.
class Random {
 public:
  // One step is applied to the seed itself, so seed 0 also starts from a non-zero state.
  explicit Random(unsigned seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Takes the top 31 bits, because the low bits of such a generator repeat with very short
    // periods. Results lie in 0 to 2^31 - 1.
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1; n must not be 0. The modulo favours small results very slightly, which is
  // negligible for the small ranges used here.
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 16> kWords = {
    "Midnight", "River", "Echo",   "Golden", "Silent", "Neon",     "Summer", "Glass",
    "Wild",     "Paper", "Velvet", "Ocean",  "Ember",  "Northern", "Static", "Hollow"};
constexpr std::array<std::string_view, 12> kNouns = {"Lights", "Dreams", "Road",    "Heart",
                                                     "Sky",    "Garden", "Tide",    "City",
                                                     "Fire",   "Waves",  "Letters", "Machines"};
// These strings go into the document as they stand, so an entry must already be escaped XML, as
// the one with &amp; is. The accented and Cyrillic names put multi-byte UTF-8 into the text.
constexpr std::array<std::string_view, 10> kArtists = {
    "The Night Owls",           "Luna Vega",    "Kaito Mori",       "Élodie Marchand",
    "Björk Sveinsdóttir",       "DJ Paradox",   "Ana Lucía Ortega", "The Copper Pines",
    "Zoë &amp; the Satellites", "Марина Орлова"};
constexpr std::array<std::string_view, 6> kGenres = {"Pop",  "Rock",    "Electronic",
                                                     "Jazz", "Hip-Hop", "Classical"};
constexpr std::array<std::string_view, 5> kTerritories = {"Worldwide", "DE", "US", "GB", "JP"};
constexpr std::array<std::string_view, 3> kModels = {"SubscriptionModel", "AdSupportedModel",
                                                     "PayAsYouGoModel"};
constexpr std::array<std::string_view, 3> kUses = {"OnDemandStream", "NonInteractiveStream",
                                                   "PermanentDownload"};

// Pads with leading zeros up to width and never truncates: number(42, 7) gives "0000042", while a
// number longer than width comes back whole and lengthens the identifier built from it.
std::string number(std::size_t n, int width) {
  std::string digits = std::to_string(n);
  // The comparison guards the subtraction, which is unsigned and would wrap for a number longer
  // than width.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Appends to out rather than replacing it, and takes two draws, the word before the noun.
void title(Random& rnd, std::string& out) {
  out += rnd.pick(kWords);
  out += ' ';
  out += rnd.pick(kNouns);
}

// Leaves the root element open; generate_ern43 closes it after the last list.
void header(std::string& out) {
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ern:NewReleaseMessage xmlns:ern=\"http://ddex.net/xml/ern/43\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://ddex.net/xml/ern/43 "
      "http://ddex.net/xml/ern/43/release-notification.xsd\" "
      "AvsVersionId=\"4\" LanguageAndScriptCode=\"en\">\n"
      "  <MessageHeader>\n"
      "    <MessageThreadId>THREAD-BENCH-0001</MessageThreadId>\n"
      "    <MessageId>MSG-BENCH-0001</MessageId>\n"
      "    <MessageSender>\n"
      "      <PartyId>PADPIDA2014120301U</PartyId>\n"
      "      <PartyName><FullName>Cadenza Music GmbH &amp; Co. KG</FullName></PartyName>\n"
      "    </MessageSender>\n"
      "    <MessageRecipient>\n"
      "      <PartyId>PADPIDA2011072101T</PartyId>\n"
      "      <PartyName><FullName>Example Streaming Service</FullName></PartyName>\n"
      "    </MessageRecipient>\n"
      "    <MessageCreatedDateTime>2024-01-15T10:30:00+01:00</MessageCreatedDateTime>\n"
      "    <MessageControlType>LiveMessage</MessageControlType>\n"
      "  </MessageHeader>\n";
}

// What the writers share about one album. Its tracks hold the consecutive numbers from first_track
// to first_track + tracks - 1.
struct Album {
  std::size_t index;
  std::size_t first_track;
  std::size_t tracks;
  std::string artist;
  std::string title;
};

// Here track is the number running through the whole message, not the position on the album. Three
// draws are made per recording: the length, then the two words of its own title.
void sound_recording(Random& rnd, const Album& album, std::size_t track, std::string& out) {
  const std::string ref = "A" + std::to_string(track);
  // 120 to 419 seconds, written below as minutes and unpadded seconds: 185 becomes PT3M5S.
  const unsigned seconds = 120 + rnd.below(300);
  out += "    <SoundRecording>\n      <ResourceReference>" + ref + "</ResourceReference>\n";
  out += "      <Type>MusicalWorkSoundRecording</Type>\n";
  out += "      <SoundRecordingId><ISRC>DEA12" + number(track, 7) + "</ISRC></SoundRecordingId>\n";
  out += "      <SoundRecordingEdition><ResourceId><ISRC>DEA12" + number(track, 7) +
         "</ISRC></ResourceId><PLine><Year>2024</Year><PLineText>(P) 2024 Cadenza Music GmbH &amp; "
         "Co. KG</PLineText></PLine></SoundRecordingEdition>\n";
  out += "      <Title><TitleText>";
  title(rnd, out);
  out += "</TitleText></Title>\n      <DisplayTitleText LanguageAndScriptCode=\"en\">";
  out += album.title;
  // Turns the running number into a position counted from 1: with first_track 9, track 11 is shown
  // as Track 3.
  out += " (Track " + std::to_string(track - album.first_track + 1) + ")</DisplayTitleText>\n";
  out += "      <DisplayArtistName>" + album.artist + "</DisplayArtistName>\n";
  out +=
      "      <DisplayArtist SequenceNumber=\"1\"><PartyName><FullName>" + album.artist +
      "</FullName></PartyName><DisplayArtistRole>MainArtist</DisplayArtistRole></DisplayArtist>\n";
  out += "      <Contributor SequenceNumber=\"1\"><ContributorPartyReference>P" +
         std::to_string(album.index) +
         "</ContributorPartyReference><Role>Producer</Role></Contributor>\n";
  out += "      <Duration>PT" + std::to_string(seconds / 60) + "M" + std::to_string(seconds % 60) +
         "S</Duration>\n";
  out += "      <ParentalWarningType>NotExplicit</ParentalWarningType>\n    </SoundRecording>\n";
}

void release(Random& rnd, const Album& album, std::string& out) {
  out += "    <Release>\n      <ReleaseReference>R" + std::to_string(album.index) +
         "</ReleaseReference>\n";
  out += album.tracks == 1 ? "      <ReleaseType>Single</ReleaseType>\n"
                           : "      <ReleaseType>Album</ReleaseType>\n";
  out += "      <ReleaseId><GRid>A10302B" + number(album.index, 10) + "X</GRid><ICPN>40" +
         number(album.index, 11) + "</ICPN></ReleaseId>\n";
  out += "      <ReleaseTitle><TitleText>" + album.title + "</TitleText></ReleaseTitle>\n";
  out += "      <DisplayTitleText LanguageAndScriptCode=\"en\">" + album.title +
         "</DisplayTitleText>\n";
  out += "      <DisplayArtistName>" + album.artist + "</DisplayArtistName>\n";
  out += "      <DisplayArtist SequenceNumber=\"1\"><PartyName><FullName>" + album.artist +
         "</FullName></PartyName><ArtistRole>MainArtist</ArtistRole></DisplayArtist>\n";
  out += "      <ReleaseLabelReference>PL1</ReleaseLabelReference>\n";
  out +=
      "      <PLine><Year>2024</Year><PLineText>(P) 2024 Cadenza Music GmbH &amp; Co. "
      "KG</PLineText></PLine>\n";
  out += "      <Genre><GenreText>";
  out += rnd.pick(kGenres);
  // The month stays within 1 to 9, so the fixed 0 before it always gives two digits.
  out += "</GenreText></Genre>\n      <ReleaseDate>2024-0" + std::to_string(1 + rnd.below(9)) +
         "-15</ReleaseDate>\n";
  out += "      <ReleaseResourceReferenceList>\n";
  // The same tracks are listed twice, flat here and with sequence numbers in the resource group
  // below. Both must yield the A references that sound_recording wrote.
  for (std::size_t t = 0; t < album.tracks; ++t) {
    out += "        <ReleaseResourceReference>A" + std::to_string(album.first_track + t) +
           "</ReleaseResourceReference>\n";
  }
  out += "      </ReleaseResourceReferenceList>\n";
  out += "      <ResourceGroup><SequenceNumber>1</SequenceNumber>";
  for (std::size_t t = 0; t < album.tracks; ++t) {
    out += "<ResourceGroupContentItem><SequenceNumber>" + std::to_string(t + 1) +
           "</SequenceNumber><ReleaseResourceReference>A" + std::to_string(album.first_track + t) +
           "</ReleaseResourceReference></ResourceGroupContentItem>";
  }
  out += "</ResourceGroup>\n    </Release>\n";
}

// Points at its release through the R number that release wrote for the same album. Territory,
// model and use are drawn independently, so any combination can occur.
void deal(Random& rnd, const Album& album, std::string& out) {
  out += "    <ReleaseDeal>\n      <DealReleaseReference>R" + std::to_string(album.index) +
         "</DealReleaseReference>\n      <Deal>\n        <DealReference>D" +
         std::to_string(album.index) + "</DealReference>\n        <DealTerms>\n";
  out += "          <TerritoryCode>";
  out += rnd.pick(kTerritories);
  out += "</TerritoryCode>\n          <CommercialModelType>";
  out += rnd.pick(kModels);
  out += "</CommercialModelType>\n          <UseType>";
  out += rnd.pick(kUses);
  out +=
      "</UseType>\n          <ValidityPeriod><StartDate>2024-01-01T00:00:00Z</StartDate>"
      "<EndDate>2026-12-31T23:59:59Z</EndDate></ValidityPeriod>\n";
  out += "        </DealTerms>\n      </Deal>\n    </ReleaseDeal>\n";
}

}  // namespace

GeneratedMessage generate_ern43(std::size_t target_bytes, unsigned seed) {
  Random rnd(seed);
  // Albums are written into three lists at once and joined at the end.
  std::string resources, releases, deals, parties;
  GeneratedMessage message;
  std::size_t track = 1;
  std::size_t index = 0;
  // Evaluated afresh before each album. The 2048 stands for the header and the list tags, which
  // are not in these strings yet; a target of 2048 or less therefore yields empty lists and zero
  // counts.
  auto size = [&] {
    return resources.size() + releases.size() + deals.size() + parties.size() + 2048;
  };
  while (size() < target_bytes) {
    // Braced initialisers are evaluated left to right, so the track count is drawn before the
    // artist. One album in four on average is a single; the others have 8 to 15 tracks.
    Album album{index,
                track,
                rnd.below(4) == 0 ? 1 : 8 + rnd.below(8),
                std::string(rnd.pick(kArtists)),
                {}};
    title(rnd, album.title);
    parties += "    <Party><PartyReference>P" + std::to_string(index) +
               "</PartyReference><PartyName><FullName>" + album.artist +
               "</FullName></PartyName></Party>\n";
    for (std::size_t t = 0; t < album.tracks; ++t)
      sound_recording(rnd, album, track + t, resources);
    release(rnd, album, releases);
    deal(rnd, album, deals);
    message.sound_recordings += album.tracks;
    message.releases += 1;
    message.deals += 1;
    // Keeps track numbers unique across albums: if the first has 8 tracks, it uses A1 to A8 and
    // the next starts at A9.
    track += album.tracks;
    ++index;
  }
  header(message.xml);
  message.xml += "  <PartyList>\n" + parties + "  </PartyList>\n";
  message.xml += "  <ResourceList>\n" + resources + "  </ResourceList>\n";
  message.xml += "  <ReleaseList>\n" + releases + "  </ReleaseList>\n";
  message.xml += "  <DealList>\n" + deals + "  </DealList>\n";
  message.xml += "</ern:NewReleaseMessage>\n";
  return message;
}

}  // namespace cadenza::bench
