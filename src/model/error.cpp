/*
 * Renders a ParseError as a short sentence, a longer one with advice, a Node-API status code, or
 * the code and longer sentence paired for JavaScript. Each rendering visits the error's variant
 * with one lambda per alternative, so a new alternative needs a lambda in each before the code
 * compiles. Sentences are joined from string views, after streaming kinds and tag lists are put
 * into debug form. Equality compares the alternative first, then the payload. The functions share
 * no mutable state and need no order of calls.
 */
#include "model/error.h"

#include <initializer_list>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>

#include "util/debug_string.h"

namespace cadenza {
namespace {

// Merges lambdas into one callable for std::visit. The using line puts their call operators in one
// overload set; without it a call would be ambiguous between the bases. No set built here has a
// catch-all lambda, so an alternative left out is a compile error.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Adds up the sizes first, so that the copying needs one allocation at most. The views own
// nothing, so each part must outlive the call; temporaries such as num(...) written inside the
// braces do, as they live until the end of the full expression.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (auto p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (auto p : parts) out += p;
  return out;
}

std::string num(std::size_t n) { return std::to_string(n); }

}  // namespace

// The lambdas spell out their return type because std::visit needs the same one from each: a bare
// literal would deduce const char*, while the last lambda yields std::string.
std::string debug_string(const StreamingErrorKind& kind) {
  return std::visit(
      Overloaded{
          [](const streaming::MissingReleaseReference&) -> std::string {
            return "MissingReleaseReference";
          },
          [](const streaming::MissingResourceReference&) -> std::string {
            return "MissingResourceReference";
          },
          [](const streaming::MissingDealReference&) -> std::string {
            return "MissingDealReference";
          },
          [](const streaming::MissingPartyReference&) -> std::string {
            return "MissingPartyReference";
          },
          [](const streaming::IncompleteData& e) -> std::string {
            // The explicit string_view selects the debug_string for text, not the overloads for
            // kinds and tag lists defined in this file.
            return cat({"IncompleteData(", debug_string(std::string_view(e.text)), ")"});
          },
      },
      kind);
}

namespace {

// The list of unclosed tags in a message shows this many names at most, and of each name this
// many characters at most: a document of long names would otherwise make a message of several
// times its own size (every combining mark takes seven characters in debug form).
constexpr std::size_t kShownTags = 8;
constexpr std::size_t kShownNameChars = 64;

// Puts a name in debug form, cut after 64 characters if it is longer. In valid UTF-8 the cut falls
// between characters. The size shown is that of the whole name in bytes: 100 ASCII letters give
// the first 64, then "... (100 bytes)".
std::string shown_name(std::string_view name) {
  std::size_t end = 0;
  std::size_t chars = 0;
  while (end < name.size() && chars <= kShownNameChars) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. The 65th lead byte
    // stops the loop before end passes it, so the 64th character keeps its continuation bytes.
    if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80 && ++chars > kShownNameChars) break;
    ++end;
  }
  // Reaching the end means the name has at most 64 characters, exactly 64 included, and is shown
  // whole with no size.
  if (end == name.size()) return debug_string(name);
  return cat({debug_string(name.substr(0, end)), "... (", num(name.size()), " bytes)"});
}

}  // namespace

// Shows the first eight names and counts the others: ten tags give eight names, then ", and 2
// more]". Exactly eight give no such tail, and an empty list gives "[]".
std::string debug_string(const std::vector<std::string>& tags) {
  std::string out = "[";
  for (std::size_t i = 0; i < tags.size() && i < kShownTags; ++i) {
    if (i > 0) out += ", ";
    out += shown_name(tags[i]);
  }
  if (tags.size() > kShownTags) out += cat({", and ", num(tags.size() - kShownTags), " more"});
  out += ']';
  return out;
}

