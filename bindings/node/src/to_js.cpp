/*
 * Converts a native result to a JavaScript value in two steps: to_js_value writes the message as
 * JSON text, and json_to_js passes that text to JSON.parse. The parse function is looked up once
 * per environment and kept in a ResultCache held by the instance data. Each step drops its input
 * once the next form exists, and a failing Node-API call comes back as a HostError.
 */
#include "to_js.h"

#include <string>
#include <utility>

#include "lib.h"

namespace cadenza::node {

struct ResultCache {
  napi_ref json_parse = nullptr;  // JSON.parse as the environment had it at first use
};

void free_result_cache(napi_env env, ResultCache* cache) {
  // Null when the environment never converted a result, since the cache is made on first use.
  if (cache == nullptr) return;
  if (cache->json_parse != nullptr) napi_delete_reference(env, cache->json_parse);
  delete cache;
}

namespace {

HostResult<napi_value> json_parse_function(napi_env env) {
  EnvData* data = env_data(env);
  if (data == nullptr) {
    return HostError{napi_generic_failure, "The module's instance data is missing"};
  }
  if (data->result_cache == nullptr) data->result_cache = new ResultCache;
  ResultCache& cache = *data->result_cache;

  napi_value fn = nullptr;
  if (cache.json_parse != nullptr) {
    napi_status status = napi_get_reference_value(env, cache.json_parse, &fn);
    if (status != napi_ok) return HostError{status, "Failed to read the JSON.parse reference"};
    return fn;
  }
  napi_value global = nullptr;
  napi_value json = nullptr;
  napi_status status = napi_get_global(env, &global);
  if (status == napi_ok) status = napi_get_named_property(env, global, "JSON", &json);
  if (status == napi_ok) status = napi_get_named_property(env, json, "parse", &fn);
  if (status != napi_ok) return HostError{status, "Failed to get JSON.parse"};
  // The count of 1 makes the reference strong, so the function outlives this call's handle. If
  // creation fails, json_parse stays null and the next call looks the function up again.
  status = napi_create_reference(env, fn, 1, &cache.json_parse);
  if (status != napi_ok) return HostError{status, "Failed to create a reference to JSON.parse"};
  return fn;
}

}  // namespace

HostResult<napi_value> json_to_js(napi_env env, JsonText json) {
  HostResult<napi_value> parse = json_parse_function(env);
  if (!parse) return std::move(parse).error();

  napi_value text = nullptr;
  // V8 copies a Latin-1 string as it is; UTF-8 it has to decode.
  napi_status status =
      json.ascii ? napi_create_string_latin1(env, json.text.data(), json.text.size(), &text)
                 : napi_create_string_utf8(env, json.text.data(), json.text.size(), &text);
  if (status != napi_ok) {
    return HostError{status, "Cannot convert the native result text into a JavaScript string"};
  }
  // Released before the parse, so the native text does not take up memory while the objects are
  // built.
  json.text = std::string();  // V8 holds its own copy

  napi_value undefined = nullptr;
  napi_value result = nullptr;
  status = napi_get_undefined(env, &undefined);
  if (status == napi_ok) {
    status = napi_call_function(env, undefined, parse.value(), 1, &text, &result);
  }
  if (status != napi_ok) return HostError{status, "Failed to build the result from its JSON text"};
  return result;
}

HostResult<napi_value> to_js_value(napi_env env, JsMessage message) {
  JsonText json = result_json(message);
  // Must follow result_json, which reads the message.
  message = JsMessage{};  // the text holds everything now
  return json_to_js(env, std::move(json));
}

}  // namespace cadenza::node
