#include "transform/readers.h"

#include <utility>

#include "util/duration.h"
#include "xml/chars.h"

namespace cadenza {

namespace {

// The buffer without leading and trailing White_Space.
std::string_view trimmed(const std::string& text) { return xml::trim_white_space(text); }

void append_identifier(std::vector<Identifier>& ids, const std::string& text, IdentifierType type) {
  std::string_view value = trimmed(text);
  if (!value.empty()) ids.push_back(Identifier{std::string(value), type});
}

void append_localized(std::vector<LocalizedText>& texts, const std::string& text) {
  std::string_view value = trimmed(text);
  if (!value.empty()) texts.push_back(LocalizedText{std::string(value)});
}

void replace_if_not_empty(std::string& field, const std::string& text) {
  std::string_view value = trimmed(text);
  if (!value.empty()) field.assign(value);
}

// Parses the trimmed text as an RFC 3339 date-time; an unreadable value leaves `found` alone.
void read_date_time(std::optional<DateTime>& found, const std::string& text) {
  std::string_view value = trimmed(text);
  if (value.empty()) return;
  if (auto parsed = parse_rfc3339(value)) found = *parsed;
}

}  // namespace

// --- Release -----------------------------------------------------------------------------

void ReleaseReader::begin(ErnVersion version) {
  version_ = version;
  record_ = default_release(version);
  text_.clear();
  in_release_id_ = in_grid_ = in_grin_ = in_icpn_ = false;
  in_release_title_ = in_title_text_ = in_release_type_ = in_release_reference_ = false;
  in_display_artist_ = in_party_name_ = in_full_name_ = false;
  in_resource_reference_list_ = in_resource_reference_ = false;
}

void ReleaseReader::on_start(Tag tag) {
  switch (tag) {
    case Tag::kReleaseId: in_release_id_ = true; break;
    case Tag::kGRid:
      if (in_release_id_) {
        text_.clear();
        in_grid_ = true;
      }
      break;
    case Tag::kGRIN:
      if (in_release_id_) {
        text_.clear();
        in_grin_ = true;
      }
      break;
    case Tag::kICPN:
      if (in_release_id_) {
        text_.clear();
        in_icpn_ = true;
      }
      break;
    case Tag::kReleaseTitle: in_release_title_ = true; break;
    case Tag::kTitleText:
      if (in_release_title_) {
        text_.clear();
        in_title_text_ = true;
      }
      break;
    case Tag::kReleaseType:
      text_.clear();
      in_release_type_ = true;
      break;
    case Tag::kReleaseReference:
      text_.clear();
      in_release_reference_ = true;
      break;
    case Tag::kDisplayArtist: in_display_artist_ = true; break;
    case Tag::kPartyName:
      if (in_display_artist_) in_party_name_ = true;
      break;
    case Tag::kFullName:
      if (in_party_name_) {
        text_.clear();
        in_full_name_ = true;
      }
      break;
    case Tag::kReleaseResourceReferenceList: in_resource_reference_list_ = true; break;
    case Tag::kReleaseResourceReference:
      if (in_resource_reference_list_) {
        text_.clear();
        in_resource_reference_ = true;
      }
      break;
    default: break;
  }
}

void ReleaseReader::on_end(Tag tag) {
  switch (tag) {
    case Tag::kGRid:
      if (in_grid_) {
        append_identifier(record_.release_ids, text_, IdentifierType::Grid);
        text_.clear();
        in_grid_ = false;
      }
      break;
    case Tag::kGRIN:
      if (in_grin_) {
        append_identifier(record_.release_ids, text_, IdentifierType::Grin);
        text_.clear();
        in_grin_ = false;
      }
      break;
    case Tag::kICPN:
      if (in_icpn_) {
        append_identifier(record_.release_ids, text_, IdentifierType::Icpn);
        text_.clear();
        in_icpn_ = false;
      }
      break;
    case Tag::kReleaseId: in_release_id_ = false; break;
    case Tag::kTitleText:
      if (in_title_text_) {
        append_localized(record_.titles, text_);
        text_.clear();
        in_title_text_ = false;
      }
      break;
    case Tag::kReleaseTitle: in_release_title_ = false; break;
    case Tag::kReleaseType: {
      std::string_view value = trimmed(text_);
      if (!value.empty()) record_.release_type = to_release_type(value);
      text_.clear();
      in_release_type_ = false;
      break;
    }
    case Tag::kReleaseReference:
      replace_if_not_empty(record_.release_reference, text_);
      text_.clear();
      in_release_reference_ = false;
      break;
    case Tag::kFullName:
      if (in_full_name_) {
        std::string_view name = trimmed(text_);
        if (!name.empty()) {
          DisplayArtist artist;
          artist.roles.emplace_back("MainArtist");
          artist.names.push_back(LocalizedText{std::string(name)});
          record_.display_artists.push_back(std::move(artist));
        }
        text_.clear();
        in_full_name_ = false;
      }
      break;
    case Tag::kPartyName: in_party_name_ = false; break;
    case Tag::kDisplayArtist: in_display_artist_ = false; break;
    case Tag::kReleaseResourceReference:
      if (in_resource_reference_) {
        std::string_view reference = trimmed(text_);
        if (!reference.empty()) {
          ReleaseResourceReference entry;
          entry.resource_reference.assign(reference);
          record_.resource_references.push_back(std::move(entry));
        }
        text_.clear();
        in_resource_reference_ = false;
      }
      break;
    case Tag::kReleaseResourceReferenceList: in_resource_reference_list_ = false; break;
    default: break;
  }
}

Release ReleaseReader::finish() {
  if (record_.titles.empty())
    record_.titles.push_back(LocalizedText{default_release_title(version_)});
  return std::move(record_);
}

// --- Sound recording ---------------------------------------------------------------------

void SoundRecordingReader::begin(ErnVersion version) {
  version_ = version;
  record_ = default_resource(version);
  text_.clear();
  in_sound_recording_id_ = in_isrc_ = in_title_ = in_title_text_ = false;
  in_duration_ = in_resource_reference_ = false;
  in_display_artist_ = in_party_name_ = in_full_name_ = false;
}

void SoundRecordingReader::on_start(Tag tag) {
  switch (tag) {
    case Tag::kSoundRecordingId: in_sound_recording_id_ = true; break;
    case Tag::kISRC:
      if (in_sound_recording_id_) {
        text_.clear();
        in_isrc_ = true;
      }
      break;
    case Tag::kTitle: in_title_ = true; break;
    case Tag::kTitleText:
      if (in_title_) {
        text_.clear();
        in_title_text_ = true;
      }
      break;
    case Tag::kDuration:
      text_.clear();
      in_duration_ = true;
      break;
    case Tag::kResourceReference:
      text_.clear();
      in_resource_reference_ = true;
      break;
    case Tag::kDisplayArtist: in_display_artist_ = true; break;
    case Tag::kPartyName:
      if (in_display_artist_) in_party_name_ = true;
      break;
    case Tag::kFullName:
      if (in_party_name_) {
        text_.clear();
        in_full_name_ = true;
      }
      break;
    default: break;
  }
}

void SoundRecordingReader::on_end(Tag tag) {
  switch (tag) {
    case Tag::kISRC:
      if (in_isrc_) {
        append_identifier(record_.resource_ids, text_, IdentifierType::Isrc);
        text_.clear();
        in_isrc_ = false;
      }
      break;
    case Tag::kSoundRecordingId: in_sound_recording_id_ = false; break;
    case Tag::kTitleText:
      if (in_title_text_) {
        append_localized(record_.titles, text_);
        text_.clear();
        in_title_text_ = false;
      }
      break;
    case Tag::kTitle: in_title_ = false; break;
    case Tag::kDuration: {
      std::string_view value = trimmed(text_);
      if (!value.empty()) {
        if (auto duration = parse_duration(value)) record_.duration = *duration;
      }
      text_.clear();
      in_duration_ = false;
      break;
    }
    case Tag::kResourceReference:
      replace_if_not_empty(record_.resource_reference, text_);
      text_.clear();
      in_resource_reference_ = false;
      break;
    case Tag::kFullName:
      if (in_full_name_) {  // artists of a recording are not recorded
        text_.clear();
        in_full_name_ = false;
      }
      break;
    case Tag::kPartyName: in_party_name_ = false; break;
    case Tag::kDisplayArtist: in_display_artist_ = false; break;
    default: break;
  }
}

Resource SoundRecordingReader::finish() {
  if (record_.titles.empty()) {
    record_.titles.push_back(LocalizedText{default_resource_title(version_)});
  }
  record_.resource_type = ResourceType::SoundRecording;
  return std::move(record_);
}

// --- Release deal ------------------------------------------------------------------------

void DealReader::begin() {
  record_ = Deal{};
  text_.clear();
  start_date_.reset();
  end_date_.reset();
  in_deal_terms_ = in_validity_period_ = in_deal_reference_ = in_release_reference_ = false;
  in_territory_code_ = in_commercial_model_ = in_use_type_ = false;
  in_start_date_ = in_end_date_ = false;
}

void DealReader::on_start(Tag tag) {
  switch (tag) {
    case Tag::kDealTerms: in_deal_terms_ = true; break;
    case Tag::kDealReference:
      text_.clear();
      in_deal_reference_ = true;
      break;
    case Tag::kDealReleaseReference:
      text_.clear();
      in_release_reference_ = true;
      break;
    case Tag::kTerritoryCode:
      if (in_deal_terms_) {
        text_.clear();
        in_territory_code_ = true;
      }
      break;
    case Tag::kCommercialModelType:
      if (in_deal_terms_) {
        text_.clear();
        in_commercial_model_ = true;
      }
      break;
    case Tag::kUseType:
      if (in_deal_terms_) {
        text_.clear();
        in_use_type_ = true;
      }
      break;
    case Tag::kValidityPeriod:
      if (in_deal_terms_) in_validity_period_ = true;
      break;
    case Tag::kStartDate:
      if (in_validity_period_) {
        text_.clear();
        in_start_date_ = true;
      }
      break;
    case Tag::kEndDate:
      if (in_validity_period_) {
        text_.clear();
        in_end_date_ = true;
      }
      break;
    default: break;
  }
}

void DealReader::on_end(Tag tag) {
  switch (tag) {
    case Tag::kDealReference: {
      std::string_view value = trimmed(text_);
      if (!value.empty()) record_.deal_reference = std::string(value);
      text_.clear();
      in_deal_reference_ = false;
      break;
    }
    case Tag::kDealReleaseReference:
      if (in_release_reference_) {
        std::string_view value = trimmed(text_);
        if (!value.empty()) record_.release_references.emplace_back(value);
        text_.clear();
        in_release_reference_ = false;
      }
      break;
    case Tag::kTerritoryCode:
      if (in_territory_code_) {
        std::string_view value = trimmed(text_);
        if (!value.empty()) record_.terms.territory_codes.emplace_back(value);
        text_.clear();
        in_territory_code_ = false;
      }
      break;
    case Tag::kCommercialModelType:
      if (in_commercial_model_) {
        std::string_view value = trimmed(text_);
        if (!value.empty())
          record_.terms.commercial_model_types.push_back(to_commercial_model_type(value));
        text_.clear();
        in_commercial_model_ = false;
      }
      break;
    case Tag::kUseType:
      if (in_use_type_) {
        std::string_view value = trimmed(text_);
        if (!value.empty()) record_.terms.use_types.push_back(to_use_type(value));
        text_.clear();
        in_use_type_ = false;
      }
      break;
    case Tag::kStartDate:
      if (in_start_date_) {
        read_date_time(start_date_, text_);
        text_.clear();
        in_start_date_ = false;
      }
      break;
    case Tag::kEndDate:
      if (in_end_date_) {
        read_date_time(end_date_, text_);
        text_.clear();
        in_end_date_ = false;
      }
      break;
    case Tag::kValidityPeriod:
      record_.terms.validity_period = ValidityPeriod{start_date_, end_date_};
      in_validity_period_ = false;
      break;
    case Tag::kDealTerms: in_deal_terms_ = false; break;
    default: break;
  }
}

Deal DealReader::finish() {
  record_.terms.start_date = start_date_;
  return std::move(record_);
}

}  // namespace cadenza
