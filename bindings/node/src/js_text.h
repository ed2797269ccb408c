#pragma once
// Documents read out of JavaScript strings. V8 copies a string's UTF-16 code units at memory
// speed in both of its representations, while its UTF-8 writer is several times slower for
// two-byte strings. So the code units are copied and converted here: parse copies them whole
// and converts them on the worker; parseSync and stream convert them on the spot, a slice at a
// time through a small buffer that stays in cache, so that only the UTF-8 lands in fresh
// memory. All give the bytes napi_get_value_string_utf8 gives.

#include <node_api.h>

#include "napi_util.h"
#include "utf_text.h"

namespace cadenza::node {

// The text rule of string_value (a JavaScript string, else StringExpected with its message):
// the string's code units.
HostResult<Utf16Text> utf16_value(napi_env env, napi_value value);

// The same rule, the string's UTF-8, in a block of the largest size it can take, of which only
// the bytes written become resident.
HostResult<Utf8Text> utf8_value(napi_env env, napi_value value);

}  // namespace cadenza::node
