#pragma once
// Documents read out of JavaScript strings. V8 copies a string's UTF-16 code units at memory
// speed in both of its representations, while its UTF-8 writer is several times slower for
// two-byte strings and needs a second pass to learn the length. So parse and parseSync copy the
// code units and convert them themselves (on the worker, for parse); stream, which keeps its
// copy, has V8 write the UTF-8 in one pass. All give the bytes napi_get_value_string_utf8 gives.

#include <node_api.h>

#include "napi_util.h"
#include "utf_text.h"

namespace cadenza::node {

// The text rule of string_value (a JavaScript string, else StringExpected with its message):
// the string's code units.
HostResult<Utf16Text> utf16_value(napi_env env, napi_value value);

// The same rule, the UTF-8 written by V8 in one pass into a block of the largest size it can
// take, of which only the bytes written become resident; no second pass for the length.
HostResult<Utf8Text> utf8_value(napi_env env, napi_value value);

}  // namespace cadenza::node
