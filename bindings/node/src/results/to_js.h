#pragma once
// results/: the result on its way out. A JsMessage is written as a tape (result_tape.h, plain
// C++, on a worker for parse) whose recurring texts travel once (text_memo.h); on the
// JavaScript thread the tape becomes the plain object through the decoder, a JavaScript file
// of its own (decoder.js) that the build embeds (this file's .cpp). Small results (the sanity
// check, the detailed error, the stream's summaries) are built key by key (js_object.h).
//
// JsMessage -> a plain JavaScript object (JavaScript thread only).
//
// Node-API builds objects one call per property, which costs more than V8's JSON.parse of the
// same result. So the result travels as a tape (result_tape.h): its texts in a few strings, its
// structure and numbers in two typed arrays, and a small decoder compiled once per environment
// rebuilds the objects with object literals, one literal per key list. The objects are the ones
// JSON.parse would give: own data properties in order, plain Object and Array prototypes.

#include <node_api.h>

#include <cstddef>

#include "facade/js_message.h"
#include "model/graph.h"
#include "napi/napi_util.h"
#include "results/result_tape.h"

namespace cadenza::node {

// Per-environment values of the conversion, made on first use and kept in the instance data.
struct ResultCache;
void free_result_cache(napi_env env, ResultCache* cache);

// Tapes of at least this many codes (results of documents of some megabytes) are decoded in
// slices when the caller allows it.
inline constexpr std::size_t kSlicedDecodeCodes = 1 << 16;
// The JavaScript thread's time per slice, in milliseconds, before the event loop gets a turn.
inline constexpr double kDecodeSliceMs = 4;

// A tree of at least this many values (a document of about a megabyte) has its tape written on
// a worker while the JavaScript thread writes and decodes the summary (to_js_value).
inline constexpr std::size_t kTreeApartValues = 1 << 15;

enum class Decode : bool {
  Whole,            // the value itself, built in one go
  InSlicesIfLarge,  // for a large tape, a promise of the value, built in slices (settles parse)
};

// A tape -> the JavaScript value (or, as decode_as allows, a promise of it). Consumes the tape.
HostResult<napi_value> tape_to_js(napi_env env, Tape tape, Decode decode_as);

// Calls copy(slice) with the slices of a JavaScript string text, units code units each: the
// first now, each further one on a later turn of the event loop, until copy returns false.
HostResult<Ok> copy_in_slices(napi_env env, napi_value text, std::size_t units, napi_value copy);

// text.slice(from, to) of a JavaScript string: for a long slice, a view of the string, not a copy.
HostResult<napi_value> string_slice(napi_env env, napi_value text, std::size_t from,
                                    std::size_t to);

// Both steps on the calling thread. Consumes the message, and frees it with the graph it was
// read from (graph_bytes: about what the graph holds) once the tape is written.
HostResult<napi_value> to_js_value(napi_env env, JsMessage message, ErnMessage graph,
                                   std::size_t graph_bytes);

}  // namespace cadenza::node
