// CadenzaParser.prototype.parseSync and .parse: the parse facade on the JavaScript thread, or on
// the worker pool with the result converted when the promise settles.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "documents/document_arg.h"
#include "documents/js_text.h"
#include "documents/sliced_copy.h"
#include "facade/facade.h"
#include "methods/lib.h"
#include "methods/options.h"
#include "pool/async.h"
#include "results/to_js.h"

namespace cadenza::node {

namespace {

constexpr const char* kAsyncNote = " [Note: This was called via async parse method]";

HostResult<napi_value> parse_sync_result(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info);
  if (!call) return std::move(call).error();
  HostResult<DocumentArg> doc = document_arg(env, call.value().args[0]);
  if (!doc) return std::move(doc).error();
  HostResult<std::optional<ParseOptions>> options = parse_options_value(env, call.value().args[1]);
  if (!options) return std::move(options).error();
  // A Uint8Array's bytes are parsed in place: nothing runs JavaScript before the parse is done.
  HostResult<Utf8Text> xml = document_utf8(env, doc.value(), Hold::Borrow);
  if (!xml) return std::move(xml).error();
  const std::size_t document_bytes = xml.value().size();
  ErnMessage graph;
  auto message = parse_to_js(call.value().state->limits, std::move(xml).value(),
                             std::move(options).value(), &graph);
  if (!message) return std::move(message).error();
  return to_js_value(env, std::move(message).value(), std::move(graph), document_bytes);
}

// The task of parse: the text becomes UTF-8, is parsed, and the result becomes a tape.
HostResult<Tape> parse_task(const SecurityLimits& limits, CopiedDocument text,
                            std::optional<ParseOptions> options) {
  Utf8Text xml = utf8_of(std::move(text));
  if (xml.empty()) {
    return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg), kEmptyInputReason};
  }
  auto message = parse_to_js(limits, std::move(xml), std::move(options));
  if (!message) {
    HostError error = std::move(message).error();
    error.reason += kAsyncNote;
    return error;
  }
  return result_tape(message.value());
}

// A large result is built in slices, so that timers and I/O keep running meanwhile; the promise
// then settles with the promise of the result, which resolves to the same object.
HostResult<napi_value> settle_with(napi_env env, Tape tape) {
  return tape_to_js(env, std::move(tape), Decode::InSlicesIfLarge);
}

// parse for a long document: the promise now, the document copied in slices, after which the
// task is queued.
template <class Call>
HostResult<napi_value> parse_in_slices(napi_env env, const Call& call, napi_value xml,
                                       std::size_t length, std::optional<ParseOptions> options) {
  HostResult<CopiedUnits> block = units_block(env, xml, length);
  if (!block) {
    release(env, call.self_ref);
    return std::move(block).error();
  }
  // The task owns the text through its own handle, so that the call (which owns the task) does
  // not own the copy in turn.
  auto text = std::make_shared<CopiedUnits>(std::move(block).value());
  auto run = [state = call.state, text, options = std::move(options)]() mutable {
    return parse_task(state->limits, std::move(*text), std::move(options));
  };
  auto pending = std::make_shared<PendingCall>();
  HostResult<napi_value> promise =
      prepare_async<Tape>(env, call.self_ref, std::move(run), settle_with, *pending);
  if (!promise) return promise;
  HostResult<Ok> started =
      copy_string_in_slices(env, xml, length, text, [pending](napi_env e, const HostError* error) {
        if (error != nullptr) {
          pending->reject(e, *error);
        } else {
          pending->submit(e);
        }
      });
  if (!started) pending->reject(env, started.error());
  return promise.value();
}

HostResult<napi_value> parse_result(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  const napi_ref self_ref = call.value().self_ref;
  auto fail = [&](HostError error) -> HostResult<napi_value> {
    release(env, self_ref);
    return error;
  };
  HostResult<DocumentArg> doc = document_arg(env, call.value().args[0]);
  if (!doc) return fail(std::move(doc).error());
  HostResult<std::optional<ParseOptions>> options = parse_options_value(env, call.value().args[1]);
  if (!options) return fail(std::move(options).error());
  const DocumentArg& d = doc.value();
  if (!d.is_bytes() && d.units > kSliceUnits) {
    return parse_in_slices(env, call.value(), d.value, d.units, std::move(options).value());
  }
  // A copy: the caller may change the buffer once parse has returned.
  CopiedDocument text;
  if (d.is_bytes()) {
    HostResult<Utf8Text> bytes = document_utf8(env, d, Hold::Copy);
    if (!bytes) return fail(std::move(bytes).error());
    text = std::move(bytes).value();
  } else {
    HostResult<CopiedUnits> units = units_value(env, d.value);
    if (!units) return fail(std::move(units).error());
    text = std::move(units).value();
  }
  // The task owns its state handle: the instance may be finalized at environment teardown
  // while the task is still running. The document becomes UTF-8 and the result's tape is
  // written on the worker, so the JavaScript thread only copies the document and decodes the
  // tape.
  auto run = [state = call.value().state, text = std::move(text),
              options = std::move(options).value()]() mutable {
    return parse_task(state->limits, std::move(text), std::move(options));
  };
  return start_async<Tape>(env, self_ref, std::move(run), settle_with);
}

}  // namespace

napi_value parse_sync(napi_env env, napi_callback_info info) {
  return value_or_throw(env, parse_sync_result(env, info));
}

napi_value parse(napi_env env, napi_callback_info info) {
  return value_or_throw(env, parse_result(env, info));
}

}  // namespace cadenza::node
