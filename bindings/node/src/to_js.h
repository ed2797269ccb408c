#pragma once
// JsMessage -> a plain JavaScript object (JavaScript thread only).

#include <node_api.h>

#include "js_message.h"
#include "napi_util.h"

namespace cadenza::node {

// Per-environment values of the conversion, made on first use and kept in the instance data.
struct ResultCache;
void free_result_cache(napi_env env, ResultCache* cache);

// Consumes the message. The first failing Node-API call ends the conversion with its status;
// nothing partly built is returned.
HostResult<napi_value> to_js_value(napi_env env, JsMessage message);

}  // namespace cadenza::node
