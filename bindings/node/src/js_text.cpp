/*
 * Reads a JavaScript string into an owned text block with two Node-API calls: the first has no
 * buffer and only yields the length in UTF-16 units, the second fills a block sized from it. A
 * failure of either call goes through string_read_failure.
 */
#include "js_text.h"

#include <memory>

#include "util/utf16.h"

namespace cadenza::node {

HostResult<Utf16Text> utf16_value(napi_env env, napi_value value) {
  std::size_t length = 0;
  napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &length);
  if (status != napi_ok) return string_read_failure(env, value, status);
  Utf16Text text = Utf16Text::with_size(length);
  std::size_t copied = 0;
  // The block's spare unit takes the terminator that Node-API writes.
  status = napi_get_value_string_utf16(env, value, text.data(), length + 1, &copied);
  if (status != napi_ok) return string_read_failure(env, value, status);
  return text;
}

HostResult<Utf8Text> utf8_value(napi_env env, napi_value value) {
  std::size_t length = 0;
  napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &length);
  if (status != napi_ok) return string_read_failure(env, value, status);
  // Sized for the worst case from the UTF-16 length, so the string need not be measured in UTF-8
  // first.
  const std::size_t capacity = kMaxUtf8PerUtf16 * length;
  Utf8Text text = Utf8Text::with_capacity(capacity);
  std::size_t written = 0;
  // The terminator takes the byte beyond the capacity.
  status = napi_get_value_string_utf8(env, value, text.buffer(), capacity + 1, &written);
  if (status != napi_ok) return string_read_failure(env, value, status);
  // The written count excludes the terminator.
  text.finish(written);
  return text;
}

}  // namespace cadenza::node
