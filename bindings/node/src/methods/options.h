#pragma once
// ParseOptions and StreamOptions from the JavaScript option argument.

#include <node_api.h>

#include <optional>

#include "facade/parse_options.h"
#include "napi/napi_util.h"

namespace cadenza::node {

// undefined or null: absent. Any other value is read key by key in the fixed order; the first
// key of the wrong type fails with its conversion's status and " on ParseOptions.{key}".
HostResult<std::optional<ParseOptions>> parse_options_value(napi_env env, napi_value value);

// The same for the two keys of StreamOptions (" on StreamOptions.{key}").
HostResult<std::optional<StreamOptions>> stream_options_value(napi_env env, napi_value value);

}  // namespace cadenza::node
