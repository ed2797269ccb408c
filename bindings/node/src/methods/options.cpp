/*
 * Turns a JavaScript option argument into an optional C++ record by walking a table that pairs key
 * names with pointers to the record's members. read_options goes through the table in order,
 * read_key fetches each property, and the read_field overload chosen by the member's type converts
 * it. An error gathers its reason on the way up: the failing step states the cause, then
 * read_options appends the record and key. parse_options_value alone goes on to check a text
 * value, once the whole record has been read.
 */
#include "methods/options.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace cadenza::node {

namespace {

// A key and the field it fills; Types are the field types the record has.
template <class Record, class... Types>
struct Key {
  const char* name;
  // The alternatives have to be distinct types, as a table entry picks its alternative from the
  // member pointer alone. Each field is an optional, so an absent key stays distinct from one set
  // to false or 0.
  std::variant<std::optional<Types> Record::*...> field;
};

using ParseKey = Key<ParseOptions, std::string, bool, std::uint32_t>;
using StreamKey = Key<StreamOptions, std::uint32_t>;

// Reading order of the keys.
const ParseKey kParseKeys[] = {
    {"mode", &ParseOptions::mode},
    {"autoThreshold", &ParseOptions::auto_threshold},
    {"resolveReferences", &ParseOptions::resolve_references},
    {"includeRaw", &ParseOptions::include_raw},
    {"maxMemory", &ParseOptions::max_memory},
    {"timeoutMs", &ParseOptions::timeout_ms},
    {"allowBlocking", &ParseOptions::allow_blocking},
    {"chunkSize", &ParseOptions::chunk_size},
    {"fidelityLevel", &ParseOptions::fidelity_level},
    {"preserveComments", &ParseOptions::preserve_comments},
    {"preserveProcessingInstructions", &ParseOptions::preserve_processing_instructions},
    {"preserveExtensions", &ParseOptions::preserve_extensions},
    {"preserveAttributeOrder", &ParseOptions::preserve_attribute_order},
    {"preserveNamespacePrefixes", &ParseOptions::preserve_namespace_prefixes},
    {"canonicalization", &ParseOptions::canonicalization},
    {"collectStatistics", &ParseOptions::collect_statistics},
    {"enableStreaming", &ParseOptions::enable_streaming},
    {"streamingThreshold", &ParseOptions::streaming_threshold},
    {"validationLevel", &ParseOptions::validation_level},
    {"extensionValidation", &ParseOptions::extension_validation},
    {"enableChecksums", &ParseOptions::enable_checksums},
    {"memoryLimit", &ParseOptions::memory_limit},
    {"enableDetailedErrors", &ParseOptions::enable_detailed_errors},
    {"maxFindings", &ParseOptions::max_findings},
};

// If both keys have the wrong type, chunkSize is reported, as it is read first; among the
// ParseOptions keys maxMemory comes before it.
const StreamKey kStreamKeys[] = {
    {"chunkSize", &StreamOptions::chunk_size},
    {"maxMemory", &StreamOptions::max_memory},
};

const char* type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: return "boolean";
    case napi_number: return "number";
    case napi_string: return "string";
    case napi_symbol: return "symbol";
    case napi_object: return "object";
    case napi_function: return "function";
    case napi_external: return "external";
    case napi_bigint: return "bigint";
  }
  // Stands after the switch instead of in a default case; it serves a type value outside the
  // listed ones.
  return "unknown";
}

// The unnamed pointer is never read. It lets overload resolution choose the conversion from the
// type of the slot.
HostResult<std::string> read_field(napi_env env, napi_value value, napi_valuetype,
                                   std::optional<std::string>*) {
  return string_value(env, value);
}

HostResult<bool> read_field(napi_env env, napi_value value, napi_valuetype,
                            std::optional<bool>*) {
  bool flag = false;
  // Nothing is coerced: 0, 1 or "true" fail here instead of counting as a flag.
  napi_status status = napi_get_value_bool(env, value, &flag);
  if (status != napi_ok) {
    return HostError{status, "Cannot convert " + describe_value(env, value) + " into a boolean"};
  }
  return flag;
}

