#pragma once
// The release, sound-recording and deal readers. Each consumes the events inside one element
// (after its start tag, up to and including its end tag) and fills one record: flags say where
// in the element the reader is, one text buffer collects character data while a text flag is
// set, and end tags turn the collected text into field values.
//
// The caller drives them: it validates each event, keeps the nesting count, hands start and end
// tags over by Tag, hands decoded text over while wants_text(), and calls finish() at the
// element's end tag. A reader object is reused from record to record.

#include <optional>
#include <string>
#include <string_view>

#include "model/graph.h"
#include "model/version.h"
#include "transform/element_names.h"
#include "util/datetime.h"

namespace cadenza {

class ReleaseReader {
 public:
  void begin(ErnVersion version);
  void on_start(Tag tag);
  void on_end(Tag tag);
  bool wants_text() const {
    return in_grid_ || in_grin_ || in_icpn_ || in_title_text_ || in_release_type_ ||
           in_release_reference_ || in_full_name_ || in_resource_reference_;
  }
  void on_text(std::string_view decoded) { text_ += decoded; }
  // The finished record; adds the default title when the release has none.
  Release finish();

 private:
  ErnVersion version_ = ErnVersion::V4_3;
  Release record_;
  std::string text_;
  bool in_release_id_ = false;
  bool in_grid_ = false;
  bool in_grin_ = false;
  bool in_icpn_ = false;
  bool in_release_title_ = false;
  bool in_title_text_ = false;
  bool in_release_type_ = false;
  bool in_release_reference_ = false;
  bool in_display_artist_ = false;
  bool in_party_name_ = false;
  bool in_full_name_ = false;
  bool in_resource_reference_list_ = false;
  bool in_resource_reference_ = false;
};

class SoundRecordingReader {
 public:
  void begin(ErnVersion version);
  void on_start(Tag tag);
  void on_end(Tag tag);
  bool wants_text() const {
    return in_isrc_ || in_title_text_ || in_duration_ || in_resource_reference_ || in_full_name_;
  }
  void on_text(std::string_view decoded) { text_ += decoded; }
  // The finished record; adds the default title when the recording has none.
  Resource finish();

 private:
  ErnVersion version_ = ErnVersion::V4_3;
  Resource record_;
  std::string text_;
  bool in_sound_recording_id_ = false;
  bool in_isrc_ = false;
  bool in_title_ = false;
  bool in_title_text_ = false;
  bool in_duration_ = false;
  bool in_resource_reference_ = false;
  bool in_display_artist_ = false;
  bool in_party_name_ = false;
  bool in_full_name_ = false;
};

class DealReader {
 public:
  void begin();
  void on_start(Tag tag);
  void on_end(Tag tag);
  bool wants_text() const {
    return in_deal_reference_ || in_release_reference_ || in_territory_code_ ||
           in_commercial_model_ || in_use_type_ || in_start_date_ || in_end_date_;
  }
  void on_text(std::string_view decoded) { text_ += decoded; }
  Deal finish();

 private:
  Deal record_;
  std::string text_;
  std::optional<DateTime> start_date_;  // found so far
  std::optional<DateTime> end_date_;
  bool in_deal_terms_ = false;
  bool in_validity_period_ = false;
  bool in_deal_reference_ = false;
  bool in_release_reference_ = false;  // DealReleaseReference
  bool in_territory_code_ = false;
  bool in_commercial_model_ = false;
  bool in_use_type_ = false;
  bool in_start_date_ = false;
  bool in_end_date_ = false;
};

}  // namespace cadenza
