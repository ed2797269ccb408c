#pragma once
// JsMessage -> a plain JavaScript object (JavaScript thread only).
//
// The result is written as JSON text in C++ (result_json.h) and handed to one JSON.parse call:
// V8 builds plain objects from JSON faster than Node-API can build them one property at a time.
// JSON.parse makes every key an own data property, so a resource reference such as "__proto__"
// is an ordinary key and never a prototype.

#include <node_api.h>

#include "js_message.h"
#include "napi_util.h"
#include "result_json.h"

namespace cadenza::node {

// Per-environment values of the conversion, made on first use and kept in the instance data.
struct ResultCache;
void free_result_cache(napi_env env, ResultCache* cache);

// JSON text of a result -> the JavaScript value. Consumes the text.
HostResult<napi_value> json_to_js(napi_env env, JsonText json);

// Both steps on the calling thread. Consumes the message.
HostResult<napi_value> to_js_value(napi_env env, JsMessage message);

}  // namespace cadenza::node
