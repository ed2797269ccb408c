#include "documents/document_arg.h"

#include <algorithm>
#include <utility>

#include "documents/js_text.h"
#include "util/utf16.h"

namespace cadenza::node {

namespace {

// The bytes of a Uint8Array (Buffer included), or nothing for any other value.
std::optional<std::string_view> uint8_array_bytes(napi_env env, napi_value value) {
  bool typed = false;
  if (napi_is_typedarray(env, value, &typed) != napi_ok || !typed) return std::nullopt;
  napi_typedarray_type type = napi_int8_array;
  std::size_t length = 0;
  void* data = nullptr;
  if (napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr) != napi_ok ||
      type != napi_uint8_array) {
    return std::nullopt;
  }
  // A detached buffer reads as empty.
  if (data == nullptr) return std::string_view();
  return std::string_view(static_cast<const char*>(data), length);
}

HostError utf16_failure(ParseError error) { return to_host_error(std::move(error)); }

}  // namespace

HostResult<DocumentArg> document_arg(napi_env env, napi_value value) {
  DocumentArg doc;
  doc.value = value;
  const napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &doc.units);
  if (status == napi_ok) return doc;
  if (status == napi_string_expected) {
    doc.bytes = uint8_array_bytes(env, value);
    if (doc.bytes) return doc;
  }
  return string_read_failure(env, value, status);
}

HostResult<Utf8Text> document_utf8(napi_env env, const DocumentArg& doc, Hold hold) {
  if (!doc.is_bytes()) return utf8_value(env, doc.value);
  if (std::optional<Result<Utf8Text>> decoded = utf8_of_utf16_bytes(*doc.bytes)) {
    if (!*decoded) return utf16_failure(std::move(*decoded).error());
    return std::move(*decoded).value();
  }
  return hold == Hold::Borrow ? Utf8Text::borrowed(*doc.bytes) : Utf8Text::copy_of(*doc.bytes);
}

HostResult<DocumentStart> document_start(napi_env env, const DocumentArg& doc, std::size_t bytes) {
  DocumentStart start;
  if (doc.is_bytes()) {
    // A UTF-16 document (rare) is decoded whole.
    if (std::optional<Result<Utf8Text>> decoded = utf8_of_utf16_bytes(*doc.bytes)) {
      if (!*decoded) return utf16_failure(std::move(*decoded).error());
      start.text = std::move(*decoded).value();
      start.whole = true;
      return start;
    }
    start.whole = doc.bytes->size() <= bytes;
    start.text = Utf8Text::borrowed(doc.bytes->substr(0, bytes));
    return start;
  }
  // Every unit is at most three bytes of UTF-8: then the whole string fits.
  if (doc.units <= bytes / kMaxUtf8PerUtf16) {
    HostResult<Utf8Text> text = utf8_value(env, doc.value);
    if (!text) return std::move(text).error();
    start.text = std::move(text).value();
    start.whole = true;
    return start;
  }
  // V8 writes whole characters up to the capacity and stops at the first that does not fit.
  Utf8Text text = Utf8Text::with_capacity(bytes);
  std::size_t written = 0;
  const napi_status status =
      napi_get_value_string_utf8(env, doc.value, text.buffer(), bytes + 1, &written);
  if (status != napi_ok) return string_read_failure(env, doc.value, status);
  text.finish(written);
  start.text = std::move(text);
  // Room for any further character (four bytes at most) left unused: there was none.
  start.whole = written + 4 <= bytes;
  return start;
}

HostResult<std::size_t> document_bytes(napi_env env, const DocumentArg& doc) {
  if (doc.is_bytes()) return doc.bytes->size();
  std::size_t length = 0;
  const napi_status status = napi_get_value_string_utf8(env, doc.value, nullptr, 0, &length);
  if (status != napi_ok) return string_read_failure(env, doc.value, status);
  return length;
}

}  // namespace cadenza::node
