#include "to_js.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lib.h"
#include "result_json.h"

namespace cadenza::node {

// Property keys of the fixed records, in one enumeration so that a key is an index.
#define CADENZA_RESULT_KEYS(X)                                                                   \
  X(messageId) X(messageType) X(messageDate) X(senderName) X(senderId) X(recipientName)          \
  X(recipientId) X(version) X(profile) X(releaseCount) X(trackCount) X(dealCount)                \
  X(resourceCount) X(totalDurationSeconds) X(releases) X(resources) X(deals) X(statistics)       \
  X(fidelityInfo) X(releaseId) X(title) X(defaultTitle) X(subtitle) X(displayArtist)             \
  X(releaseType) X(genre) X(subGenre) X(discCount) X(releaseDate) X(originalReleaseDate)         \
  X(labelName) X(tracks) X(trackId) X(artist) X(duration) X(position) X(discNumber) X(isrc)      \
  X(resourceReference) X(dealId) X(startDate) X(endDate) X(territories) X(usageRights)           \
  X(restrictions) X(commercialModel) X(parseTimeMs) X(memoryUsedBytes) X(elementCount)           \
  X(attributeCount) X(commentCount) X(extensionCount) X(namespaceCount) X(fileSizeBytes)         \
  X(fidelityLevel) X(canonicalizationAlgorithm) X(commentsPreserved) X(extensionsPreserved)      \
  X(processingInstructionsPreserved) X(attributeOrderPreserved) X(namespacePrefixesPreserved)    \
  X(bitrate) X(duration_seconds) X(duration_string) X(file_format) X(file_size) X(resource_id)   \
  X(resource_type) X(sample_rate)

enum class K : std::uint32_t {
#define CADENZA_KEY_ENUM(name) name,
  CADENZA_RESULT_KEYS(CADENZA_KEY_ENUM)
#undef CADENZA_KEY_ENUM
      count
};

constexpr const char* kKeyNames[] = {
#define CADENZA_KEY_NAME(name) #name,
    CADENZA_RESULT_KEYS(CADENZA_KEY_NAME)
#undef CADENZA_KEY_NAME
};
constexpr std::size_t kKeyCount = static_cast<std::size_t>(K::count);

struct ResultCache {
  napi_ref json_parse = nullptr;  // JSON.parse as the environment had it at first use
  napi_ref keys = nullptr;        // array of the internalized property keys, by K
};

void free_result_cache(napi_env env, ResultCache* cache) {
  if (cache == nullptr) return;
  if (cache->json_parse != nullptr) napi_delete_reference(env, cache->json_parse);
  if (cache->keys != nullptr) napi_delete_reference(env, cache->keys);
  delete cache;
}

namespace {

HostResult<ResultCache*> result_cache(napi_env env) {
  EnvData* data = env_data(env);
  if (data == nullptr) return HostError{napi_generic_failure, "The module's instance data is missing"};
  if (data->result_cache == nullptr) data->result_cache = new ResultCache;
  return data->result_cache;
}

// ---- Route 1: JSON text and one JSON.parse call ----------------------------------------------

HostResult<napi_value> json_parse_function(napi_env env, ResultCache& cache) {
  napi_value fn = nullptr;
  if (cache.json_parse != nullptr) {
    napi_status status = napi_get_reference_value(env, cache.json_parse, &fn);
    if (status != napi_ok || fn == nullptr) {
      return HostError{status == napi_ok ? napi_generic_failure : status,
                       "Failed to read the JSON.parse reference"};
    }
    return fn;
  }
  napi_value global = nullptr;
  napi_value json = nullptr;
  napi_status status = napi_get_global(env, &global);
  if (status == napi_ok) status = napi_get_named_property(env, global, "JSON", &json);
  if (status == napi_ok) status = napi_get_named_property(env, json, "parse", &fn);
  if (status != napi_ok) return HostError{status, "Failed to get JSON.parse"};
  status = napi_create_reference(env, fn, 1, &cache.json_parse);
  if (status != napi_ok) return HostError{status, "Failed to create a reference to JSON.parse"};
  return fn;
}

HostResult<napi_value> via_json(napi_env env, JsMessage message) {
  HostResult<ResultCache*> cache = result_cache(env);
  if (!cache) return std::move(cache).error();
  HostResult<napi_value> parse = json_parse_function(env, *cache.value());
  if (!parse) return std::move(parse).error();

  JsonText json = result_json(message);
  message = JsMessage{};  // the text holds everything now
  napi_value text = nullptr;
  // V8 copies a Latin-1 string as it is; UTF-8 it has to decode.
  napi_status status =
      json.ascii ? napi_create_string_latin1(env, json.text.data(), json.text.size(), &text)
                 : napi_create_string_utf8(env, json.text.data(), json.text.size(), &text);
  if (status != napi_ok) {
    return HostError{status, "Cannot convert the native text of the result into a JavaScript string"};
  }
  json.text = std::string();
  napi_value undefined = nullptr;
  status = napi_get_undefined(env, &undefined);
  napi_value result = nullptr;
  if (status == napi_ok) status = napi_call_function(env, undefined, parse.value(), 1, &text, &result);
  if (status != napi_ok) return HostError{status, "Failed to build the result from its JSON text"};
  return result;
}

// ---- Route 2: Node-API objects, one napi_define_properties call per object ------------------

HostResult<napi_value> key_array(napi_env env, ResultCache& cache) {
  napi_value keys = nullptr;
  if (cache.keys != nullptr) {
    napi_status status = napi_get_reference_value(env, cache.keys, &keys);
    if (status != napi_ok || keys == nullptr) {
      return HostError{status == napi_ok ? napi_generic_failure : status,
                       "Failed to read the property key reference"};
    }
    return keys;
  }
  // Keys read back from an object are internalized, so V8 need not look them up per use.
  napi_value holder = nullptr;
  napi_status status = napi_create_object(env, &holder);
  napi_value zero = nullptr;
  if (status == napi_ok) status = napi_get_null(env, &zero);
  for (std::size_t i = 0; status == napi_ok && i < kKeyCount; ++i) {
    status = napi_set_named_property(env, holder, kKeyNames[i], zero);
  }
  if (status == napi_ok) status = napi_get_property_names(env, holder, &keys);
  if (status == napi_ok) status = napi_create_reference(env, keys, 1, &cache.keys);
  if (status != napi_ok) return HostError{status, "Failed to create the property keys"};
  return keys;
}

constexpr auto kDataProperty = napi_default_jsproperty;  // writable, enumerable, configurable

class Direct {
 public:
  Direct(napi_env env, const napi_value* keys) : env_(env), keys_(keys) {}

