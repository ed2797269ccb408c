// CadenzaParser.prototype.parseSync and .parse: the parse facade on the JavaScript thread, or on
// the worker pool with the result converted when the promise settles.

#include <optional>
#include <string>
#include <utility>

#include "async.h"
#include "facade.h"
#include "js_text.h"
#include "lib.h"
#include "options.h"
#include "to_js.h"

namespace cadenza::node {

namespace {

constexpr const char* kAsyncNote = " [Note: This was called via async parse method]";

struct ParseArgs {
  Utf16Text xml;  // only the code units: they become UTF-8 where the parse runs (js_text.h)
  std::optional<ParseOptions> options;
};

template <class Call>
HostResult<ParseArgs> parse_args(napi_env env, const Call& call) {
  HostResult<Utf16Text> xml = utf16_value(env, call.args[0]);
  if (!xml) return std::move(xml).error();
  HostResult<std::optional<ParseOptions>> options = parse_options_value(env, call.args[1]);
  if (!options) return std::move(options).error();
  return ParseArgs{std::move(xml).value(), std::move(options).value()};
}

}  // namespace

napi_value parse_sync(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info);
  if (!call) {
    throw_host_error(env, call.error());
    return nullptr;
  }
  HostResult<ParseArgs> args = parse_args(env, call.value());
  if (!args) {
    throw_host_error(env, args.error());
    return nullptr;
  }
  ParseArgs& a = args.value();
  Utf8Text xml = Utf8Text::from_utf16(std::move(a.xml));
  auto message = parse_to_js(call.value().state->limits, std::move(xml), std::move(a.options));
  if (!message) {
    throw_host_error(env, message.error());
    return nullptr;
  }
  HostResult<napi_value> value = to_js_value(env, std::move(message).value());
  if (!value) {
    throw_host_error(env, value.error());
    return nullptr;
  }
  return value.value();
}

napi_value parse(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info, HoldThis::Yes);
  if (!call) {
    throw_host_error(env, call.error());
    return nullptr;
  }
  HostResult<ParseArgs> args = parse_args(env, call.value());
  if (!args) {
    release(env, call.value().self_ref);
    throw_host_error(env, args.error());
    return nullptr;
  }
  // The task owns its state handle: the instance may be finalized at environment teardown
  // while the task is still running. The document becomes UTF-8 and the result's tape is
  // written on the worker, so the JavaScript thread only copies the code units and decodes
  // the tape.
  auto run = [state = call.value().state, args = std::move(args).value()]() mutable
      -> HostResult<Tape> {
    if (args.xml.size() == 0) {
      return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg), kEmptyInputReason};
    }
    Utf8Text xml = Utf8Text::from_utf16(std::move(args.xml));
    auto message = parse_to_js(state->limits, std::move(xml), std::move(args.options));
    if (!message) {
      HostError error = std::move(message).error();
      error.reason += kAsyncNote;
      return error;
    }
    return result_tape(message.value());
  };
  // A large result is built in slices, so that timers and I/O keep running meanwhile; the
  // promise then settles with the promise of the result, which resolves to the same object.
  auto convert = [](napi_env e, Tape tape) {
    return tape_to_js(e, std::move(tape), Decode::InSlicesIfLarge);
  };
  HostResult<napi_value> promise =
      start_async<Tape>(env, call.value().self_ref, std::move(run), std::move(convert));
  if (!promise) {
    throw_host_error(env, promise.error());
    return nullptr;
  }
  return promise.value();
}

}  // namespace cadenza::node