HostResult<std::uint32_t> read_field(napi_env env, napi_value value, napi_valuetype type,
                                     std::optional<std::uint32_t>*) {
  std::uint32_t number = 0;
  // Only the type is checked here. A number out of range is reduced as by ToUint32, so -1 arrives
  // as 4294967295 and 1.5 as 1.
  napi_status status = napi_get_value_uint32(env, value, &number);
  if (status != napi_ok) {
    return HostError{status, std::string("Cannot convert a value of type `") + type_name(type) +
                                 "` into an unsigned 32-bit integer"};
  }
  return number;
}

// Reads one key into record; the error carries the reason without the suffix.
template <class Record, class... Types>
HostResult<Ok> read_key(napi_env env, napi_value object, const Key<Record, Types...>& key,
                        Record& record) {
  napi_value property = nullptr;
  // A getter on the options object runs inside this call, and if it throws, the status is a
  // failure.
  napi_status status = napi_get_named_property(env, object, key.name, &property);
  if (status != napi_ok) {
    return HostError{status, std::string("Failed to get property with field `") + key.name + "`"};
  }
  napi_valuetype type = napi_undefined;
  status = napi_typeof(env, property, &type);
  if (status != napi_ok) {
    return HostError{status, std::string("Failed to get the type of field `") + key.name + "`"};
  }
  // Only undefined counts as absent. A null goes on to read_field, where a boolean or number key
  // rejects it, although null for the whole argument is accepted.
  if (type == napi_undefined) return Ok{};
  return std::visit(
      [&](auto member) -> HostResult<Ok> {
        auto& slot = record.*member;
        // The slot is passed for its type only and is assigned after the conversion succeeded.
        auto read = read_field(env, property, type, &slot);
        if (!read) return std::move(read).error();
        slot = std::move(read).value();
        return Ok{};
      },
      key.field);
}

template <class Record, class... Types, std::size_t N>
HostResult<std::optional<Record>> read_options(napi_env env, napi_value value,
                                               const Key<Record, Types...> (&keys)[N],
                                               const char* record_name) {
  napi_valuetype type = napi_undefined;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) {
    return HostError{status, "Cannot convert the value into an optional value"};
  }
  // Success with an empty optional, unlike {}, which gives a record whose keys are all unset.
  if (type == napi_undefined || type == napi_null) return std::optional<Record>{};
  // Numbers, strings and booleans are read like objects: napi_get_named_property converts
  // them first, so every key is absent on them.
  Record record;
  for (const auto& key : keys) {
    HostResult<Ok> read = read_key(env, value, key, record);
    if (!read) {
      HostError error = std::move(read).error();
      // With maxMemory set to "x" on a stream, the reason ends up as "Cannot convert a value of
      // type `string` into an unsigned 32-bit integer on StreamOptions.maxMemory".
      error.reason += std::string(" on ") + record_name + "." + key.name;
      return error;
    }
  }
  return std::optional<Record>(std::move(record));
}

}  // namespace

HostResult<std::optional<ParseOptions>> parse_options_value(napi_env env, napi_value value) {
  auto options = read_options(env, value, kParseKeys, "ParseOptions");
  // The order of the tests matters, as each one relies on the one before: a read that succeeded,
  // then a record that is present, then a level that was given.
  if (!options || !options.value() || !options.value()->validation_level) return options;
  // Of the text keys, only validationLevel takes a fixed set of values.
  const std::string& level = *options.value()->validation_level;
  for (const char* allowed : kValidationLevels) {
    // An exact comparison, so letter case and surrounding spaces count.
    if (level == allowed) return options;
  }
  // read_options has already returned, so the suffix it would append is written out here.
  return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg),
                   "validationLevel must be \"none\", \"schema\" or \"references\", not \"" + level +
                       "\" on ParseOptions.validationLevel"};
}

HostResult<std::optional<StreamOptions>> stream_options_value(napi_env env, napi_value value) {
  return read_options(env, value, kStreamKeys, "StreamOptions");
}

}  // namespace cadenza::node