std::string plain_message(const ParseError& error) {
  using namespace errors;
  return std::visit(
      Overloaded{
          [](const MissingField& e) { return cat({"Required DDEX field missing: ", e.field}); },
          [](const InvalidValue& e) {
            return cat({"Invalid value '", e.value, "' for field '", e.field, "'"});
          },
          [](const XmlError& e) { return cat({"XML parsing error: ", e.message}); },
          [](const StreamingError& e) { return cat({"Streaming error: ", debug_string(e.kind)}); },
          [](const Utf8Error& e) { return cat({"UTF-8 error: ", e.message}); },
          [](const SimpleXmlError& e) { return cat({"Simple XML error: ", e.message}); },
          [](const ConversionError& e) {
            return cat({"Conversion error from ", e.from, " to ", e.to, ": ", e.message});
          },
          [](const IoError& e) { return cat({"IO error: ", e.message}); },
          [](const Timeout& e) { return cat({"Timeout: ", e.message}); },
          [](const DepthLimitExceeded& e) {
            return cat({"Depth limit exceeded: ", num(e.depth), " > ", num(e.max)});
          },
          [](const SecurityViolation& e) { return cat({"Security violation: ", e.message}); },
          [](const MalformedXml& e) {
            return cat({"Malformed XML at position ", num(e.position), ": ", e.message});
          },
          [](const MismatchedTags& e) {
            return cat({"Mismatched tags at position ", num(e.position), ": expected '", e.expected,
                        "', found '", e.found, "'"});
          },
          [](const UnexpectedClosingTag& e) {
            return cat({"Unexpected closing tag '", e.tag, "' at position ", num(e.position)});
          },
          [](const InvalidAttribute& e) {
            return cat({"Invalid attribute at position ", num(e.position), ": ", e.message});
          },
          [](const UnclosedTags& e) {
            return cat({"Unclosed tags at position ", num(e.position), ": ", debug_string(e.tags)});
          },
      },
      error.value);
}

// Spells out its sentences instead of extending plain_message, since the openings differ as well:
// "Required DDEX field missing: X" there is "Missing required DDEX field: X" here. A change of
// wording in one does not reach the other.
std::string user_message(const ParseError& error) {
  using namespace errors;
  return std::visit(
      Overloaded{
          [](const MissingField& e) {
            return cat({"Missing required DDEX field: ", e.field,
                        ". Please ensure the XML contains all mandatory elements for this message "
                        "type."});
          },
          [](const InvalidValue& e) {
            return cat({"Invalid value '", e.value, "' for field '", e.field,
                        "'. Please check the DDEX specification for valid values."});
          },
          [](const XmlError& e) {
            return cat({"XML parsing failed: ", e.message,
                        ". Please ensure the input is valid XML and follows DDEX schema."});
          },
          [](const StreamingError& e) {
            return cat({"Streaming error: ", debug_string(e.kind),
                        ". This may indicate a corrupted or incomplete DDEX message."});
          },
          [](const Utf8Error& e) {
            return cat({"Invalid UTF-8 encoding: ", e.message,
                        ". Please ensure the XML file uses valid UTF-8 encoding."});
          },
          [](const SimpleXmlError& e) {
            return cat({"XML structure error: ", e.message,
                        ". Please check for malformed XML elements."});
          },
          [](const ConversionError& e) {
            return cat({"Data conversion error from ", e.from, " to ", e.to, ": ", e.message,
                        ". This may indicate incompatible data types in the DDEX message."});
          },
          [](const IoError& e) {
            return cat({"IO error: ", e.message, ". This may indicate a file access or network issue."});
          },
          [](const Timeout& e) {
            return cat({"Parsing timeout: ", e.message,
                        ". Consider using streaming mode for large files or increasing timeout "
                        "limits."});
          },
          [](const DepthLimitExceeded& e) {
            return cat({"XML depth limit exceeded: ", num(e.depth), " > ", num(e.max),
                        ". The DDEX message has too deeply nested elements. Consider simplifying "
                        "the structure."});
          },
          [](const SecurityViolation& e) {
            return cat({"Security violation: ", e.message,
                        ". The DDEX message contains potentially unsafe content that violates "
                        "security policies."});
          },
          [](const MalformedXml& e) {
            return cat({"Malformed XML at position ", num(e.position), ": ", e.message,
                        ". Please check the XML syntax and structure."});
          },
          [](const MismatchedTags& e) {
            return cat({"Mismatched XML tags at position ", num(e.position), ": expected '",
                        e.expected, "', found '", e.found, "'. Please ensure proper tag nesting."});
          },
          [](const UnexpectedClosingTag& e) {
            return cat({"Unexpected closing tag '", e.tag, "' at position ", num(e.position),
                        ". Please check for unmatched opening tags."});
          },
          [](const InvalidAttribute& e) {
            return cat({"Invalid XML attribute at position ", num(e.position), ": ", e.message,
                        ". Please check the attribute syntax."});
          },
          [](const UnclosedTags& e) {
            return cat({"Unclosed XML tags at position ", num(e.position), ": ",
                        debug_string(e.tags), ". Please ensure all tags are properly closed."});
          },
      },
      error.value);
}

