#pragma once
// Small plain objects built property by property (JavaScript thread only): the sanity check
// result, the detailed error record, the release summary and the stream progress. Reasons are
// those of the result conversion.

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "napi/napi_util.h"

namespace cadenza::node {

class JsObject {
 public:
  static HostResult<JsObject> create(napi_env env);

  // Each sets one property; the first failure is kept and later calls do nothing.
  JsObject& set_text(const char* key, std::string_view text);
  JsObject& set_bool(const char* key, bool flag);
  JsObject& set_u32(const char* key, std::uint32_t number);
  JsObject& set_f64(const char* key, double number);
  JsObject& set_texts(const char* key, const std::vector<std::string>& texts);

  // The object, or the first failure.
  HostResult<napi_value> finish() &&;

 private:
  JsObject(napi_env env, napi_value object) : env_(env), object_(object) {}
  // Sets key from a value made by make, unless an earlier step failed.
  template <class Make>
  JsObject& set_made(const char* key, Make make);

  napi_env env_;
  napi_value object_;
  std::optional<HostError> error_;
};

}  // namespace cadenza::node
