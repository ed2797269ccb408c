#pragma once
// The header logic of the graph builder: fills the MessageHeader from the events up to the
// first end tag of MessageHeader.

#include <string>
#include <string_view>

#include "model/graph.h"
#include "model/version.h"
#include "transform/element_names.h"

namespace cadenza {

class HeaderReader {
 public:
  // Starts a header with the defaults ("MSG_" + version name, created now).
  void begin(ErnVersion version);
  // True after the first MessageHeader end tag: later events change nothing.
  bool done() const { return done_; }
  void on_start(Tag tag);
  void on_end(Tag tag);
  // Decoded text. Text before MessageHeader is dropped: every value is read from text
  // collected after a start tag inside the header, so the dropped text is never used.
  void on_text(std::string_view decoded) {
    if (in_header_) text_ += decoded;
  }
  MessageHeader& header() { return header_; }

 private:
  MessageHeader header_;
  std::string text_;
  bool done_ = false;
  bool in_header_ = false;
  bool in_sender_ = false;
  bool in_recipient_ = false;
  bool in_sender_party_name_ = false;
  bool in_recipient_party_name_ = false;
};

}  // namespace cadenza
