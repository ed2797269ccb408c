// CadenzaParser.prototype.sanityCheck (on the pool) and .getDetailedError (on the JavaScript
// thread).

#include <string>
#include <utility>
#include <vector>

#include "methods/lib.h"
#include "model/error_report.h"
#include "parser/detector.h"
#include "parser/stream.h"
#include "pool/async.h"
#include "results/js_object.h"
#include "xml/chars.h"

namespace cadenza::node {

namespace {

struct SanityResult {
  bool is_valid = false;
  std::string version = "Unknown";
  std::vector<std::string> errors;
};

// Reads no further than the root element's start tag.
SanityResult sanity_check_text(const std::string& xml) {
  SanityResult result;
  if (xml.empty()) {
    result.errors.emplace_back("XML input cannot be empty for sanity check");
    return result;
  }
  std::string_view rest = xml::trim_white_space_start(xml);
  if (rest.empty() || rest.front() != '<') {
    result.errors.emplace_back("Input does not appear to be valid XML");
    return result;
  }
  Result<ErnVersion> version = VersionDetector::detect(xml);
  if (!version) {
    result.errors.push_back(to_host_error(std::move(version).error()).reason);
    return result;
  }
  result.is_valid = true;
  result.version = version_name(version.value());
  return result;
}

HostResult<napi_value> sanity_result_js(napi_env env, SanityResult result) {
  HostResult<JsObject> object = JsObject::create(env);
  if (!object) return std::move(object).error();
  return std::move(object.value()
                       .set_bool("isValid", result.is_valid)
                       .set_text("version", result.version)
                       .set_texts("errors", result.errors)
                       .set_texts("warnings", {}))
      .finish();
}

HostResult<napi_value> error_report_js(napi_env env, const ErrorReport& report) {
  HostResult<JsObject> object = JsObject::create(env);
  if (!object) return std::move(object).error();
  JsObject& o = object.value();
  o.set_text("errorType", report.error_type).set_text("message", report.message);
  if (report.field) o.set_text("field", *report.field);
  if (report.value) o.set_text("value", *report.value);
  if (report.context) o.set_text("context", *report.context);
  o.set_texts("suggestions", report.suggestions);
  return std::move(o).finish();
}

}  // namespace

HostResult<napi_value> sanity_check(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 1>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  HostResult<std::string> xml = string_value(env, call.value().args[0]);
  if (!xml) {
    release(env, call.value().self_ref);
    return std::move(xml).error();
  }
  auto run = [xml = std::move(xml).value()]() -> HostResult<SanityResult> {
    return sanity_check_text(xml);
  };
  return start_async<SanityResult>(env, call.value().self_ref, std::move(run),
                                   sanity_result_js);
}

HostResult<napi_value> get_detailed_error(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 1>(env, info);
  if (!call) return std::move(call).error();
  HostResult<std::string> xml = string_value(env, call.value().args[0]);
  if (!xml) return std::move(xml).error();
  // No size or emptiness check and no note on the input: the parser's own error is the report.
  Result<ParseResult> parsed = parse_document(xml.value(), ParseConfig{}, call.value().state->limits);
  if (parsed) {
    return HostError{static_cast<std::int32_t>(HostStatus::GenericFailure),
                     "No error found - parsing succeeded"};
  }
  return error_report_js(env, error_report(parsed.error()));
}

}  // namespace cadenza::node
