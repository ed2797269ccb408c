#pragma once
// facade/: the parse as the binding's methods see it, in plain C++ (no node_api.h), so that it
// runs on the JavaScript thread or on a worker alike. It checks the input, calls the core
// (src/), reports failures with a note on the input (input_context.h), and hands the core's
// flattened summary on in a JsMessage (js_message.h) with what the options add to it; the tape's
// writer gives it JavaScript's keys and key order. The option records it reads
// (parse_options.h) are filled from JavaScript by methods/options.h.
//
// The parse facade behind parseSync and parse: input checks, the core parser, and the
// JsMessage. No Node-API: it runs on the JavaScript thread or on a worker.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "documents/utf_text.h"
#include "facade/js_message.h"
#include "facade/parse_options.h"
#include "model/config.h"
#include "model/error.h"
#include "model/graph.h"
#include "util/expected.h"
#include "validate/finding.h"

namespace cadenza::node {

inline constexpr const char* kEmptyInputReason =
    "XML input cannot be empty. Please provide a valid DDEX XML document.";
inline constexpr const char* kInputTooLargeReason =
    "XML input too large (>100MB). Consider using streaming mode for large files.";
inline constexpr const char* kNothingFoundReason =
    "DDEX parsing succeeded but no releases, resources, or deals were found. Please check that "
    "the XML contains valid DDEX content.";

// Documents of at least this many bytes have their tree (includeRaw) read on a worker, by a
// reading of their own, while the calling thread reads the summary.
inline constexpr std::size_t kTreeApartBytes = std::size_t{1} << 20;

// Characters of the input shown in the note of a failed parse.
inline constexpr std::size_t kParsePreviewChars = 100;

// A parser failure as parse reports it: the user-facing reason followed by the note on the input,
// " [Input context: {bytes} bytes, starts with: '{preview}']".
HostError parse_failure(ParseError error, std::string_view document);

// The native result's records plus the bytes of its texts; allocator slack is not counted.
std::size_t result_bytes(const JsMessage& message);

// Parses document with the default ParseConfig and limits. options only decide whether the
// result carries fidelityInfo (options present) and statistics (collectStatistics true).
// Flattening moves the texts it keeps out of the parse's graph; what is left of the graph is
// destroyed before the JsMessage is made, or, given keep_graph, moved there for the caller to
// free when it suits.
Expected<JsMessage, HostError> parse_to_js(const SecurityLimits& limits, Utf8Text document,
                                           std::optional<ParseOptions> options,
                                           ErnMessage* keep_graph = nullptr);

// The validation of options' validationLevel (a text the options' conversion has checked), or
// of fallback when the key is absent, with options' maxFindings.
ValidationConfig validation_config(const std::optional<ParseOptions>& options,
                                   ValidationLevel fallback);

// The findings of document at options' validationLevel ("references" when absent), without the
// summary. Only the input checks of the module fail it (over 100,000,000 bytes); whatever the
// content, even empty or not well-formed, the report says what is wrong with it.
Expected<validate::Report, HostError> validate_to_report(const SecurityLimits& limits,
                                                         Utf8Text document,
                                                         std::optional<ParseOptions> options);

}  // namespace cadenza::node
