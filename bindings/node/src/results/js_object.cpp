/*
 * Builds a plain JavaScript object one property at a time through Node-API, turning failed calls
 * into a HostError that holds the status and a message. A caller starts with create, chains
 * setters and ends with finish. The setters go through set_made, which stores the first failure in
 * error_, so a chain needs one check, at finish. The handles belong to the current handle scope,
 * so the whole chain must run inside it.
 */
#include "results/js_object.h"

#include <optional>
#include <utility>

namespace cadenza::node {

namespace {

HostResult<napi_value> string_js(napi_env env, std::string_view text) {
  napi_value value = nullptr;
  napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &value);
  if (status != napi_ok) {
    return HostError{status, "Cannot convert the native string into a JavaScript value"};
  }
  return value;
}

// Stops at the first failure. A text that cannot be converted returns its own error without an
// index; a failed store at i = 2 names `2`.
HostResult<napi_value> strings_js(napi_env env, const std::vector<std::string>& texts) {
  napi_value array = nullptr;
  napi_status status = napi_create_array_with_length(env, texts.size(), &array);
  if (status != napi_ok) return HostError{status, "Failed to create napi Array"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    HostResult<napi_value> text = string_js(env, texts[i]);
    if (!text) return text;
    status = napi_set_element(env, array, static_cast<std::uint32_t>(i), text.value());
    if (status != napi_ok) {
      return HostError{status, "Failed to set element with index `" + std::to_string(i) + "`"};
    }
  }
  return array;
}

}  // namespace

HostResult<JsObject> JsObject::create(napi_env env) {
  napi_value object = nullptr;
  napi_status status = napi_create_object(env, &object);
  if (status != napi_ok) return HostError{status, "Failed to create napi Object"};
  return JsObject(env, object);
}

// make runs before this returns, so the setters' lambdas can capture their arguments by reference.
template <class Make>
JsObject& JsObject::set_made(const char* key, Make make) {
  // After a failure make is not even called, so the first error is never overwritten.
  if (error_) return *this;
  HostResult<napi_value> value = make();
  if (!value) {
    error_ = std::move(value).error();
    return *this;
  }
  napi_status status = napi_set_named_property(env_, object_, key, value.value());
  if (status != napi_ok) {
    error_ = HostError{status, std::string("Failed to set property with field `") + key + "`"};
  }
  return *this;
}

JsObject& JsObject::set_text(const char* key, std::string_view text) {
  return set_made(key, [&] { return string_js(env_, text); });
}

JsObject& JsObject::set_bool(const char* key, bool flag) {
  // The return type is spelled out because the body returns both a HostError and a napi_value.
  return set_made(key, [&]() -> HostResult<napi_value> {
    napi_value value = nullptr;
    napi_status status = napi_get_boolean(env_, flag, &value);
    if (status != napi_ok) {
      return HostError{status, "Cannot convert the native boolean into a JavaScript value"};
    }
    return value;
  });
}

JsObject& JsObject::set_u32(const char* key, std::uint32_t number) {
  return set_made(key, [&]() -> HostResult<napi_value> {
    napi_value value = nullptr;
    napi_status status = napi_create_uint32(env_, number, &value);
    if (status != napi_ok) {
      return HostError{status, "Cannot convert the native u32 into a JavaScript value"};
    }
    return value;
  });
}

// NaN and infinities pass through as JavaScript numbers.
JsObject& JsObject::set_f64(const char* key, double number) {
  return set_made(key, [&]() -> HostResult<napi_value> {
    napi_value value = nullptr;
    napi_status status = napi_create_double(env_, number, &value);
    if (status != napi_ok) {
      return HostError{status, "Cannot convert the native f64 into a JavaScript value"};
    }
    return value;
  });
}

JsObject& JsObject::set_texts(const char* key, const std::vector<std::string>& texts) {
  return set_made(key, [&] { return strings_js(env_, texts); });
}

// Call it once, on an rvalue: the stored error is moved out. After a failure the partly filled
// object is not returned.
HostResult<napi_value> JsObject::finish() && {
  if (error_) return std::move(*error_);
  return object_;
}

}  // namespace cadenza::node
