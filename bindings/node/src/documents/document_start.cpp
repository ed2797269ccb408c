#include "documents/document_start.h"

#include <algorithm>
#include <string>
#include <variant>

#include "documents/utf_text.h"
#include "parser/detector.h"
#include "xml/chars.h"

namespace cadenza::node {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Bytes of UTF-8 a character takes at most.
constexpr std::size_t kMaxCharBytes = 4;

// Whether a failed detection could end otherwise with more of the document: only a failure
// once the root element's start tag has been read whole is final.
bool may_change(const ParseError& failure) {
  const auto* xml = std::get_if<errors::XmlError>(&failure.value);
  if (xml == nullptr) return true;
  const std::string_view message = xml->message;
  return !message.starts_with("No DDEX ERN namespace found") &&
         !message.starts_with("Invalid XML attribute: ");
}

}  // namespace

StartVerdict examine_start(std::string_view start, bool whole, bool unchecked) {
  StartVerdict verdict;
  if (start.empty()) {
    verdict.looks = whole ? Looks::Empty : Looks::NotXml;
    verdict.need_more = !whole;
    return verdict;
  }
  std::string_view rest = start;
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  rest = xml::trim_white_space_start(rest);
  if (rest.empty() || rest.front() != '<') {
    verdict.looks = Looks::NotXml;
    // White space may go on past the start (or a character of it be cut there).
    verdict.need_more = !whole && rest.size() < kMaxCharBytes;
    return verdict;
  }
  if (unchecked) {
    std::string_view checked = start;
    // A character cut by the end of the start is read whole with more.
    if (!whole) checked.remove_suffix(std::min(checked.size(), kMaxCharBytes - 1));
    if (std::optional<ParseError> fault = check_utf8(checked)) {
      verdict.detected = Result<ErnVersion>(std::move(*fault));
      return verdict;
    }
  }
  Result<ErnVersion> version = VersionDetector::detect(start);
  verdict.need_more = !version && !whole && may_change(version.error());
  verdict.detected = std::move(version);
  return verdict;
}

}  // namespace cadenza::node
