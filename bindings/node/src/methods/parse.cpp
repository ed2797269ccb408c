// CadenzaParser.prototype.parseSync and .parse: the parse facade on the JavaScript thread, or on
// the worker pool with the result converted when the promise settles.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "documents/js_text.h"
#include "facade/facade.h"
#include "methods/lib.h"
#include "methods/options.h"
#include "pool/async.h"
#include "results/to_js.h"

namespace cadenza::node {

namespace {

constexpr const char* kAsyncNote = " [Note: This was called via async parse method]";

// The document (code units for parse, which converts them on the worker; UTF-8 for parseSync)
// and the options.
template <class Text>
struct ParseArgs {
  Text xml;
  std::optional<ParseOptions> options;
};

// read_text: utf8_value or units_value (documents/js_text.h).
template <class Text, class Call>
HostResult<ParseArgs<Text>> parse_args(napi_env env, const Call& call,
                                       HostResult<Text> (*read_text)(napi_env, napi_value)) {
  HostResult<Text> xml = read_text(env, call.args[0]);
  if (!xml) return std::move(xml).error();
  HostResult<std::optional<ParseOptions>> options = parse_options_value(env, call.args[1]);
  if (!options) return std::move(options).error();
  return ParseArgs<Text>{std::move(xml).value(), std::move(options).value()};
}

// Documents of more than this many UTF-16 code units (2 Mi: 4 MiB copied) reach parse's task in
// slices of this many, one per turn of the event loop: copying a long string into fresh memory
// would hold the JavaScript thread for tens of milliseconds at once.
constexpr std::size_t kSliceUnits = std::size_t{2} << 20;

// The task of parse: the text becomes UTF-8, is parsed, and the result becomes a tape.
HostResult<Tape> parse_task(const SecurityLimits& limits, CopiedUnits text,
                            std::optional<ParseOptions> options) {
  if (std::visit([](const auto& units) { return units.size(); }, text) == 0) {
    return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg), kEmptyInputReason};
  }
  Utf8Text xml = Utf8Text::from_units(std::move(text));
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

// A document on its way into parse's task, slice by slice. The task owns the text through its
// own handle, so that the call (which owns the task) does not own the copy in turn.
struct SlicedCopy {
  std::shared_ptr<CopiedUnits> text;
  std::size_t length = 0;  // code units in all
  std::size_t copied = 0;  // code units so far
  PendingCall call;
};

using SlicedCopyHandle = std::shared_ptr<SlicedCopy>;

// copy(slice) of copy_in_slices: appends the slice's units; the last one queues the task.
napi_value copy_slice(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value slice = nullptr;
  void* data = nullptr;
  napi_value more = nullptr;
  if (napi_get_cb_info(env, info, &argc, &slice, nullptr, &data) != napi_ok) return nullptr;
  SlicedCopy& copy = **static_cast<SlicedCopyHandle*>(data);
  HostResult<std::size_t> units = copy_units(env, slice, *copy.text, copy.copied);
  if (!units) {
    copy.call.reject(env, units.error());
    napi_get_boolean(env, false, &more);
    return more;
  }
  copy.copied += units.value();
  const bool done = copy.copied >= copy.length;
  if (done) copy.call.submit(env);
  napi_get_boolean(env, !done, &more);
  return more;
}

void free_sliced_copy(napi_env, void* data, void*) { delete static_cast<SlicedCopyHandle*>(data); }

// parse for a long document: the promise now, the document copied in slices by copy_slice,
// whose last call queues the task.
template <class Call>
HostResult<napi_value> parse_in_slices(napi_env env, const Call& call, napi_value xml,
                                       std::size_t length, std::optional<ParseOptions> options) {
  HostResult<CopiedUnits> block = units_block(env, xml, length);
  if (!block) {
    release(env, call.self_ref);
    return std::move(block).error();
  }
  auto copy = std::make_shared<SlicedCopy>();
  copy->text = std::make_shared<CopiedUnits>(std::move(block).value());
  copy->length = length;
  auto run = [state = call.state, text = copy->text, options = std::move(options)]() mutable {
    return parse_task(state->limits, std::move(*text), std::move(options));
  };
  HostResult<napi_value> promise =
      prepare_async<Tape>(env, call.self_ref, std::move(run), settle_with, copy->call);
  if (!promise) return promise;
  // The function's handle on the copy goes with the function.
  auto* handle = new SlicedCopyHandle(copy);
  napi_value function = nullptr;
  napi_status status =
      napi_create_function(env, "copy", NAPI_AUTO_LENGTH, copy_slice, handle, &function);
  if (status == napi_ok) {
    status = napi_add_finalizer(env, function, handle, free_sliced_copy, nullptr, nullptr);
  }
  if (status != napi_ok) {
    delete handle;
    copy->call.reject(env, HostError{status, "Failed to start copying the document"});
    return promise.value();
  }
  if (HostResult<Ok> started = copy_in_slices(env, xml, kSliceUnits, function); !started) {
    copy->call.reject(env, started.error());
  }
  return promise.value();
}

}  // namespace

HostResult<napi_value> parse_sync(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info);
  if (!call) return std::move(call).error();
  HostResult<ParseArgs<Utf8Text>> args = parse_args(env, call.value(), utf8_value);
  if (!args) return std::move(args).error();
  ParseArgs<Utf8Text>& a = args.value();
  const std::size_t document_bytes = a.xml.size();
  ErnMessage graph;
  auto message =
      parse_to_js(call.value().state->limits, std::move(a.xml), std::move(a.options), &graph);
  if (!message) return std::move(message).error();
  return to_js_value(env, std::move(message).value(), std::move(graph), document_bytes);
}

HostResult<napi_value> parse(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  napi_value xml = call.value().args[0];
  std::size_t length = 0;
  const napi_status text_status = napi_get_value_string_utf16(env, xml, nullptr, 0, &length);
  if (text_status == napi_ok && length > kSliceUnits) {
    HostResult<std::optional<ParseOptions>> options = parse_options_value(env, call.value().args[1]);
    if (!options) {
      release(env, call.value().self_ref);
      return std::move(options).error();
    }
    return parse_in_slices(env, call.value(), xml, length, std::move(options).value());
  }
  HostResult<ParseArgs<CopiedUnits>> args = parse_args(env, call.value(), units_value);
  if (!args) {
    release(env, call.value().self_ref);
    return std::move(args).error();
  }
  // The task owns its state handle: the instance may be finalized at environment teardown
  // while the task is still running. The document becomes UTF-8 and the result's tape is
  // written on the worker, so the JavaScript thread only copies the code units and decodes
  // the tape.
  auto run = [state = call.value().state, args = std::move(args).value()]() mutable {
    return parse_task(state->limits, std::move(args.xml), std::move(args.options));
  };
  return start_async<Tape>(env, call.value().self_ref, std::move(run), settle_with);
}

}  // namespace cadenza::node