  std::optional<HostError> error;

  template <std::size_t N>
  class Props {
   public:
    void add(napi_value key, napi_value value) {
      props_[count_++] = {nullptr, key, nullptr, nullptr, nullptr, value, kDataProperty, nullptr};
    }
    const napi_property_descriptor* data() const { return props_.data(); }
    std::size_t size() const { return count_; }

   private:
    std::array<napi_property_descriptor, N> props_;
    std::size_t count_ = 0;
  };

  napi_value key(K k) const { return keys_[static_cast<std::size_t>(k)]; }

  napi_value text(const std::string& s) {
    napi_value v = nullptr;
    napi_status status = napi_create_string_utf8(env_, s.data(), s.size(), &v);
    return check(status, v, "Cannot convert a native string into a JavaScript value");
  }
  napi_value u32(std::uint32_t n) {
    napi_value v = nullptr;
    return check(napi_create_uint32(env_, n, &v), v,
                 "Cannot convert a native unsigned 32-bit integer into a JavaScript value");
  }
  napi_value i64(std::int64_t n) {
    napi_value v = nullptr;
    return check(napi_create_int64(env_, n, &v), v,
                 "Cannot convert a native 64-bit integer into a JavaScript value");
  }
  napi_value f64(double d) {
    napi_value v = nullptr;
    return check(napi_create_double(env_, d, &v), v,
                 "Cannot convert a native 64-bit float into a JavaScript value");
  }
  napi_value boolean(bool b) {
    napi_value v = nullptr;
    return check(napi_get_boolean(env_, b, &v), v,
                 "Cannot convert a native boolean into a JavaScript value");
  }
  napi_value null() {
    napi_value v = nullptr;
    return check(napi_get_null(env_, &v), v, "Failed to create napi null value");
  }

