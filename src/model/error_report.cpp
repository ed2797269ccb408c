/*
 * Turns a ParseError into a structured ErrorReport with a category code, a message, optional
 * details and a list of suggestions. One generic lambda receives the held alternative and chooses
 * its branch at compile time. Messages come from plain_message or are composed here.
 */
#include "model/error_report.h"

#include <type_traits>

namespace cadenza {

// std::decay_t strips the const reference from the type of e; without it no comparison would match
// and each error would end up in the general branch. The lambda also captures the whole error,
// which plain_message needs.
ErrorReport error_report(const ParseError& error) {
  return std::visit(
      [&error](const auto& e) -> ErrorReport {
        using E = std::decay_t<decltype(e)>;
        // The four variants with a category of their own; the messages are the openings of the
        // user-facing renderings without their advice.
        if constexpr (std::is_same_v<E, errors::MissingField>) {
          return {"MISSING_FIELD",
                  "Missing required DDEX field: " + e.field,
                  e.field,
                  std::nullopt,
                  "DDEX schema validation",
                  {"Check the DDEX specification for required fields",
                   "Ensure your XML includes all mandatory elements"}};
        } else if constexpr (std::is_same_v<E, errors::InvalidValue>) {
          // The one branch that fills both the field and the offending value.
          return {"INVALID_VALUE",
                  plain_message(error),
                  e.field,
                  e.value,
                  "Data validation",
                  {"Check the DDEX specification for valid values",
                   "Verify the data type and format requirements"}};
        } else if constexpr (std::is_same_v<E, errors::XmlError>) {
          // Composed by hand because plain_message opens with "XML parsing error" instead.
          return {"XML_ERROR",
                  "XML parsing failed: " + e.message,
                  std::nullopt,
                  std::nullopt,
                  "XML structure validation",
                  {"Validate your XML syntax", "Check for malformed elements or attributes",
                   "Ensure proper XML encoding (UTF-8)"}};
        } else if constexpr (std::is_same_v<E, errors::StreamingError>) {
          return {"STREAM_ERROR",
                  plain_message(error),
                  std::nullopt,
                  std::nullopt,
                  "Streaming parser",
                  {"Check for corrupted or incomplete data",
                   "Try parsing the full document instead of streaming"}};
        } else {
          // Also takes in any alternative added later, without a compile error.
          return {"GENERAL_ERROR",
                  plain_message(error),
                  std::nullopt,
                  std::nullopt,
                  std::nullopt,
                  {"Please check the input and try again"}};
        }
      },
      error.value);
}

}  // namespace cadenza
