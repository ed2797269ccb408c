#pragma once
// ParseError: the one error type of the core, and its renderings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "util/expected.h"

namespace cadenza {

namespace streaming {
struct MissingReleaseReference {};
struct MissingResourceReference {};
struct MissingDealReference {};
struct MissingPartyReference {};
struct IncompleteData { std::string text; };
}  // namespace streaming

using StreamingErrorKind =
    std::variant<streaming::MissingReleaseReference, streaming::MissingResourceReference,
                 streaming::MissingDealReference, streaming::MissingPartyReference,
                 streaming::IncompleteData>;

// The sixteen variants, in declaration order (diagnostics rely on the order).
namespace errors {
struct MissingField { std::string field; };
struct InvalidValue { std::string field; std::string value; };
struct XmlError { std::string message; };
struct StreamingError { StreamingErrorKind kind; };
struct Utf8Error { std::string message; };
struct SimpleXmlError { std::string message; };
struct ConversionError { std::string from; std::string to; std::string message; };
struct IoError { std::string message; };
struct Timeout { std::string message; };
struct DepthLimitExceeded { std::size_t depth; std::size_t max; };
struct SecurityViolation { std::string message; };
struct MalformedXml { std::string message; std::size_t position; };
struct MismatchedTags { std::string expected; std::string found; std::size_t position; };
struct UnexpectedClosingTag { std::string tag; std::size_t position; };
struct InvalidAttribute { std::string message; std::size_t position; };
struct UnclosedTags { std::vector<std::string> tags; std::size_t position; };
}  // namespace errors

struct ParseError {
  using Variant = std::variant<errors::MissingField, errors::InvalidValue, errors::XmlError,
                               errors::StreamingError, errors::Utf8Error, errors::SimpleXmlError,
                               errors::ConversionError, errors::IoError, errors::Timeout,
                               errors::DepthLimitExceeded, errors::SecurityViolation,
                               errors::MalformedXml, errors::MismatchedTags,
                               errors::UnexpectedClosingTag, errors::InvalidAttribute,
                               errors::UnclosedTags>;
  Variant value;

  template <class V>
  ParseError(V v) : value(std::move(v)) {}  // NOLINT(implicit): any variant converts

  bool operator==(const ParseError& other) const;
};

template <class T>
using Result = Expected<T, ParseError>;
using Status = Result<Ok>;

// "Streaming error: ..." payload text, e.g. IncompleteData("abc").
std::string debug_string(const StreamingErrorKind& kind);
// ["Root", "Child"]
std::string debug_string(const std::vector<std::string>& tags);

// The short sentence used inside the core and by the detailed error report.
std::string plain_message(const ParseError& error);
// The sentence with advice appended, shown to JavaScript callers.
std::string user_message(const ParseError& error);

// Node-API status codes used by the module (numeric values of napi_status).
enum class HostStatus : std::int32_t {
  Ok = 0,
  InvalidArg = 1,
  ObjectExpected = 2,
  StringExpected = 3,
  NameExpected = 4,
  FunctionExpected = 5,
  NumberExpected = 6,
  BooleanExpected = 7,
  ArrayExpected = 8,
  GenericFailure = 9,
  PendingException = 10,
  Cancelled = 11,
  EscapeCalledTwice = 12,
  HandleScopeMismatch = 13,
  CallbackScopeMismatch = 14,
  QueueFull = 15,
  Closing = 16,
  BigintExpected = 17,
  DateExpected = 18,
  ArrayBufferExpected = 19,
  DetachableArraybufferExpected = 20,
  WouldDeadlock = 21,
  NoExternalBuffersAllowed = 22,
};

// "InvalidArg", "GenericFailure", ...; "Unknown" for codes outside the table.
const char* status_name(std::int32_t status);

// The module's error record: a Node-API status and the reason shown as the JS error message.
// (A JS exception caught from JavaScript travels separately, in the binding.)
struct HostError {
  std::int32_t status;
  std::string reason;
};

// 1 (InvalidArg) for faults of the input document, 9 (GenericFailure) for the rest.
std::int32_t host_status(const ParseError& error);
HostError to_host_error(ParseError error);

}  // namespace cadenza
