#pragma once
// napi/: the thin layer over the Node-API C calls that every folder of the binding shares. One
// rule for errors (a HostError becomes a JavaScript Error with the reason as message and the
// status name as code; a pending JavaScript exception always wins), one prologue for `this`
// and the arguments of a method, typed wrapping of native states, and small call-and-check
// helpers. No knowledge of DDEX or of the parse.
//
// Node-API glue shared by every method: HostError to JavaScript error, the throw rule, argument
// rules and the method prologue. Only the binding includes node_api.h.

#include <node_api.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "model/error.h"
#include "util/expected.h"

namespace cadenza::node {

template <class T>
using HostResult = Expected<T, HostError>;

// The reason of every allocation failure (code GenericFailure): a call that cannot get the memory
// it needs fails, it does not end the process.
inline constexpr const char* kOutOfMemoryReason =
    "Out of memory: the call could not allocate the memory it needs";
// The reason of the small fixed Error (code GenericFailure) that stands in for a failure whose
// own Error cannot be made (a message longer than the longest string JavaScript can hold).
inline constexpr const char* kTooLargeReason =
    "The failure could not be reported: its message is too large";

// The JavaScript Error for a HostError: message = reason, code = status name. Null if Node-API
// cannot build it.
napi_value error_value(napi_env env, const HostError& error);

// error_value, else the fixed Error of kTooLargeReason; null only when Node-API can make no
// value at all.
napi_value error_value_or_fixed(napi_env env, const HostError& error) noexcept;

// The failure for the C++ exception being handled (call it in a catch block only): an
// allocation failure gives kOutOfMemoryReason. Never throws: with no memory even for a reason,
// the reason is empty, which error_value reads as kOutOfMemoryReason.
HostError error_of_current_exception() noexcept;

// Runs the body of a Node-API callback. A C++ exception escaping it (an allocation failure) is
// thrown into JavaScript as an Error instead of crossing Node-API, which would end the process.
template <class Body>
napi_value guarded(napi_env env, Body&& body) noexcept;

// The value that rejects a promise: an exception pending in JavaScript when it is an Error (it
// is taken and cleared), else error_value.
napi_value rejection_value(napi_env env, const HostError& error);

// Throws into the calling JavaScript code. A pending JavaScript exception always wins; a
// PendingException status throws nothing, since that exception propagates by itself. An error
// whose Error cannot be made throws the fixed one of kTooLargeReason.
void throw_host_error(napi_env env, const HostError& error) noexcept;

template <class Body>
napi_value guarded(napi_env env, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    throw_host_error(env, error_of_current_exception());
    return nullptr;
  }
}

// A Node-API callback run through guarded.
template <napi_callback Callback>
napi_value guarded_callback(napi_env env, napi_callback_info info) noexcept {
  return guarded(env, [&] { return Callback(env, info); });
}


// A method's outcome handed to Node-API: the value, or null once the error is thrown (above).
napi_value value_or_throw(napi_env env, HostResult<napi_value> result);

// function(...args) with `this` undefined; result may be null when the value is not wanted.
napi_status call_function(napi_env env, napi_value function, std::size_t argc,
                          const napi_value* args, napi_value* result);

// A method body as a napi_callback: its outcome goes through value_or_throw, and a C++
// exception escaping it is thrown as an Error (guarded).
template <HostResult<napi_value> (*Body)(napi_env, napi_callback_info)>
napi_value js_method(napi_env env, napi_callback_info info) noexcept {
  return guarded(env, [&] { return value_or_throw(env, Body(env, info)); });
}

// For failure reasons: "the number `42`", "`undefined`", "an object", "a function", ...
std::string describe_value(napi_env env, napi_value value);

// Text rule: a JavaScript string, taken in full as UTF-8 with no trimming; anything else fails
// with StringExpected.
HostResult<std::string> string_value(napi_env env, napi_value value);
// The failure of reading value as a string under that rule, from the status of the read.
HostError string_read_failure(napi_env env, napi_value value, napi_status status);

// Identifies a class's native state; the tag keeps one class's state from being unwrapped as
// another's (napi_unwrap itself is untyped).
struct ClassTag {
  const char* name;
  napi_type_tag tag;
};

// Attaches state to object (napi_wrap plus the class tag). The wrap owns a shared handle, so
// asynchronous work can keep the state alive past the object's finalizer.
template <class State>
napi_status wrap_state(napi_env env, napi_value object, std::shared_ptr<State> state) {
  auto* holder = new std::shared_ptr<State>(std::move(state));
  napi_status status = napi_wrap(
      env, object, holder,
      [](napi_env, void* data, void*) { delete static_cast<std::shared_ptr<State>*>(data); },
      nullptr, nullptr);
  if (status != napi_ok) {
    delete holder;
    return status;
  }
  return napi_type_tag_object(env, object, &State::kClass.tag);
}

// napi_unwrap typed by class: the wrapped holder, or the unwrap failure naming the class.
HostResult<void*> unwrap_tagged(napi_env env, napi_value object, const ClassTag& cls);

template <class State>
HostResult<std::shared_ptr<State>> unwrap_state(napi_env env, napi_value object) {
  HostResult<void*> raw = unwrap_tagged(env, object, State::kClass);
  if (!raw) return std::move(raw).error();
  return *static_cast<std::shared_ptr<State>*>(raw.value());
}

// Asynchronous methods hold a strong reference on `this` until their promise settles.
enum class HoldThis : bool { No, Yes };

template <class State, std::size_t Arity>
struct MethodCall {
  napi_value self = nullptr;
  std::shared_ptr<State> state;
  std::array<napi_value, Arity> args{};  // missing arguments read as undefined
  napi_ref self_ref = nullptr;           // set only with HoldThis::Yes; the caller owns it
};

// napi_get_cb_info for `this` and up to arity arguments.
HostResult<napi_value> call_info(napi_env env, napi_callback_info info, std::size_t arity,
                                 napi_value* args);
// Strong reference (count 1) on value; a failure gives reason.
HostResult<napi_ref> strong_reference(napi_env env, napi_value value, const char* reason);
// Strong reference (count 1) on `this`.
HostResult<napi_ref> hold(napi_env env, napi_value self);
// Drops a reference taken by hold; a failure here is fatal.
void release(napi_env env, napi_ref ref);

// The shared prologue: this and arguments, the optional reference on this, the typed unwrap.
// Argument conversion follows in the method, in argument order.
template <class State, std::size_t Arity>
HostResult<MethodCall<State, Arity>> begin_call(napi_env env, napi_callback_info info,
                                                HoldThis hold_this = HoldThis::No) {
  MethodCall<State, Arity> call;
  HostResult<napi_value> self = call_info(env, info, Arity, call.args.data());
  if (!self) return std::move(self).error();
  call.self = self.value();
  if (hold_this == HoldThis::Yes) {
    HostResult<napi_ref> ref = hold(env, call.self);
    if (!ref) return std::move(ref).error();
    call.self_ref = ref.value();
  }
  HostResult<std::shared_ptr<State>> state = unwrap_state<State>(env, call.self);
  if (!state) {
    if (call.self_ref != nullptr) release(env, call.self_ref);
    return std::move(state).error();
  }
  call.state = std::move(state).value();
  return call;
}

}  // namespace cadenza::node
