// CadenzaParser.prototype.detectVersion: the two input checks, detection, the wrapped failure.

#include "methods/detect_version.h"

#include <string>
#include <string_view>
#include <utility>

#include "facade/input_context.h"
#include "methods/lib.h"

namespace cadenza::node {

namespace {

// Characters of the input shown in the note of a failed detection.
constexpr std::size_t kDetectionPreviewChars = 150;

}  // namespace

// Reads only as much of the document as the verdict needs. Empty and non-XML input fail with fixed
// messages; a failed detection gets a note on the input added to its reason.
HostResult<napi_value> detect_version(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 1>(env, info);
  if (!call) return std::move(call).error();
  HostResult<DocumentArg> doc = document_arg(env, call.value().args[0]);
  if (!doc) return std::move(doc).error();
  HostResult<ExaminedStart> examined = examine_document(env, doc.value());
  if (!examined) return std::move(examined).error();
  const StartVerdict& verdict = examined.value().verdict;
  if (verdict.looks == Looks::Empty) {
    return HostError{napi_invalid_arg,
                     "XML input cannot be empty. Cannot detect version of empty content."};
  }
  if (verdict.looks == Looks::NotXml) {
    return HostError{napi_invalid_arg,
                     "Input does not appear to be XML. Version detection requires valid XML "
                     "content."};
  }
  // Detection has a result to read only once the two other looks are ruled out, so this
  // dereference must stay below them.
  const Result<ErnVersion>& detected = *verdict.detected;
  if (!detected) {
    // The size of the whole document is asked for only on this failure path, while the preview
    // below comes from the part already read.
    HostResult<std::size_t> bytes = document_bytes(env, doc.value());
    if (!bytes) return std::move(bytes).error();
    HostError error = to_host_error(detected.error());
    error.reason += " [Version detection failed on " + std::to_string(bytes.value()) +
                    " bytes of input starting with: '" +
                    input_preview(examined.value().start.view(), kDetectionPreviewChars) + "']";
    return error;
  }
  const std::string_view name = version_name(detected.value());
  napi_value result = nullptr;
  napi_status status = napi_create_string_utf8(env, name.data(), name.size(), &result);
  if (status != napi_ok) return HostError{status, "Failed to create the version string"};
  return result;
}

// Each round reads again from the document's beginning with twice the size, so a first read of n
// bytes is followed by 2n, then 4n. The loop ends only when examine_start no longer asks for more,
// which is why it is told whether the text is the whole document.
HostResult<ExaminedStart> examine_document(napi_env env, const DocumentArg& doc,
                                           std::size_t bytes) {
  for (;; bytes *= 2) {
    HostResult<DocumentStart> start = document_start(env, doc, bytes);
    if (!start) return std::move(start).error();
    DocumentStart& s = start.value();
    StartVerdict verdict = examine_start(s.text.view(), s.whole, s.text.unchecked());
    if (!verdict.need_more) return ExaminedStart{std::move(s.text), std::move(verdict)};
  }
}

}  // namespace cadenza::node