// Sorts the alternatives into two codes. Malformed XML, bad encoding and missing or invalid fields
// give 1; streaming, conversion, IO, timeout, depth limit and security errors give 9.
std::int32_t host_status(const ParseError& error) {
  using namespace errors;
  constexpr auto kInput = static_cast<std::int32_t>(HostStatus::InvalidArg);
  constexpr auto kOther = static_cast<std::int32_t>(HostStatus::GenericFailure);
  return std::visit(Overloaded{
                        [](const MissingField&) { return kInput; },
                        [](const InvalidValue&) { return kInput; },
                        [](const XmlError&) { return kInput; },
                        [](const StreamingError&) { return kOther; },
                        [](const Utf8Error&) { return kInput; },
                        [](const SimpleXmlError&) { return kInput; },
                        [](const ConversionError&) { return kOther; },
                        [](const IoError&) { return kOther; },
                        [](const Timeout&) { return kOther; },
                        [](const DepthLimitExceeded&) { return kOther; },
                        [](const SecurityViolation&) { return kOther; },
                        [](const MalformedXml&) { return kInput; },
                        [](const MismatchedTags&) { return kInput; },
                        [](const UnexpectedClosingTag&) { return kInput; },
                        [](const InvalidAttribute&) { return kInput; },
                        [](const UnclosedTags&) { return kInput; },
                    },
                    error.value);
}

// Pairs the code with the advice sentence, not the plain one: a missing field X gives status 1 and
// the reason "Missing required DDEX field: X. Please ensure ...".
HostError to_host_error(ParseError error) {
  HostError host{host_status(error), user_message(error)};
  return host;
}

// Looks the code up by position, so the names must stand in the numeric order of HostStatus. The
// result points to a string literal and must not be freed. 9 gives "GenericFailure"; -1 and 23
// give "Unknown".
const char* status_name(std::int32_t status) {
  static constexpr const char* kNames[] = {
      "Ok",
      "InvalidArg",
      "ObjectExpected",
      "StringExpected",
      "NameExpected",
      "FunctionExpected",
      "NumberExpected",
      "BooleanExpected",
      "ArrayExpected",
      "GenericFailure",
      "PendingException",
      "Cancelled",
      "EscapeCalledTwice",
      "HandleScopeMismatch",
      "CallbackScopeMismatch",
      "QueueFull",
      "Closing",
      "BigintExpected",
      "DateExpected",
      "ArrayBufferExpected",
      "DetachableArraybufferExpected",
      "WouldDeadlock",
      "NoExternalBuffersAllowed",
  };
  // Ties the table to the highest code: 22 + 1 = 23 names. Only the count is checked, so two
  // swapped names would still compile. A new last code must replace the enumerator used here.
  static_assert(std::size(kNames) ==
                static_cast<std::size_t>(HostStatus::NoExternalBuffersAllowed) + 1);
  if (status < 0 || static_cast<std::size_t>(status) >= std::size(kNames)) return "Unknown";
  return kNames[status];
}

