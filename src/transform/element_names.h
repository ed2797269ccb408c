#pragma once
// The element names the header logic, the list dispatcher and the element readers act on.
// Names match exactly as written, prefix included and case-sensitive. Some Tags stand for
// several names that play one part (every *DetailsByTerritory block, every id block).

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
  kMessageControlType,
  kUpdateIndicator,
  kPartyId,
  kPartyName,
  kFullName,
  // Lists and the records they hold
  kPartyList,
  kReleaseList,
  kResourceList,
  kDealList,
  kParty,
  kRelease,
  kTrackRelease,
  kSoundRecording,
  kVideo,
  kImage,
  kText,
  kSheetMusic,
  kMIDI,
  kSoftware,
  kUserDefinedResource,
  kReleaseDeal,
  // Party
  kPartyReference,
  // Release
  kReleaseId,
  kGRid,
  kGRIN,
  kICPN,
  kProprietaryId,
  kCatalogNumber,
  kReleaseTitle,
  kTitleText,
  kSubTitle,
  kReleaseType,
  kReleaseReference,
  kDisplayArtist,
  kArtistPartyReference,
  kArtistRole,  // ArtistRole (3.8.x), DisplayArtistRole (4.x)
  kDisplayArtistName,
  kReleaseResourceReferenceList,
  kReleaseResourceReference,
  kResourceGroup,
  kResourceGroupContentItem,
  kReleaseLabelReference,
  kLabelName,
  kGenre,
  kGenreText,
  kSubGenre,
  kReleaseDate,
  kOriginalReleaseDate,
  kGlobalReleaseDate,
  kGlobalOriginalReleaseDate,
  kSequenceNumber,
  kParentalWarningType,
  kPLine,
  kCLine,
  kYear,
  kLineText,  // PLineText, CLineText
  // Release and resources
  kReferenceTitle,
  kTitle,
  kDisplayTitle,
  kDisplayTitleText,
  kAdditionalTitle,
  kDetailsByTerritory,  // ReleaseDetailsByTerritory, SoundRecordingDetailsByTerritory, ...
  // Resources
  kResourceIdBlock,  // SoundRecordingId, VideoId (3.8.x), ResourceId (4.x)
  kEdition,          // SoundRecordingEdition, VideoEdition (4.3)
  kISRC,
  kDuration,
  kResourceReference,
  kResourceTypeName,  // Type, SoundRecordingType, VideoType, ImageType, ...
  kContributor,       // Contributor (4.x), ResourceContributor, IndirectResourceContributor
  kContributorPartyReference,
  kContributorRole,  // Role, ResourceContributorRole, IndirectResourceContributorRole
  kTechnicalDetails,  // TechnicalDetails (4.x), TechnicalSoundRecordingDetails, ...
  kTechnicalResourceDetailsReference,
  kClipDetails,  // ClipDetails, PreviewDetails
  kFile,
  kURI,  // URI, URL
  kFileName,
  kFilePath,
  kHashSum,
  kHashSumValue,
  kHashAlgorithm,  // Algorithm, HashSumAlgorithmType
  kFileSize,
  kCodecType,  // AudioCodecType, VideoCodecType, ImageCodecType
  kContainerFormat,
  kBitRate,
  kSamplingRate,
  kBitsPerSample,  // BitsPerSample, BitDepth
  kNumberOfChannels,
  kIsPreview,  // IsPreview, IsClip
  // Release deal
  kDealTerms,
  kDealReference,
  kDealReleaseReference,
  kTerritoryCode,
  kCommercialModelType,
  kUseType,
  kValidityPeriod,
  kStartDate,  // StartDate, StartDateTime
  kEndDate,    // EndDate, EndDateTime
  kDeal,
  kExcludedTerritoryCode,
  kTakeDown,
  kAllDealsCancelled,
  kIsPreOrderDeal,
  kIsPromotional,
  kPriceInformation,
  kPriceType,
  kPriceCode,
  kWholesalePricePerUnit,
  kSuggestedRetailPrice,
  kDistributionChannel,
  kExcludedDistributionChannel,
  kPreOrderReleaseDate,
  kPreOrderPreviewDate,
  kReleaseDisplayStartDate,
  kTrackListingPreviewStartDate,
  kCoverArtPreviewStartDate,
  kClipPreviewStartDate,
  kEffectiveDate,
  kReleaseVisibility,  // ReleaseVisibility, TrackReleaseVisibility
  kVisibilityReference,
  kReleaseVisibilityReference,
};

// The Tag of a qualified element name; Tag::kOther for every other name.
Tag classify_tag(std::string_view qualified_name);

}  // namespace cadenza
