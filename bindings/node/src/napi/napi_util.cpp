/*
 * Turns HostError values into JavaScript exceptions or rejection values, and gives methods checked
 * steps for reading `this`, arguments, strings and wrapped state. Failures travel as a HostError
 * up to the edge: throw_host_error raises one in the calling code, rejection_value picks what a
 * promise is rejected with, and both use error_value_or_fixed when no pending exception serves. A
 * reference taken with hold must later reach release once. Apart from error_of_current_exception,
 * which takes no env, the functions work through Node-API and belong on the JavaScript thread.
 */
#include "napi/napi_util.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

namespace cadenza::node {

napi_value error_value(napi_env env, const HostError& error) {
  // An empty reason is what error_of_current_exception gives when not even a reason fitted.
  const bool out_of_memory = error.reason.empty() && error.status == napi_generic_failure;
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value result = nullptr;
  // The reason is passed with its size rather than as a C string, so a zero byte inside it does
  // not cut the message short.
  const napi_status status =
      out_of_memory
          ? napi_create_string_utf8(env, kOutOfMemoryReason, NAPI_AUTO_LENGTH, &message)
          : napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message);
  // The checks stop at the first failure, so napi_create_error never receives a code or message
  // that was not made.
  if (status != napi_ok ||
      napi_create_string_utf8(env, status_name(error.status), NAPI_AUTO_LENGTH, &code) !=
          napi_ok ||
      napi_create_error(env, code, message, &result) != napi_ok) {
    return nullptr;
  }
  return result;
}

// The second attempt gives up the status of error as well as its reason: the code is then that of
// napi_generic_failure, whatever error.status was.
napi_value error_value_or_fixed(napi_env env, const HostError& error) noexcept {
  napi_value value = error_value(env, error);
  if (value != nullptr) return value;
  napi_value code = nullptr;
  napi_value message = nullptr;
  if (napi_create_string_utf8(env, status_name(napi_generic_failure), NAPI_AUTO_LENGTH, &code) !=
          napi_ok ||
      napi_create_string_utf8(env, kTooLargeReason, NAPI_AUTO_LENGTH, &message) != napi_ok ||
      napi_create_error(env, code, message, &value) != napi_ok) {
    return nullptr;
  }
  return value;
}

// Rethrows the exception being handled to sort it by type; with none active, the bare throw would
// end the process through std::terminate. The inner handlers build a std::string, which can itself
// run out of memory, and the outer try catches that second failure.
HostError error_of_current_exception() noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return HostError{napi_generic_failure, kOutOfMemoryReason};
    } catch (const std::exception& e) {
      return HostError{napi_generic_failure, e.what()};
    } catch (...) {
      return HostError{napi_generic_failure, "Panic in async function"};
    }
  } catch (...) {
    // An empty string needs no allocation, so this return cannot throw again.
    return HostError{napi_generic_failure, std::string()};
  }
}

napi_value rejection_value(napi_env env, const HostError& error) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    bool is_error = false;
    // Taking the exception also clears it, so a pending value that is not an Error, such as the 42
    // of `throw 42`, is dropped and the promise is rejected with error instead.
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok &&
        napi_is_error(env, exception, &is_error) == napi_ok && is_error) {
      return exception;
    }
  }
  return error_value_or_fixed(env, error);
}

void throw_host_error(napi_env env, const HostError& error) noexcept {
  if (error.status == napi_pending_exception) return;
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    // The exception is taken out and thrown again unchanged, so JavaScript sees its own value and
    // error is discarded.
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
    return;
  }
  napi_value value = error_value_or_fixed(env, error);
  // The last resort hands Node-API plain C strings, since no error value could be made or thrown
  // from here.
  if (value == nullptr || napi_throw(env, value) != napi_ok) {
    napi_throw_error(env, status_name(napi_generic_failure), kTooLargeReason);
  }
}

napi_value value_or_throw(napi_env env, HostResult<napi_value> result) {
  if (!result) {
    throw_host_error(env, result.error());
    return nullptr;
  }
  return result.value();
}

namespace {

// Uses JavaScript's own conversion, so NaN reads as `NaN`. The first read only asks for the length
// without the terminator: 42 gives 2, the buffer gets 2 characters, and the second read is offered
// 3 bytes.
std::string number_text(napi_env env, napi_value value) {
  napi_value text = nullptr;
  std::size_t length = 0;
  if (napi_coerce_to_string(env, value, &text) != napi_ok ||
      napi_get_value_string_utf8(env, text, nullptr, 0, &length) != napi_ok) {
    return "a number";
  }
  std::string out(length, '\0');
  // Writes length bytes and the terminator, which std::string keeps room for.
  if (napi_get_value_string_utf8(env, text, out.data(), length + 1, &length) != napi_ok) {
    return "a number";
  }
  return "the number `" + out + "`";
}

}  // namespace