namespace {

// Two kinds are the same if they hold the same alternative and, for IncompleteData, equal texts.
// The other four carry no data, so the index settles them.
bool same_kind(const StreamingErrorKind& a, const StreamingErrorKind& b) {
  if (a.index() != b.index()) return false;
  const auto* text_a = std::get_if<streaming::IncompleteData>(&a);
  const auto* text_b = std::get_if<streaming::IncompleteData>(&b);
  // A null text_a means an alternative without text, already equal by index. Otherwise text_b is
  // not null either, because the indexes match, so it needs no check of its own.
  return text_a == nullptr || text_a->text == text_b->text;
}

}  // namespace

// Written by hand because the payload structs define no operator==, which comparing the variants
// directly would need. A field added to one of them must be added to its lambda too, or errors
// that differ only there compare equal.
bool ParseError::operator==(const ParseError& other) const {
  using namespace errors;
  // Must come first: with the indexes equal, each std::get below asks rhs for the alternative that
  // the visited side holds, and so cannot throw std::bad_variant_access.
  if (value.index() != other.value.index()) return false;
  // Same alternative: compare the payloads field by field.
  const Variant& rhs = other.value;
  return std::visit(
      Overloaded{
          [&](const MissingField& a) { return a.field == std::get<MissingField>(rhs).field; },
          [&](const InvalidValue& a) {
            const auto& b = std::get<InvalidValue>(rhs);
            return std::tie(a.field, a.value) == std::tie(b.field, b.value);
          },
          [&](const XmlError& a) { return a.message == std::get<XmlError>(rhs).message; },
          [&](const StreamingError& a) {
            return same_kind(a.kind, std::get<StreamingError>(rhs).kind);
          },
          [&](const Utf8Error& a) { return a.message == std::get<Utf8Error>(rhs).message; },
          [&](const SimpleXmlError& a) {
            return a.message == std::get<SimpleXmlError>(rhs).message;
          },
          [&](const ConversionError& a) {
            const auto& b = std::get<ConversionError>(rhs);
            return std::tie(a.from, a.to, a.message) == std::tie(b.from, b.to, b.message);
          },
          [&](const IoError& a) { return a.message == std::get<IoError>(rhs).message; },
          [&](const Timeout& a) { return a.message == std::get<Timeout>(rhs).message; },
          [&](const DepthLimitExceeded& a) {
            const auto& b = std::get<DepthLimitExceeded>(rhs);
            return a.depth == b.depth && a.max == b.max;
          },
          [&](const SecurityViolation& a) {
            return a.message == std::get<SecurityViolation>(rhs).message;
          },
          [&](const MalformedXml& a) {
            const auto& b = std::get<MalformedXml>(rhs);
            return a.message == b.message && a.position == b.position;
          },
          [&](const MismatchedTags& a) {
            const auto& b = std::get<MismatchedTags>(rhs);
            return std::tie(a.expected, a.found, a.position) ==
                   std::tie(b.expected, b.found, b.position);
          },
          [&](const UnexpectedClosingTag& a) {
            const auto& b = std::get<UnexpectedClosingTag>(rhs);
            return a.tag == b.tag && a.position == b.position;
          },
          [&](const InvalidAttribute& a) {
            const auto& b = std::get<InvalidAttribute>(rhs);
            return a.message == b.message && a.position == b.position;
          },
          [&](const UnclosedTags& a) {
            const auto& b = std::get<UnclosedTags>(rhs);
            // The lists are compared in full and in order, so two errors whose messages read alike
            // may still differ, for instance in the ninth tag.
            return a.tags == b.tags && a.position == b.position;
          },
      },
      value);
}

}  // namespace cadenza
