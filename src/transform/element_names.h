#pragma once
// The element names the header logic, the list dispatcher and the element readers act on.
// Names match exactly as written, prefix included and case-sensitive.

#include <cstdint>
#include <string_view>

namespace cadenza {

enum class Tag : std::uint8_t {
  Other,
  // Message header
  MessageHeader,
  MessageSender,
  MessageRecipient,
  MessageId,
  MessageThreadId,
  MessageCreatedDateTime,
  PartyId,
  PartyName,
  FullName,
  // Lists and the records they hold
  ReleaseList,
  ResourceList,
  DealList,
  Release,
  SoundRecording,
  ReleaseDeal,
  // Release
  ReleaseId,
  GRid,
  GRIN,
  ICPN,
  ReleaseTitle,
  TitleText,
  ReleaseType,
  ReleaseReference,
  DisplayArtist,
  ReleaseResourceReferenceList,
  ReleaseResourceReference,
  // Sound recording
  SoundRecordingId,
  ISRC,
  Title,
  Duration,
  ResourceReference,
  // Release deal
  DealTerms,
  DealReference,
  DealReleaseReference,
  TerritoryCode,
  CommercialModelType,
  UseType,
  ValidityPeriod,
  StartDate,
  EndDate,
};

// The Tag of a qualified element name; Tag::Other for every other name.
Tag classify_tag(std::string_view qualified_name);

}  // namespace cadenza
