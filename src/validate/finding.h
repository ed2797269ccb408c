#pragma once
// Validation findings: what a check found, where, and the report they make.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/config.h"

namespace cadenza::validate {

enum class Severity : std::uint8_t { Error, Warning };

// How much a parse or a validation checks: nothing, the schema of the message's version
// (content models, attributes, simple types, allowed values), or the schema and the
// message's own references, identifiers and territory codes.
using Level = ValidationLevel;

struct Finding {
  // Byte offset of the '<' of the element the finding is about (after a byte-order mark, as
  // every position of the parser); line and column count from 1, the column in characters.
  std::size_t offset = 0;
  std::size_t line = 0;
  std::size_t column = 0;
  // Element names with 1-based positions among same-named siblings, written from the second:
  // /NewReleaseMessage/ResourceList/SoundRecording[3]/Duration.
  std::string path;
  std::string_view rule;  // a stable id, e.g. "reference.dangling" (static text)
  std::string message;
  Severity severity = Severity::Error;
};

struct Report {
  bool valid = true;  // no error (warnings do not count)
  std::vector<Finding> errors;
  std::vector<Finding> warnings;
  std::size_t omitted = 0;  // findings beyond the bound, not listed
};

// Gathers findings in the order they are made, keeping at most max of them and counting the
// rest; report() orders them by offset and locates them in the document.
class FindingList {
 public:
  explicit FindingList(std::size_t max = kDefaultMaxFindings) : max_(max) {}

  // Whether another finding would be kept; a caller may skip building one that would not.
  bool has_room() const { return kept_.size() < max_; }
  void add(Finding finding);
  // Counts a finding that is not built (past the bound).
  void count_omitted(Severity severity);
  void merge(FindingList&& other);

  bool has_errors() const { return errors_ != 0; }
  std::size_t size() const { return kept_.size(); }
  // Every finding made so far, listed or not.
  std::size_t total() const { return kept_.size() + omitted_; }
  const std::vector<Finding>& findings() const { return kept_; }

  // The findings in document order with their lines and columns, split by severity.
  // document is the text the offsets count in (after a byte-order mark).
  Report report(std::string_view document) &&;

 private:
  std::size_t max_;
  std::vector<Finding> kept_;
  std::size_t errors_ = 0;
  std::size_t omitted_ = 0;
};

// Line and column (1-based, the column in characters) of byte offsets, from an index of the
// line starts built once. Lines end at LF, CR LF or a lone CR.
class LineIndex {
 public:
  // Lines are indexed up to limit (offsets past it are not asked about).
  explicit LineIndex(std::string_view document, std::size_t limit = static_cast<std::size_t>(-1));
  struct Place {
    std::size_t line;
    std::size_t column;
  };
  Place place(std::size_t offset) const;

 private:
  std::string_view document_;
  std::vector<std::size_t> starts_;
};

}  // namespace cadenza::validate
