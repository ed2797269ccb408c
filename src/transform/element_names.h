#pragma once
// The element names the header logic, the list dispatcher and the element readers act on.
// Names match exactly as written, prefix included and case-sensitive.

#include <cstdint>
#include <string_view>

namespace cadenza {

enum class Tag : std::uint8_t {
  kOther,
  // Message header
  kMessageHeader,
  kMessageSender,
  kMessageRecipient,
  kMessageId,
  kMessageThreadId,
  kMessageCreatedDateTime,
  kPartyId,
  kPartyName,
  kFullName,
  // Lists and the records they hold
  kReleaseList,
  kResourceList,
  kDealList,
  kRelease,
  kSoundRecording,
  kReleaseDeal,
  // Release
  kReleaseId,
  kGRid,
  kGRIN,
  kICPN,
  kReleaseTitle,
  kTitleText,
  kReleaseType,
  kReleaseReference,
  kDisplayArtist,
  kReleaseResourceReferenceList,
  kReleaseResourceReference,
  // Sound recording
  kSoundRecordingId,
  kISRC,
  kTitle,
  kDuration,
  kResourceReference,
  // Release deal
  kDealTerms,
  kDealReference,
  kDealReleaseReference,
  kTerritoryCode,
  kCommercialModelType,
  kUseType,
  kValidityPeriod,
  kStartDate,
  kEndDate,
};

// The Tag of a qualified element name; Tag::kOther for every other name.
Tag classify_tag(std::string_view qualified_name);

}  // namespace cadenza
