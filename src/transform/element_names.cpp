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

constexpr Named kNames[] = {
    {"MessageHeader", Tag::MessageHeader},
    {"MessageSender", Tag::MessageSender},
    {"MessageRecipient", Tag::MessageRecipient},
    {"MessageId", Tag::MessageId},
    {"MessageThreadId", Tag::MessageThreadId},
    {"MessageCreatedDateTime", Tag::MessageCreatedDateTime},
    {"PartyId", Tag::PartyId},
    {"PartyName", Tag::PartyName},
    {"FullName", Tag::FullName},
    {"ReleaseList", Tag::ReleaseList},
    {"ResourceList", Tag::ResourceList},
    {"DealList", Tag::DealList},
    {"Release", Tag::Release},
    {"SoundRecording", Tag::SoundRecording},
    {"ReleaseDeal", Tag::ReleaseDeal},
    {"ReleaseId", Tag::ReleaseId},
    {"GRid", Tag::GRid},
    {"GRIN", Tag::GRIN},
    {"ICPN", Tag::ICPN},
    {"ReleaseTitle", Tag::ReleaseTitle},
    {"TitleText", Tag::TitleText},
    {"ReleaseType", Tag::ReleaseType},
    {"ReleaseReference", Tag::ReleaseReference},
    {"DisplayArtist", Tag::DisplayArtist},
    {"ReleaseResourceReferenceList", Tag::ReleaseResourceReferenceList},
    {"ReleaseResourceReference", Tag::ReleaseResourceReference},
    {"SoundRecordingId", Tag::SoundRecordingId},
    {"ISRC", Tag::ISRC},
    {"Title", Tag::Title},
    {"Duration", Tag::Duration},
    {"ResourceReference", Tag::ResourceReference},
    {"DealTerms", Tag::DealTerms},
    {"DealReference", Tag::DealReference},
    {"DealReleaseReference", Tag::DealReleaseReference},
    {"TerritoryCode", Tag::TerritoryCode},
    {"CommercialModelType", Tag::CommercialModelType},
    {"UseType", Tag::UseType},
    {"ValidityPeriod", Tag::ValidityPeriod},
    {"StartDate", Tag::StartDate},
    {"EndDate", Tag::EndDate},
};

constexpr std::size_t kMaxLength = 32;

// Candidates grouped by name length, so that a lookup compares a name with at most the few
// known names of its own length. Built at compile time.
struct ByLength {
  std::array<std::array<std::uint8_t, 8>, kMaxLength + 1> index{};
  std::array<std::uint8_t, kMaxLength + 1> count{};
};

constexpr ByLength make_by_length() {
  ByLength table;
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    std::size_t n = kNames[i].name.size();
    table.index[n][table.count[n]++] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr ByLength kByLength = make_by_length();

constexpr bool fits() {
  for (const auto& named : kNames) {
    if (named.name.size() > kMaxLength) return false;
  }
  for (auto c : make_by_length().count) {
    if (c > 8) return false;
  }
  return true;
}
static_assert(fits(), "enlarge kMaxLength or the per-length slots");

}  // namespace

Tag classify_tag(std::string_view qualified_name) {
  std::size_t n = qualified_name.size();
  if (n > kMaxLength) return Tag::Other;
  for (std::uint8_t k = 0; k < kByLength.count[n]; ++k) {
    const Named& candidate = kNames[kByLength.index[n][k]];
    if (candidate.name == qualified_name) return candidate.tag;
  }
  return Tag::Other;
}

}  // namespace cadenza
