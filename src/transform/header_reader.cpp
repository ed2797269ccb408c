/*
 * Turns the start, text and end events of the message header into a MessageHeader, with one text
 * buffer and a few flags in place of a stack. A start tag that opens a value clears the buffer,
 * on_text fills it, and the end tag trims it and stores it for the sender, the recipient or the
 * header itself. begin has to run first for each document: it resets the flags and sets the
 * defaults that blank or unreadable values leave standing. The end of MessageHeader only sets
 * done_, so it is for the caller to ask done() and stop sending events.
 */
#include "transform/header_reader.h"

#include "util/datetime.h"
#include "xml/chars.h"

namespace cadenza {

namespace {

std::string_view trimmed(const std::string& text) { return xml::trim_white_space(text); }

// Blank text adds no entry, so the list never gains an empty id from here.
void append_party_id(PartyDescriptor& party, const std::string& text) {
  std::string_view value = trimmed(text);
  if (!value.empty())
    party.party_ids.push_back(Identifier{std::string(value), IdentifierType::PartyId, {}});
}

void append_party_name(PartyDescriptor& party, const std::string& text) {
  std::string_view value = trimmed(text);
  if (!value.empty()) party.party_names.push_back(LocalizedText{std::string(value)});
}

}  // namespace

void HeaderReader::begin(ErnVersion version) {
  header_ = default_header(version);
  text_.clear();
  done_ = in_header_ = in_sender_ = in_recipient_ = false;
  in_sender_party_name_ = in_recipient_party_name_ = false;
}

void HeaderReader::on_start(Tag tag) {
  switch (tag) {
    case Tag::kMessageHeader: in_header_ = true; break;
    case Tag::kMessageSender:
      if (in_header_) in_sender_ = true;
      break;
    case Tag::kMessageRecipient:
      if (in_header_) in_recipient_ = true;
      break;
    case Tag::kPartyId:
      if (in_sender_ || in_recipient_) text_.clear();
      break;
    case Tag::kPartyName:
      if (in_sender_) {
        text_.clear();
        in_sender_party_name_ = true;
      } else if (in_recipient_) {
        text_.clear();
        in_recipient_party_name_ = true;
      }
      break;
    case Tag::kFullName:
      // Drops what PartyName has collected before its FullName, such as line breaks and
      // indentation.
      if (in_sender_party_name_ || in_recipient_party_name_) text_.clear();
      break;
    case Tag::kMessageId:
    case Tag::kMessageThreadId:
    case Tag::kMessageCreatedDateTime:
    case Tag::kMessageControlType:
      if (in_header_) text_.clear();
      break;
    default: break;
  }
}

void HeaderReader::on_end(Tag tag) {
  switch (tag) {
    case Tag::kPartyId:
      if (in_sender_) {
        append_party_id(header_.message_sender, text_);
        text_.clear();
      } else if (in_recipient_) {
        append_party_id(header_.message_recipient, text_);
        text_.clear();
      }
      break;
    case Tag::kFullName:
      if (in_sender_party_name_) {
        append_party_name(header_.message_sender, text_);
        text_.clear();
      } else if (in_recipient_party_name_) {
        append_party_name(header_.message_recipient, text_);
        text_.clear();
      }
      break;
    case Tag::kPartyName:
      // Covers a PartyName with its text directly inside. After a FullName the buffer has been
      // emptied, and white space that follows trims to nothing, so no second name is added.
      if (in_sender_) {
        append_party_name(header_.message_sender, text_);
        text_.clear();
        in_sender_party_name_ = false;
      } else if (in_recipient_) {
        append_party_name(header_.message_recipient, text_);
        text_.clear();
        in_recipient_party_name_ = false;
      }
      break;
    case Tag::kMessageId:
      if (in_header_) {
        std::string_view value = trimmed(text_);
        // The last MessageId that is not blank wins; a blank one keeps the default from begin.
        if (!value.empty()) header_.message_id.assign(value);
        text_.clear();
      }
      break;
    case Tag::kMessageThreadId:
      if (in_header_) {
        std::string_view value = trimmed(text_);
        if (!value.empty()) header_.message_thread_id = std::string(value);
        text_.clear();
      }
      break;
    case Tag::kMessageControlType:
      if (in_header_) {
        std::string_view value = trimmed(text_);
        if (!value.empty()) header_.message_control_type = std::string(value);
        text_.clear();
      }
      break;
    case Tag::kMessageCreatedDateTime:
      if (in_header_) {
        // A date that cannot be parsed leaves the creation time from begin in place.
        if (auto parsed = parse_date_time(trimmed(text_)))
          header_.message_created_date_time = *parsed;
        text_.clear();
      }
      break;
    case Tag::kMessageSender: in_sender_ = false; break;
    case Tag::kMessageRecipient: in_recipient_ = false; break;
    case Tag::kMessageHeader: done_ = true; break;
    default: break;
  }
}

}  // namespace cadenza
