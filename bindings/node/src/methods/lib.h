#pragma once
// methods/: what JavaScript calls, read top to bottom. Registration (lib.cpp) defines the two
// classes, puts the methods on their prototypes and keeps the per-environment data. Each method
// (parse.cpp, detect_version.cpp, diagnostics.cpp, release_stream.cpp) is a body that js_method
// hands to Node-API: it takes `this` and its arguments through the prologue (napi/), reads its
// options (options.h) and its document (documents/), runs the facade (facade/) on the
// JavaScript thread or on the worker pool (pool/), and builds its JavaScript value (results/).
//
// The module's classes: their native states, the per-environment data and the methods that
// registration puts on the prototypes.

#include <node_api.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "model/config.h"
#include "napi/napi_util.h"

namespace cadenza::node {

struct ResultCache;  // results/to_js.h

// Native state of a CadenzaParser: default limits, never written after construction.
struct ParserState {
  static constexpr ClassTag kClass{"CadenzaParser", {0x9a3c5e1f0b7d4e21ULL, 0x5f2a8c6d1e4b7a01ULL}};
  SecurityLimits limits;
};

// Instance data of one environment that loaded the module.
struct EnvData {
  // Class name -> strong reference (count 1) on its constructor.
  std::map<std::string, napi_ref, std::less<>> constructors;
  // Set around the module's own napi_new_instance, so constructor callbacks step aside.
  bool creating_instance = false;
  // Values of the result conversion, made on first use; freed with the instance data.
  ResultCache* result_cache = nullptr;
  // (text) -> whether V8 holds text one byte per character; the loader hands it over
  // (initialize), and without it documents are copied as UTF-16 (documents/js_text.h).
  napi_ref one_byte_probe = nullptr;
  // The built-ins of the result decoder (results/decoder.js), from the loader; without them the
  // decoder reads the globals.
  napi_ref builtins = nullptr;
  bool initialized = false;  // initialize works once
};

EnvData* env_data(napi_env env);

// The prototype methods: bodies that js_method (napi/napi_util.h) hands to Node-API.

// CadenzaParser.prototype.detectVersion(xml)
HostResult<napi_value> detect_version(napi_env env, napi_callback_info info);
// CadenzaParser.prototype.getDetailedError(xml)
HostResult<napi_value> get_detailed_error(napi_env env, napi_callback_info info);
// CadenzaParser.prototype.parse(xml, options)
HostResult<napi_value> parse(napi_env env, napi_callback_info info);
// CadenzaParser.prototype.parseSync(xml, options)
HostResult<napi_value> parse_sync(napi_env env, napi_callback_info info);
// CadenzaParser.prototype.validate(xml, options) and .validateSync(xml, options)
HostResult<napi_value> validate(napi_env env, napi_callback_info info);
HostResult<napi_value> validate_sync(napi_env env, napi_callback_info info);
// CadenzaParser.prototype.sanityCheck(xml)
HostResult<napi_value> sanity_check(napi_env env, napi_callback_info info);
// CadenzaParser.prototype.stream(xml, options)
HostResult<napi_value> stream(napi_env env, napi_callback_info info);
// ReleaseStream.prototype.next()
HostResult<napi_value> release_stream_next(napi_env env, napi_callback_info info);
// ReleaseStream.prototype.progress()
HostResult<napi_value> release_stream_progress(napi_env env, napi_callback_info info);

}  // namespace cadenza::node
