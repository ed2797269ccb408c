/*
 * Maps an element name as written in the message to the Tag that the engine and its readers switch
 * on. One list of name and Tag pairs is the source; at compile time it is turned into an index
 * grouped by name length, and a static_assert checks that the list fits. A lookup goes from the
 * length of the name to the list positions recorded for it and compares their text. The data is
 * constant, so lookups share no changing state and need no set-up call.
 */
#include "transform/element_names.h"

#include <array>
#include <cstddef>
#include <utility>

namespace cadenza {

namespace {

struct Named {
  std::string_view name;
  Tag tag;
};

// To make a further spelling known, add a row here; the index follows by itself. Several rows may
// share a Tag, as StartDate and StartDateTime do, and a caller then cannot tell from the Tag which
// was written. A name should stand here once: of two equal names the earlier row would win, since
// rows of one length are tried in list order. Otherwise the order carries no meaning.
constexpr Named kNames[] = {
    {"MessageHeader", Tag::kMessageHeader},
    {"MessageSender", Tag::kMessageSender},
    {"MessageRecipient", Tag::kMessageRecipient},
    {"MessageId", Tag::kMessageId},
    {"MessageThreadId", Tag::kMessageThreadId},
    {"MessageCreatedDateTime", Tag::kMessageCreatedDateTime},
    {"MessageControlType", Tag::kMessageControlType},
    {"UpdateIndicator", Tag::kUpdateIndicator},
    {"PartyId", Tag::kPartyId},
    {"PartyName", Tag::kPartyName},
    {"FullName", Tag::kFullName},
    {"PartyList", Tag::kPartyList},
    {"ReleaseList", Tag::kReleaseList},
    {"ResourceList", Tag::kResourceList},
    {"DealList", Tag::kDealList},
    {"Party", Tag::kParty},
    {"Release", Tag::kRelease},
    {"TrackRelease", Tag::kTrackRelease},
    {"SoundRecording", Tag::kSoundRecording},
    {"Video", Tag::kVideo},
    {"Image", Tag::kImage},
    {"Text", Tag::kText},
    {"SheetMusic", Tag::kSheetMusic},
    {"MIDI", Tag::kMIDI},
    {"Software", Tag::kSoftware},
    {"UserDefinedResource", Tag::kUserDefinedResource},
    {"ReleaseDeal", Tag::kReleaseDeal},
    {"PartyReference", Tag::kPartyReference},
    {"ReleaseId", Tag::kReleaseId},
    {"GRid", Tag::kGRid},
    {"GRIN", Tag::kGRIN},
    {"ICPN", Tag::kICPN},
    {"ProprietaryId", Tag::kProprietaryId},
    {"CatalogNumber", Tag::kCatalogNumber},
    {"ReleaseTitle", Tag::kReleaseTitle},
    {"TitleText", Tag::kTitleText},
    {"SubTitle", Tag::kSubTitle},
    {"ReleaseType", Tag::kReleaseType},
    {"ReleaseReference", Tag::kReleaseReference},
    {"DisplayArtist", Tag::kDisplayArtist},
    {"ArtistPartyReference", Tag::kArtistPartyReference},
    {"ArtistRole", Tag::kArtistRole},
    {"DisplayArtistRole", Tag::kArtistRole},
    {"DisplayArtistName", Tag::kDisplayArtistName},
    {"ReleaseResourceReferenceList", Tag::kReleaseResourceReferenceList},
    {"ReleaseResourceReference", Tag::kReleaseResourceReference},
    {"ResourceGroup", Tag::kResourceGroup},
    {"ResourceGroupContentItem", Tag::kResourceGroupContentItem},
    {"ReleaseLabelReference", Tag::kReleaseLabelReference},
    {"LabelName", Tag::kLabelName},
    {"Genre", Tag::kGenre},
    {"GenreText", Tag::kGenreText},
    {"SubGenre", Tag::kSubGenre},
    {"ReleaseDate", Tag::kReleaseDate},
    {"OriginalReleaseDate", Tag::kOriginalReleaseDate},
    {"GlobalReleaseDate", Tag::kGlobalReleaseDate},
    {"GlobalOriginalReleaseDate", Tag::kGlobalOriginalReleaseDate},
    {"SequenceNumber", Tag::kSequenceNumber},
    {"ParentalWarningType", Tag::kParentalWarningType},
    {"PLine", Tag::kPLine},
    {"CLine", Tag::kCLine},
    {"Year", Tag::kYear},
    {"PLineText", Tag::kLineText},
    {"CLineText", Tag::kLineText},
    {"ReferenceTitle", Tag::kReferenceTitle},
    {"Title", Tag::kTitle},
    {"DisplayTitle", Tag::kDisplayTitle},
    {"DisplayTitleText", Tag::kDisplayTitleText},
    {"AdditionalTitle", Tag::kAdditionalTitle},
    {"ReleaseDetailsByTerritory", Tag::kDetailsByTerritory},
    {"SoundRecordingDetailsByTerritory", Tag::kDetailsByTerritory},
    {"VideoDetailsByTerritory", Tag::kDetailsByTerritory},
    {"ImageDetailsByTerritory", Tag::kDetailsByTerritory},
    {"TextDetailsByTerritory", Tag::kDetailsByTerritory},
    {"SheetMusicDetailsByTerritory", Tag::kDetailsByTerritory},
    {"MidiDetailsByTerritory", Tag::kDetailsByTerritory},
    {"SoftwareDetailsByTerritory", Tag::kDetailsByTerritory},
    {"UserDefinedResourceDetailsByTerritory", Tag::kDetailsByTerritory},
    {"SoundRecordingId", Tag::kResourceIdBlock},
    {"VideoId", Tag::kResourceIdBlock},
    {"ResourceId", Tag::kResourceIdBlock},
    {"SoundRecordingEdition", Tag::kEdition},
    {"VideoEdition", Tag::kEdition},
    {"ISRC", Tag::kISRC},
    {"Duration", Tag::kDuration},
    {"ResourceReference", Tag::kResourceReference},
    {"Type", Tag::kResourceTypeName},
    {"SoundRecordingType", Tag::kResourceTypeName},
    {"VideoType", Tag::kResourceTypeName},
    {"ImageType", Tag::kResourceTypeName},
    {"TextType", Tag::kResourceTypeName},
    {"SheetMusicType", Tag::kResourceTypeName},
    {"MidiType", Tag::kResourceTypeName},
    {"SoftwareType", Tag::kResourceTypeName},
    {"Contributor", Tag::kContributor},
    {"ResourceContributor", Tag::kContributor},
    {"IndirectResourceContributor", Tag::kContributor},
    {"ContributorPartyReference", Tag::kContributorPartyReference},
    {"Role", Tag::kContributorRole},
    {"ResourceContributorRole", Tag::kContributorRole},
    {"IndirectResourceContributorRole", Tag::kContributorRole},
    {"TechnicalDetails", Tag::kTechnicalDetails},
    {"TechnicalSoundRecordingDetails", Tag::kTechnicalDetails},
    {"TechnicalVideoDetails", Tag::kTechnicalDetails},
    {"TechnicalImageDetails", Tag::kTechnicalDetails},
    {"TechnicalTextDetails", Tag::kTechnicalDetails},
    {"TechnicalSheetMusicDetails", Tag::kTechnicalDetails},
    {"TechnicalMidiDetails", Tag::kTechnicalDetails},
    {"TechnicalSoftwareDetails", Tag::kTechnicalDetails},
    {"TechnicalResourceDetailsReference", Tag::kTechnicalResourceDetailsReference},
    {"ClipDetails", Tag::kClipDetails},
    {"PreviewDetails", Tag::kClipDetails},
    {"File", Tag::kFile},
    {"URI", Tag::kURI},
    {"URL", Tag::kURI},
    {"FileName", Tag::kFileName},
    {"FilePath", Tag::kFilePath},
    {"HashSum", Tag::kHashSum},
    {"HashSumValue", Tag::kHashSumValue},
    {"Algorithm", Tag::kHashAlgorithm},
    {"HashSumAlgorithmType", Tag::kHashAlgorithm},
    {"FileSize", Tag::kFileSize},
    {"AudioCodecType", Tag::kCodecType},
    {"VideoCodecType", Tag::kCodecType},
    {"ImageCodecType", Tag::kCodecType},
    {"ContainerFormat", Tag::kContainerFormat},
    {"BitRate", Tag::kBitRate},
    {"SamplingRate", Tag::kSamplingRate},
    {"BitsPerSample", Tag::kBitsPerSample},
    {"BitDepth", Tag::kBitsPerSample},
    {"NumberOfChannels", Tag::kNumberOfChannels},
    {"IsPreview", Tag::kIsPreview},
    {"IsClip", Tag::kIsPreview},
    {"DealTerms", Tag::kDealTerms},
    {"DealReference", Tag::kDealReference},
    {"DealReleaseReference", Tag::kDealReleaseReference},
    {"TerritoryCode", Tag::kTerritoryCode},
    {"CommercialModelType", Tag::kCommercialModelType},
    {"UseType", Tag::kUseType},
    {"ValidityPeriod", Tag::kValidityPeriod},
    {"StartDate", Tag::kStartDate},
    {"StartDateTime", Tag::kStartDate},
    {"EndDate", Tag::kEndDate},
    {"EndDateTime", Tag::kEndDate},
    {"Deal", Tag::kDeal},
    {"ExcludedTerritoryCode", Tag::kExcludedTerritoryCode},
    {"TakeDown", Tag::kTakeDown},
    {"AllDealsCancelled", Tag::kAllDealsCancelled},
    {"IsPreOrderDeal", Tag::kIsPreOrderDeal},
    {"IsPromotional", Tag::kIsPromotional},
    {"PriceInformation", Tag::kPriceInformation},
    {"PriceType", Tag::kPriceType},
    {"PriceCode", Tag::kPriceCode},
    {"WholesalePricePerUnit", Tag::kWholesalePricePerUnit},
    {"SuggestedRetailPrice", Tag::kSuggestedRetailPrice},
    {"DistributionChannel", Tag::kDistributionChannel},
    {"ExcludedDistributionChannel", Tag::kExcludedDistributionChannel},
    {"PreOrderReleaseDate", Tag::kPreOrderReleaseDate},
    {"PreOrderPreviewDate", Tag::kPreOrderPreviewDate},
    {"PreOrderPreviewDateTime", Tag::kPreOrderPreviewDate},
    {"ReleaseDisplayStartDate", Tag::kReleaseDisplayStartDate},
    {"ReleaseDisplayStartDateTime", Tag::kReleaseDisplayStartDate},
    {"TrackListingPreviewStartDate", Tag::kTrackListingPreviewStartDate},
    {"TrackListingPreviewStartDateTime", Tag::kTrackListingPreviewStartDate},
    {"CoverArtPreviewStartDate", Tag::kCoverArtPreviewStartDate},
    {"CoverArtPreviewStartDateTime", Tag::kCoverArtPreviewStartDate},
    {"ClipPreviewStartDate", Tag::kClipPreviewStartDate},
    {"ClipPreviewStartDateTime", Tag::kClipPreviewStartDate},
    {"EffectiveDate", Tag::kEffectiveDate},
    {"ReleaseVisibility", Tag::kReleaseVisibility},
    {"TrackReleaseVisibility", Tag::kReleaseVisibility},
    {"VisibilityReference", Tag::kVisibilityReference},
    {"ReleaseVisibilityReference", Tag::kReleaseVisibilityReference},
    {"FullTrackListingPreviewStartDateTime", Tag::kTrackListingPreviewStartDate},
};

// Upper bound for a known name, also used to turn away longer input before it indexes the table.
// The longest row, UserDefinedResourceDetailsByTerritory, has 37 characters.
constexpr std::size_t kMaxLength = 40;
// Room per length, not for the whole list; one more slot costs a byte in each of the 41 rows of
// the index.
constexpr std::size_t kSlots = 24;  // known names of one length

// Candidates grouped by name length, so that a lookup compares a name with at most the few
// known names of its own length. Built at compile time.
struct ByLength {
  // The extra row makes length 40 itself a valid index. Cells hold positions in kNames; unused
  // ones stay 0, which is also the position of MessageHeader, so a cell means something only below
  // the count of its row.
  std::array<std::array<std::uint8_t, kSlots>, kMaxLength + 1> index{};
  // Must start at zero: make_by_length uses it as the next free cell, and classify_tag as the end
  // of the row.
  std::array<std::uint8_t, kMaxLength + 1> count{};
};

// Appends each position to the row for the length of its name. Text is the first four-letter name,
// at position 21, and MIDI the next, at 23, so index[4] begins 21, 23.
constexpr ByLength make_by_length() {
  ByLength table;
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    std::size_t n = kNames[i].name.size();
    // The increment takes the free cell and moves the count in one step. A cell is one byte, so
    // kNames may hold at most 256 rows. In constant evaluation a write outside either array is an
    // error, so an overfull row or an overlong name stops the build here too.
    table.index[n][table.count[n]++] = static_cast<std::uint8_t>(i);
  }
  return table;
}

// The compiler builds this, so initialisation order at start-up cannot matter to a caller that
// classifies names early.
constexpr ByLength kByLength = make_by_length();

// Lengths are tested first, since make_by_length uses them as row numbers. A row with exactly 24
// names still fits.
constexpr bool fits() {
  for (const auto& named : kNames) {
    if (named.name.size() > kMaxLength) return false;
  }
  for (auto c : make_by_length().count) {
    if (c > kSlots) return false;
  }
  return true;
}
static_assert(fits(), "enlarge kMaxLength or the per-length slots");

}  // namespace

// Nothing is stripped before the comparison: ern:Release has 11 characters, meets only names of
// that length such as ReleaseList and ReleaseDeal, and ends as kOther. GraphEngine keeps the
// result in element_names_ for names that pass its check, so the answer must depend on the name
// alone.
Tag classify_tag(std::string_view qualified_name) {
  std::size_t n = qualified_name.size();
  // Must precede the array access: a length of 41 or more has no row.
  if (n > kMaxLength) return Tag::kOther;
  // An empty name needs no case of its own, as no known name has length 0 and so count[0] is 0.
  // Looking up MIDI compares Text first, then matches on the second try.
  for (std::uint8_t k = 0; k < kByLength.count[n]; ++k) {
    const Named& candidate = kNames[kByLength.index[n][k]];
    if (candidate.name == qualified_name) return candidate.tag;
  }
  return Tag::kOther;
}

}  // namespace cadenza
