/*
 * Builds ERN messages by joining strings and loads fixture files, so that tests can share
 * documents or damage them on purpose. The message parts nest: header_xml supplies the opening
 * block, generated_message adds the resource, release and deal lists, and ern43 wraps the result
 * in the root element. The functions keep no state between calls, and they are inline so that
 * several test sources can include them.
 */
#pragma once
// Small ERN documents for the core tests.

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace cadenza::testing {

// body inside an ERN 4.3 root element (prefix ern, as DDEX writes it).
inline std::string ern43(std::string_view body) {
  std::string doc = "<ern:NewReleaseMessage xmlns:ern=\"http://ddex.net/xml/ern/43\">";
  // The body is inserted without escaping or checking, which lets callers place malformed markup
  // or invalid bytes inside a valid root.
  doc += body;
  doc += "</ern:NewReleaseMessage>";
  return doc;
}

inline std::string header_xml(std::string_view message_id = "M1") {
  std::string h = "<MessageHeader><MessageId>";
  h += message_id;
  h += "</MessageId><MessageSender><PartyId>S1</PartyId><PartyName><FullName>Sender</FullName>"
       "</PartyName></MessageSender><MessageRecipient><PartyId>R1</PartyId><PartyName>"
       "<FullName>Recipient</FullName></PartyName></MessageRecipient>"
       "<MessageCreatedDateTime>2024-01-15T10:30:00Z</MessageCreatedDateTime></MessageHeader>";
  return h;
}

// A complete, valid message with `releases` releases, each with one recording and one deal.
inline std::string generated_message(std::size_t releases) {
  // The three lists grow side by side in one loop and share its index, which keeps the references
  // between them valid. For i = 2, release R2 lists recording A2, and deal D2 refers back to R2.
  std::string resources = "<ResourceList>";
  std::string release_list = "<ReleaseList>";
  std::string deals = "<DealList>";
  for (std::size_t i = 0; i < releases; ++i) {
    const std::string n = std::to_string(i);
    // The remainder keeps the seconds below 60 for any count: i = 75 gives PT3M15S.
    resources += "<SoundRecording><ResourceReference>A" + n +
                 "</ResourceReference><SoundRecordingId><ISRC>DEA12400" + n +
                 "</ISRC></SoundRecordingId><Title><TitleText>Track " + n +
                 "</TitleText></Title><Duration>PT3M" + std::to_string(i % 60) +
                 "S</Duration></SoundRecording>\n";
    release_list += "<Release><ReleaseReference>R" + n +
                    "</ReleaseReference><ReleaseType>Single</ReleaseType><ReleaseTitle><TitleText>"
                    "Single " +
                    n + "</TitleText></ReleaseTitle><DisplayArtist><PartyName><FullName>Artist " +
                    n +
                    "</FullName></PartyName></DisplayArtist><ReleaseResourceReferenceList>"
                    "<ReleaseResourceReference>A" +
                    n + "</ReleaseResourceReference></ReleaseResourceReferenceList></Release>\n";
    deals += "<ReleaseDeal><DealReleaseReference>R" + n +
             "</DealReleaseReference><Deal><DealReference>D" + n +
             "</DealReference><DealTerms><TerritoryCode>Worldwide</TerritoryCode><UseType>Stream"
             "</UseType><ValidityPeriod><StartDate>2024-01-01T00:00:00Z</StartDate>"
             "</ValidityPeriod></DealTerms></Deal></ReleaseDeal>\n";
  }
  return ern43(header_xml() + resources + "</ResourceList>" + release_list + "</ReleaseList>" +
               deals + "</DealList>");
}

inline std::string fixture_path(std::string_view name) {
  // The directory macro must expand to a string literal; converting it to std::string first makes
  // the + operators join text.
  return std::string(CADENZA_FIXTURES_DIR) + "/" + std::string(name);
}

inline std::string read_file(const std::string& path) {
  // Binary mode keeps line endings as stored, so byte positions in error messages match the file.
  // A file that cannot be opened yields an empty string, not an exception.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace cadenza::testing
