// CadenzaParser.prototype.detectVersion: the two input checks, detection, the wrapped failure.

#include <string>
#include <string_view>

#include "facade/input_context.h"
#include "methods/lib.h"
#include "parser/detector.h"
#include "xml/chars.h"

namespace cadenza::node {

namespace {

// Characters of the input shown in the note of a failed detection.
constexpr std::size_t kDetectionPreviewChars = 150;

HostResult<std::string_view> detect_text(std::string_view xml) {
  if (xml.empty()) {
    return HostError{napi_invalid_arg,
                     "XML input cannot be empty. Cannot detect version of empty content."};
  }
  std::string_view rest = xml::trim_white_space_start(xml);
  if (rest.empty() || rest.front() != '<') {
    return HostError{napi_invalid_arg,
                     "Input does not appear to be XML. Version detection requires valid XML "
                     "content."};
  }
  Result<ErnVersion> version = VersionDetector::detect(xml);
  if (version) return version_name(version.value());
  HostError error = to_host_error(std::move(version).error());
  error.reason += " [Version detection failed on " + std::to_string(xml.size()) +
                  " bytes of input starting with: '" +
                  input_preview(xml, kDetectionPreviewChars) + "']";
  return error;
}

}  // namespace

HostResult<napi_value> detect_version(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 1>(env, info);
  if (!call) return std::move(call).error();
  HostResult<std::string> xml = string_value(env, call.value().args[0]);
  if (!xml) return std::move(xml).error();
  HostResult<std::string_view> name = detect_text(xml.value());
  if (!name) return std::move(name).error();
  napi_value result = nullptr;
  napi_status status =
      napi_create_string_utf8(env, name.value().data(), name.value().size(), &result);
  if (status != napi_ok) return HostError{status, "Failed to create the version string"};
  return result;
}

}  // namespace cadenza::node
