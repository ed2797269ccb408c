#include "documents/js_text.h"

#include <algorithm>
#include <memory>

#include "methods/lib.h"
#include "results/to_js.h"
#include "util/utf16.h"

namespace cadenza::node {

namespace {

// Code units converted at a time by utf8_value (64 KiB of them): small enough to stay in the
// core's cache between V8's copy and the conversion, large enough that slicing costs nothing.
constexpr std::size_t kConvertUnits = std::size_t{32} << 10;

// Strings shorter than this are copied as UTF-16 without asking how V8 holds them: the probe
// costs a few microseconds, what a copy of this many units costs.
constexpr std::size_t kProbeMinUnits = std::size_t{16} << 10;

bool is_high_surrogate(char16_t u) { return (u & 0xFC00) == 0xD800; }

// Whether V8 holds the string (of length units) one byte per character, so that its Latin-1 is
// exact; false when there is no probe.
HostResult<bool> held_one_byte(napi_env env, napi_value value, std::size_t length) {
  EnvData* data = env_data(env);
  if (length < kProbeMinUnits || data == nullptr || data->one_byte_probe == nullptr) return false;
  napi_value probe = nullptr;
  napi_value answer = nullptr;
  bool one_byte = false;
  napi_status status = napi_get_reference_value(env, data->one_byte_probe, &probe);
  if (status == napi_ok) status = call_function(env, probe, 1, &value, &answer);
  if (status == napi_ok) status = napi_get_value_bool(env, answer, &one_byte);
  if (status != napi_ok) return HostError{status, "Failed to read the document's code units"};
  return one_byte;
}

}  // namespace

HostResult<CopiedUnits> units_block(napi_env env, napi_value value, std::size_t length) {
  HostResult<bool> one_byte = held_one_byte(env, value, length);
  if (!one_byte) return std::move(one_byte).error();
  if (one_byte.value()) return CopiedUnits(Latin1Text::with_size(length));
  return CopiedUnits(Utf16Text::with_size(length));
}

HostResult<std::size_t> copy_units(napi_env env, napi_value text, CopiedUnits& block,
                                   std::size_t at) {
  std::size_t copied = 0;
  napi_status status = napi_ok;
  // Each block has room for the terminator that Node-API writes after the last unit.
  if (auto* latin1 = std::get_if<Latin1Text>(&block)) {
    status = napi_get_value_string_latin1(env, text, latin1->data() + at,
                                          latin1->size() - at + 1, &copied);
  } else {
    Utf16Text& utf16 = std::get<Utf16Text>(block);
    status = napi_get_value_string_utf16(env, text, utf16.data() + at, utf16.size() - at + 1,
                                         &copied);
  }
  if (status != napi_ok) return string_read_failure(env, text, status);
  return copied;
}

HostResult<CopiedUnits> units_value(napi_env env, napi_value value) {
  std::size_t length = 0;
  napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &length);
  if (status != napi_ok) return string_read_failure(env, value, status);
  HostResult<CopiedUnits> block = units_block(env, value, length);
  if (!block) return block;
  HostResult<std::size_t> copied = copy_units(env, value, block.value(), 0);
  if (!copied) return std::move(copied).error();
  return block;
}

HostResult<Utf8Text> utf8_value(napi_env env, napi_value value) {
  std::size_t length = 0;
  napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &length);
  if (status != napi_ok) return string_read_failure(env, value, status);
  HostResult<bool> one_byte = held_one_byte(env, value, length);
  if (!one_byte) return std::move(one_byte).error();
  if (one_byte.value()) {
    CopiedUnits latin1 = Latin1Text::with_size(length);
    HostResult<std::size_t> copied = copy_units(env, value, latin1, 0);
    if (!copied) return std::move(copied).error();
    return Utf8Text::from_units(std::move(latin1));
  }
  Utf8Text text = Utf8Text::with_capacity(kMaxUtf8PerUtf16 * length);
  // One unit more for the terminator that Node-API writes.
  const auto units = std::make_unique<char16_t[]>(std::min(length, kConvertUnits) + 1);
  std::size_t from = 0;
  std::size_t written = 0;
  while (from < length) {
    const std::size_t to = std::min(length, from + kConvertUnits);
    napi_value part = value;
    if (from != 0 || to != length) {
      HostResult<napi_value> slice = string_slice(env, value, from, to);
      if (!slice) return std::move(slice).error();
      part = slice.value();
    }
    std::size_t copied = 0;
    status = napi_get_value_string_utf16(env, part, units.get(), to - from + 1, &copied);
    if (status != napi_ok) return string_read_failure(env, value, status);
    if (copied == 0) return HostError{napi_generic_failure, "Failed to read a slice of the document"};
    // A pair cut by the slice's end is converted whole with the next slice.
    if (to != length && copied > 1 && is_high_surrogate(units[copied - 1])) --copied;
    written += utf16_to_utf8(units.get(), copied, text.buffer() + written);
    from += copied;
  }
  text.finish(written);
  return text;
}

}  // namespace cadenza::node