std::string describe_value(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return "a value of unknown type";
  switch (type) {
    case napi_undefined: return "`undefined`";
    case napi_null: return "`null`";
    case napi_boolean: {
      bool flag = false;
      if (napi_get_value_bool(env, value, &flag) != napi_ok) return "a boolean";
      return flag ? "the boolean `true`" : "the boolean `false`";
    }
    case napi_number: return number_text(env, value);
    case napi_string: return "a string";
    case napi_symbol: return "a symbol";
    case napi_object: {
      bool is_array = false;
      // napi_typeof reports arrays as plain objects, so they need this separate test.
      if (napi_is_array(env, value, &is_array) == napi_ok && is_array) return "an array";
      return "an object";
    }
    case napi_function: return "a function";
    case napi_external: return "an external value";
    case napi_bigint: return "a bigint";
  }
  return "a value of unknown type";
}

// Only a wrong type is worth describing: passing 42 gives "Cannot convert the number `42` into a
// string". Other statuses keep their code with a general reason.
HostError string_read_failure(napi_env env, napi_value value, napi_status status) {
  if (status == napi_string_expected) {
    return HostError{status, "Cannot convert " + describe_value(env, value) + " into a string"};
  }
  return HostError{status, "Failed to read a JavaScript string"};
}

// Measures first, then copies, as number_text does. The type check comes from the first read,
// which fails with napi_string_expected instead of coercing.
HostResult<std::string> string_value(napi_env env, napi_value value) {
  std::size_t length = 0;
  napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status != napi_ok) return string_read_failure(env, value, status);
  std::string out(length, '\0');
  status = napi_get_value_string_utf8(env, value, out.data(), length + 1, &length);
  if (status != napi_ok) return string_read_failure(env, value, status);
  return out;
}

// The pointer returned is the shared_ptr holder that wrap_state allocated. The wrap still owns it,
// so callers copy the handle and never delete it.
HostResult<void*> unwrap_tagged(napi_env env, napi_value object, const ClassTag& cls) {
  void* data = nullptr;
  napi_status status = napi_unwrap(env, object, &data);
  bool tagged = false;
  if (status == napi_ok) {
    status = napi_check_object_type_tag(env, object, &cls.tag, &tagged);
    // Another class's state: report it as napi_unwrap reports an object without one.
    if (status == napi_ok && !tagged) status = napi_invalid_arg;
  }
  if (status != napi_ok) {
    return HostError{status, std::string("Failed to unwrap exclusive reference of `") + cls.name +
                                 "` type from napi value"};
  }
  return data;
}

HostResult<napi_value> call_info(napi_env env, napi_callback_info info, std::size_t arity,
                                 napi_value* args) {
  // argc goes in as the room in args. Node-API fills missing places with undefined and drops extra
  // arguments; the real count is not passed on, so a missing argument looks the same as an
  // explicit undefined.
  std::size_t argc = arity;
  napi_value self = nullptr;
  napi_status status = napi_get_cb_info(env, info, &argc, arity == 0 ? nullptr : args, &self,
                                        nullptr);
  if (status != napi_ok) return HostError{status, "Failed to initialize napi function call."};
  return self;
}

HostResult<napi_ref> strong_reference(napi_env env, napi_value value, const char* reason) {
  napi_ref ref = nullptr;
  napi_status status = napi_create_reference(env, value, 1, &ref);
  if (status != napi_ok) return HostError{status, reason};
  return ref;
}

HostResult<napi_ref> hold(napi_env env, napi_value self) {
  return strong_reference(env, self, "failed to create napi ref");
}

// If the function throws, the status is napi_pending_exception and the exception stays pending; a
// HostError carrying that status makes throw_host_error leave it alone.
napi_status call_function(napi_env env, napi_value function, std::size_t argc,
                          const napi_value* args, napi_value* result) {
  napi_value undefined = nullptr;
  napi_status status = napi_get_undefined(env, &undefined);
  if (status == napi_ok) status = napi_call_function(env, undefined, function, argc, args, result);
  return status;
}

// Expects the count of 1 that strong_reference set: the unref brings it to 0, then the reference
// itself is deleted, after which ref must not be used.
void release(napi_env env, napi_ref ref) {
  std::uint32_t count = 0;
  if (napi_reference_unref(env, ref, &count) != napi_ok ||
      napi_delete_reference(env, ref) != napi_ok) {
    napi_fatal_error("cadenza", NAPI_AUTO_LENGTH, "failed to release the reference on `this`",
                     NAPI_AUTO_LENGTH);
  }
}

}  // namespace cadenza::node
