#pragma once
// The detailed report of a ParseError: a category, the message, the offending field and value,
// where the check runs, and advice. Behind CadenzaParser.prototype.getDetailedError.

#include <optional>
#include <string>
#include <vector>

#include "model/error.h"

namespace cadenza {

struct ErrorReport {
  std::string error_type;  // MISSING_FIELD, INVALID_VALUE, XML_ERROR, STREAM_ERROR, GENERAL_ERROR
  std::string message;
  std::optional<std::string> field;    // MISSING_FIELD and INVALID_VALUE
  std::optional<std::string> value;    // INVALID_VALUE
  std::optional<std::string> context;  // all but GENERAL_ERROR
  std::vector<std::string> suggestions;
  bool operator==(const ErrorReport&) const = default;
};

ErrorReport error_report(const ParseError& error);

}  // namespace cadenza
