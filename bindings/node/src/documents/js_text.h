#pragma once
// documents/: the document on its way in. A JavaScript string becomes an owned block of UTF-8
// (utf_text.h) as fast as V8 lets it: Latin-1 or UTF-16 code units copied out (this file) and
// converted on the spot or on the worker. The blocks come from large_block.h, which maps big
// ones in huge pages, and go back to the process-wide cache of freed blocks (block_cache.h).
// All but this file are plain C++; the blocks and their cache are tested in the core's suite.
//
// Documents read out of JavaScript strings. V8 copies a string's code units at memory speed, while
// its UTF-8 writer is several times slower for two-byte strings. So the code units are copied and
// converted here. A string that V8 holds one byte per character (none of its units is above U+00FF
// then) is copied as Latin-1, one byte per unit, where UTF-16 would widen each to two; the loader's
// probe tells (methods/lib.h). Others are copied as UTF-16. parse copies the units whole and
// converts them on the worker; parseSync and stream convert them on the spot, UTF-16 a slice at a
// time through a small buffer that stays in cache, so that only the UTF-8 lands in fresh memory.
// All give the bytes napi_get_value_string_utf8 gives.

#include <node_api.h>

#include "documents/utf_text.h"
#include "napi/napi_util.h"

namespace cadenza::node {

// The text rule of string_value (a JavaScript string, else StringExpected with its message):
// the string's code units.
HostResult<CopiedUnits> units_value(napi_env env, napi_value value);

// For a string of length units, checked by that rule: an empty block of the kind its units are
// copied into, to fill with copy_units.
HostResult<CopiedUnits> units_block(napi_env env, napi_value value, std::size_t length);

// Copies the units of text (a string, or a slice of the string, that the block is for) into the
// block from unit `at` on; the units copied. A Latin-1 block takes only texts without units
// above U+00FF.
HostResult<std::size_t> copy_units(napi_env env, napi_value text, CopiedUnits& block,
                                   std::size_t at);

// The same rule, the string's UTF-8, in a block of the largest size it can take, of which only
// the bytes written become resident.
HostResult<Utf8Text> utf8_value(napi_env env, napi_value value);

}  // namespace cadenza::node