  template <std::size_t N>
  napi_value object(const Props<N>& props) {
    return object(props.data(), props.size());
  }

  napi_value object(const napi_property_descriptor* props, std::size_t n) {
    napi_value o = nullptr;
    if (!check(napi_create_object(env_, &o), o, "Failed to create napi Object")) return nullptr;
    napi_status status = napi_define_properties(env_, o, n, props);
    if (status != napi_ok) {
      fail(status, "Failed to set the properties of an object");
      return nullptr;
    }
    return o;
  }

  template <class T, class Each>
  napi_value array(const std::vector<T>& items, Each each) {
    napi_value a = nullptr;
    if (!check(napi_create_array_with_length(env_, items.size(), &a), a,
               "Failed to create napi Array")) {
      return nullptr;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      napi_value v = each(items[i]);
      if (v == nullptr) return nullptr;
      napi_status status = napi_set_element(env_, a, static_cast<std::uint32_t>(i), v);
      if (status != napi_ok) {
        fail(status, "Failed to set element with index `" + std::to_string(i) + "`");
        return nullptr;
      }
    }
    return a;
  }

  napi_value texts(const std::vector<std::string>& items) {
    return array(items, [this](const std::string& s) { return text(s); });
  }

 private:
  // v is read after the call that filled it (arguments have no evaluation order).
  napi_value check(napi_status status, const napi_value& v, const char* reason) {
    if (status == napi_ok) return v;
    fail(status, reason);
    return nullptr;
  }
  void fail(napi_status status, std::string reason) {
    if (!error) error = HostError{status, std::move(reason)};
  }

  napi_env env_;
  const napi_value* keys_;
};

// Evaluates a conversion step; the first failure ends the enclosing conversion.
#define TRY(expr) \
  (expr);         \
  if (d.error) return nullptr

napi_value track_value(Direct& d, const JsTrack& t) {
  Direct::Props<8> p;
  napi_value v;
  v = TRY(d.text(t.track_id)); p.add(d.key(K::trackId), v);
  v = TRY(d.text(t.title)); p.add(d.key(K::title), v);
  v = TRY(d.text(t.artist)); p.add(d.key(K::artist), v);
  if (t.duration) { v = TRY(d.text(*t.duration)); p.add(d.key(K::duration), v); }
  if (t.position) { v = TRY(d.u32(*t.position)); p.add(d.key(K::position), v); }
  if (t.disc_number) { v = TRY(d.u32(*t.disc_number)); p.add(d.key(K::discNumber), v); }
  if (t.isrc) { v = TRY(d.text(*t.isrc)); p.add(d.key(K::isrc), v); }
  if (t.resource_reference) {
    v = TRY(d.text(*t.resource_reference)); p.add(d.key(K::resourceReference), v);
  }
  return d.object(p);
}

napi_value release_value(Direct& d, const JsRelease& r) {
  Direct::Props<14> p;
  napi_value v;
  v = TRY(d.text(r.release_id)); p.add(d.key(K::releaseId), v);
  v = TRY(d.text(r.title)); p.add(d.key(K::title), v);
  v = TRY(d.text(r.default_title)); p.add(d.key(K::defaultTitle), v);
  if (r.subtitle) { v = TRY(d.text(*r.subtitle)); p.add(d.key(K::subtitle), v); }
  v = TRY(d.text(r.display_artist)); p.add(d.key(K::displayArtist), v);
  v = TRY(d.text(r.release_type)); p.add(d.key(K::releaseType), v);
  if (r.genre) { v = TRY(d.text(*r.genre)); p.add(d.key(K::genre), v); }
  if (r.sub_genre) { v = TRY(d.text(*r.sub_genre)); p.add(d.key(K::subGenre), v); }
  v = TRY(d.u32(r.track_count)); p.add(d.key(K::trackCount), v);
  if (r.disc_count) { v = TRY(d.u32(*r.disc_count)); p.add(d.key(K::discCount), v); }
  if (r.release_date) { v = TRY(d.text(*r.release_date)); p.add(d.key(K::releaseDate), v); }
  if (r.original_release_date) {
    v = TRY(d.text(*r.original_release_date)); p.add(d.key(K::originalReleaseDate), v);
  }
  if (r.label_name) { v = TRY(d.text(*r.label_name)); p.add(d.key(K::labelName), v); }
  v = TRY(d.array(r.tracks, [&](const JsTrack& t) { return track_value(d, t); }));
  p.add(d.key(K::tracks), v);
  return d.object(p);
}

napi_value deal_value(Direct& d, const JsDeal& x) {
  Direct::Props<8> p;
  napi_value v;
  v = TRY(d.text(x.deal_id)); p.add(d.key(K::dealId), v);
  v = TRY(d.texts(x.releases)); p.add(d.key(K::releases), v);
  if (x.start_date) { v = TRY(d.text(*x.start_date)); p.add(d.key(K::startDate), v); }
  if (x.end_date) { v = TRY(d.text(*x.end_date)); p.add(d.key(K::endDate), v); }
  v = TRY(d.texts(x.territories)); p.add(d.key(K::territories), v);
  v = TRY(d.texts(x.usage_rights)); p.add(d.key(K::usageRights), v);
  v = TRY(d.texts(x.restrictions)); p.add(d.key(K::restrictions), v);
  v = TRY(d.text(x.commercial_model)); p.add(d.key(K::commercialModel), v);
  return d.object(p);
}

// A resource value: its nine fixed keys as cached keys; other objects with keys of their own.
napi_value json_value(Direct& d, const JsonValue& value);

napi_value json_object(Direct& d, const JsonObject& o) {
  std::vector<napi_property_descriptor> props;
  props.reserve(o.size());
  for (const auto& [name, item] : o) {
    napi_value key = TRY(d.text(name));
    napi_value v = TRY(json_value(d, item));
    // napi_define_properties makes own data properties, so "__proto__" is an ordinary key.
    props.push_back({nullptr, key, nullptr, nullptr, nullptr, v, kDataProperty, nullptr});
  }
  return d.object(props.data(), props.size());
}

napi_value json_value(Direct& d, const JsonValue& value) {
  return std::visit(
      [&d](const auto& v) -> napi_value {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>) {
          return d.null();
        } else if constexpr (std::is_same_v<V, bool>) {
          return d.boolean(v);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          return d.i64(v);
        } else if constexpr (std::is_same_v<V, double>) {
          return d.f64(v);
        } else if constexpr (std::is_same_v<V, std::string>) {
          return d.text(v);
        } else if constexpr (std::is_same_v<V, JsonArray>) {
          return d.array(v, [&d](const JsonValue& item) { return json_value(d, item); });
        } else {
          return json_object(d, v);
        }
      },
      value.get());
}

napi_value message_value(Direct& d, const JsMessage& m) {
  Direct::Props<19> p;
  napi_value v;
  v = TRY(d.text(m.message_id)); p.add(d.key(K::messageId), v);
  v = TRY(d.text(m.message_type)); p.add(d.key(K::messageType), v);
  v = TRY(d.text(m.message_date)); p.add(d.key(K::messageDate), v);
  v = TRY(d.text(m.sender_name)); p.add(d.key(K::senderName), v);
  v = TRY(d.text(m.sender_id)); p.add(d.key(K::senderId), v);
  v = TRY(d.text(m.recipient_name)); p.add(d.key(K::recipientName), v);
  v = TRY(d.text(m.recipient_id)); p.add(d.key(K::recipientId), v);
  v = TRY(d.text(m.version)); p.add(d.key(K::version), v);
  if (m.profile) { v = TRY(d.text(*m.profile)); p.add(d.key(K::profile), v); }
  v = TRY(d.u32(m.release_count)); p.add(d.key(K::releaseCount), v);
  v = TRY(d.u32(m.track_count)); p.add(d.key(K::trackCount), v);
  v = TRY(d.u32(m.deal_count)); p.add(d.key(K::dealCount), v);
  v = TRY(d.u32(m.resource_count)); p.add(d.key(K::resourceCount), v);
  v = TRY(d.f64(m.total_duration_seconds)); p.add(d.key(K::totalDurationSeconds), v);
  v = TRY(d.array(m.releases, [&](const JsRelease& r) { return release_value(d, r); }));
  p.add(d.key(K::releases), v);
  v = TRY(json_value(d, m.resources)); p.add(d.key(K::resources), v);
  v = TRY(d.array(m.deals, [&](const JsDeal& x) { return deal_value(d, x); }));
  p.add(d.key(K::deals), v);
  if (m.statistics) {
    const JsStatistics& s = *m.statistics;
    Direct::Props<8> q;
    v = TRY(d.f64(s.parse_time_ms)); q.add(d.key(K::parseTimeMs), v);
    v = TRY(d.u32(s.memory_used_bytes)); q.add(d.key(K::memoryUsedBytes), v);
    v = TRY(d.u32(s.element_count)); q.add(d.key(K::elementCount), v);
    v = TRY(d.u32(s.attribute_count)); q.add(d.key(K::attributeCount), v);
    v = TRY(d.u32(s.comment_count)); q.add(d.key(K::commentCount), v);
    v = TRY(d.u32(s.extension_count)); q.add(d.key(K::extensionCount), v);
    v = TRY(d.u32(s.namespace_count)); q.add(d.key(K::namespaceCount), v);
    v = TRY(d.u32(s.file_size_bytes)); q.add(d.key(K::fileSizeBytes), v);
    v = TRY(d.object(q)); p.add(d.key(K::statistics), v);
  }
  if (m.fidelity_info) {
    const JsFidelityInfo& f = *m.fidelity_info;
    Direct::Props<7> q;
    v = TRY(d.text(f.fidelity_level)); q.add(d.key(K::fidelityLevel), v);
    v = TRY(d.text(f.canonicalization_algorithm)); q.add(d.key(K::canonicalizationAlgorithm), v);
    v = TRY(d.boolean(f.comments_preserved)); q.add(d.key(K::commentsPreserved), v);
    v = TRY(d.boolean(f.extensions_preserved)); q.add(d.key(K::extensionsPreserved), v);
    v = TRY(d.boolean(f.processing_instructions_preserved));
    q.add(d.key(K::processingInstructionsPreserved), v);
    v = TRY(d.boolean(f.attribute_order_preserved)); q.add(d.key(K::attributeOrderPreserved), v);
    v = TRY(d.boolean(f.namespace_prefixes_preserved));
    q.add(d.key(K::namespacePrefixesPreserved), v);
    v = TRY(d.object(q)); p.add(d.key(K::fidelityInfo), v);
  }
  return d.object(p);
}

#undef TRY

HostResult<napi_value> via_node_api(napi_env env, JsMessage message) {
  HostResult<ResultCache*> cache = result_cache(env);
  if (!cache) return std::move(cache).error();
  HostResult<napi_value> array = key_array(env, *cache.value());
  if (!array) return std::move(array).error();
  std::array<napi_value, kKeyCount> keys{};
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    napi_status status = napi_get_element(env, array.value(), static_cast<std::uint32_t>(i), &keys[i]);
    if (status != napi_ok) return HostError{status, "Failed to read the property keys"};
  }
  Direct d(env, keys.data());
  napi_value result = message_value(d, message);
  if (d.error) return std::move(*d.error);
  return result;
}

}  // namespace

HostResult<napi_value> to_js_value(napi_env env, JsMessage message) {
  static const bool direct = std::getenv("CADENZA_ROUTE") != nullptr;  // experiment only
  if (direct) return via_node_api(env, std::move(message));
  return via_json(env, std::move(message));
}

}  // namespace cadenza::node
