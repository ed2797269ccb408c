#include "results/to_js.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "methods/lib.h"
#include "pool/async.h"
#include "pool/side_task.h"
#include "results/decoder_source.h"

namespace cadenza::node {

// Shapes compiled per environment at most; further ones are built key by key. The trees of the
// three ERN versions bring a few hundred shapes each.
constexpr std::size_t kMaxCachedShapes = 4096;

struct ResultCache {
  napi_ref decode = nullptr;            // the tape decoder
  napi_ref keyed = nullptr;             // keys -> a builder defining them one by one
  napi_ref decode_in_slices = nullptr;  // the decoder that lets the event loop run between slices
  napi_ref copy_in_slices = nullptr;    // hands a long string over in slices (parse's input)
  napi_ref slice = nullptr;             // (text, from, to) -> text.slice(from, to)
  std::unordered_map<std::string, napi_ref> shapes;  // signature -> object builder
};

void free_result_cache(napi_env env, ResultCache* cache) {
  if (cache == nullptr) return;
  for (napi_ref ref :
       {cache->decode, cache->keyed, cache->decode_in_slices, cache->copy_in_slices,
        cache->slice}) {
    if (ref != nullptr) napi_delete_reference(env, ref);
  }
  for (auto& [signature, ref] : cache->shapes) napi_delete_reference(env, ref);
  delete cache;
}

namespace {

HostResult<ResultCache*> result_cache(napi_env env) {
  EnvData* data = env_data(env);
  if (data == nullptr) {
    return HostError{napi_generic_failure, "The module's instance data is missing"};
  }
  if (data->result_cache == nullptr) data->result_cache = new ResultCache;
  return data->result_cache;
}

HostResult<napi_value> referenced(napi_env env, napi_ref ref) {
  napi_value value = nullptr;
  napi_status status = napi_get_reference_value(env, ref, &value);
  if (status != napi_ok) return HostError{status, "Failed to read a cached value"};
  return value;
}

HostResult<napi_value> run_script(napi_env env, const std::string& source) {
  napi_value text = nullptr;
  napi_value result = nullptr;
  napi_status status = napi_create_string_utf8(env, source.data(), source.size(), &text);
  if (status == napi_ok) status = napi_run_script(env, text, &result);
  if (status != napi_ok) return HostError{status, "Failed to compile the result decoder"};
  return result;
}

HostResult<napi_ref> keep(napi_env env, napi_value value) {
  return strong_reference(env, value, "Failed to create a reference");
}

// ---- The tape decoder (decoder.js) ------------------------------------------------------------

HostResult<Ok> ensure_decoder(napi_env env, ResultCache& cache) {
  if (cache.decode != nullptr) return Ok{};
  HostResult<napi_value> make = run_script(env, kDecoderSource);
  if (!make) return std::move(make).error();
  // The built-ins the loader took for it (lib.h), or undefined: then the decoder reads them now.
  napi_value builtins = nullptr;
  EnvData* data = env_data(env);
  napi_status got = data != nullptr && data->builtins != nullptr
                        ? napi_get_reference_value(env, data->builtins, &builtins)
                        : napi_get_undefined(env, &builtins);
  napi_value parts_value = nullptr;
  if (got == napi_ok) got = call_function(env, make.value(), 1, &builtins, &parts_value);
  if (got != napi_ok) return HostError{got, "Failed to compile the result decoder"};
  HostResult<napi_value> parts = parts_value;
  napi_ref* const slots[] = {&cache.decode, &cache.keyed, &cache.decode_in_slices,
                             &cache.copy_in_slices, &cache.slice};
  constexpr std::uint32_t kParts = 5;
  napi_ref refs[kParts] = {};
  for (std::uint32_t i = 0; i < kParts; ++i) {
    napi_value part = nullptr;
    napi_status status = napi_get_element(env, parts.value(), i, &part);
    HostResult<napi_ref> ref = status == napi_ok
                                   ? keep(env, part)
                                   : HostResult<napi_ref>(HostError{
                                         status, "Failed to compile the result decoder"});
    if (!ref) {
      for (std::uint32_t j = 0; j < i; ++j) napi_delete_reference(env, refs[j]);
      return std::move(ref).error();
    }
    refs[i] = ref.value();
  }
  for (std::size_t i = 0; i < kParts; ++i) *slots[i] = refs[i];
  return Ok{};
}

// One of the functions of the decoder's script, compiled on first use.
HostResult<napi_value> decoder_part(napi_env env, napi_ref ResultCache::*part) {
  HostResult<ResultCache*> cached = result_cache(env);
  if (!cached) return std::move(cached).error();
  if (HostResult<Ok> ready = ensure_decoder(env, *cached.value()); !ready) {
    return std::move(ready).error();
  }
  return referenced(env, cached.value()->*part);
}

// Shape keys are the records' own field names and the tree's schema names (result_tape.cpp),
// never texts of the document.
std::string shape_source(const TapeShape& shape) {
  std::string source = "(function (v) { return {";
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    if (i != 0) source += ", ";
    const std::string& key = shape.keys[i];
    const bool identifier =
        !key.empty() && !(key[0] >= '0' && key[0] <= '9') &&
        key.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$") ==
            std::string::npos;
    if (identifier && key != "__proto__") {
      source += key;
    } else {
      // The tree's "@Attribute" and "#text" keys. A computed key defines an own property even
      // for "__proto__".
      source += "[\"";
      for (const char c : key) {
        if (c == '"' || c == '\\') source += '\\';
        source += c;
      }
      source += "\"]";
    }
    source += ": v()";
  }
  source += "}; })";
  return source;
}

HostResult<napi_value> shape_builder(napi_env env, ResultCache& cache, const TapeShape& shape) {
  if (auto found = cache.shapes.find(shape.signature); found != cache.shapes.end()) {
    return referenced(env, found->second);
  }
  if (cache.shapes.size() >= kMaxCachedShapes) {
    HostResult<napi_value> keyed = referenced(env, cache.keyed);
    if (!keyed) return keyed;
    napi_value keys = nullptr;
    napi_status status = napi_create_array_with_length(env, shape.keys.size(), &keys);
    for (std::size_t i = 0; status == napi_ok && i < shape.keys.size(); ++i) {
      napi_value key = nullptr;
      status = napi_create_string_utf8(env, shape.keys[i].data(), shape.keys[i].size(), &key);
      if (status == napi_ok) status = napi_set_element(env, keys, static_cast<std::uint32_t>(i), key);
    }
    napi_value builder = nullptr;
    if (status == napi_ok) status = call_function(env, keyed.value(), 1, &keys, &builder);
    if (status != napi_ok) return HostError{status, "Failed to make an object builder"};
    return builder;
  }
  HostResult<napi_value> builder = run_script(env, shape_source(shape));
  if (!builder) return builder;
  HostResult<napi_ref> ref = keep(env, builder.value());
  if (!ref) return std::move(ref).error();
  cache.shapes.emplace(shape.signature, ref.value());
  return builder;
}

// Compiles the tape's shapes that the cache lacks in one script: a tree brings a few hundred at
// once, and compiling them one by one would hold the JavaScript thread for milliseconds.
HostResult<Ok> compile_shapes(napi_env env, ResultCache& cache, const std::vector<TapeShape>& shapes) {
  std::vector<const TapeShape*> missing;
  for (const TapeShape& shape : shapes) {
    if (cache.shapes.size() + missing.size() >= kMaxCachedShapes) break;
    if (cache.shapes.find(shape.signature) == cache.shapes.end()) missing.push_back(&shape);
  }
  if (missing.size() < 2) return Ok{};  // shape_builder compiles a single one itself
  std::string source = "[";
  for (const TapeShape* shape : missing) source += shape_source(*shape) + ",";
  source += "]";
  HostResult<napi_value> built = run_script(env, source);
  if (!built) return std::move(built).error();
  for (std::uint32_t i = 0; i < missing.size(); ++i) {
    napi_value builder = nullptr;
    const napi_status status = napi_get_element(env, built.value(), i, &builder);
    if (status != napi_ok) return HostError{status, "Failed to compile the result decoder"};
    HostResult<napi_ref> ref = keep(env, builder);
    if (!ref) return std::move(ref).error();
    cache.shapes.emplace(missing[i]->signature, ref.value());
  }
  return Ok{};
}

// Whether a typed array may keep the native list's memory, or must copy it.
enum class Lend : bool { No, Yes };

// A typed array over the items' own memory, which the array keeps (no copy: a large result's
// codes would be copied into fresh memory on the JavaScript thread). Small lists are copied, and
// so is every list of a result built in one go (Lend::No): Node runs the finalizer of an
// external buffer only on a later turn of the event loop, so a synchronous loop of parseSync
// calls would hold every call's lists until it ends.
template <class T>
HostResult<napi_value> typed_array(napi_env env, std::vector<T>& items, napi_typedarray_type type,
                                   Lend lend) {
  constexpr std::size_t kCopyBelowBytes = 64 * 1024;
  napi_value buffer = nullptr;
  napi_value array = nullptr;
  const std::size_t count = items.size();
  const std::size_t bytes = count * sizeof(T);
  napi_status status = napi_generic_failure;
  if (lend == Lend::Yes && bytes >= kCopyBelowBytes) {
    auto* owned = new std::vector<T>(std::move(items));
    status = napi_create_external_arraybuffer(
        env, owned->data(), bytes,
        [](napi_env, void*, void* hint) {
          auto* kept = static_cast<std::vector<T>*>(hint);
          const std::size_t held = kept->capacity() * sizeof(T);
          destroy_on_pool(std::move(*kept), held);
          delete kept;
        },
        owned,
        &buffer);
    if (status != napi_ok) {
      items = std::move(*owned);  // copied below instead
      delete owned;
    }
  }
  if (status != napi_ok) {
    void* data = nullptr;
    status = napi_create_arraybuffer(env, bytes, &data, &buffer);
    if (status == napi_ok && bytes != 0) std::memcpy(data, items.data(), bytes);
  }
  if (status == napi_ok) status = napi_create_typedarray(env, type, count, buffer, 0, &array);
  if (status != napi_ok) return HostError{status, "Failed to create the result's typed array"};
  return array;
}

// The heap bytes of a tape, roughly: its buffers' capacities.
std::size_t held_bytes(const Tape& tape) {
  std::size_t bytes = tape.texts.capacity() + tape.wide_texts.capacity() * sizeof(char16_t) +
                      tape.codes.capacity() * sizeof(std::uint32_t) +
                      tape.numbers.capacity() * sizeof(double);
  for (const std::string& segment : tape.side) bytes += segment.capacity();
  return bytes;
}

HostResult<napi_value> created_text(napi_status status, napi_value value) {
  if (status != napi_ok) {
    return HostError{status, "Cannot convert the native result texts into a JavaScript string"};
  }
  return value;
}

// The array [element(0), ..., element(count - 1)]; the first failure ends it.
template <class Element>
HostResult<napi_value> array_of(napi_env env, std::size_t count, Element element) {
  napi_value array = nullptr;
  napi_status status = napi_create_array_with_length(env, count, &array);
  if (status != napi_ok) return HostError{status, "Failed to create napi Array"};
  for (std::size_t i = 0; i < count; ++i) {
    HostResult<napi_value> value = element(i);
    if (!value) return value;
    status = napi_set_element(env, array, static_cast<std::uint32_t>(i), value.value());
    if (status != napi_ok) {
      return HostError{status, "Failed to set element with index `" + std::to_string(i) + "`"};
    }
  }
  return array;
}

// Latin-1 bytes, or UTF-8.
HostResult<napi_value> text_value(napi_env env, const std::string& text, bool latin1) {
  napi_value value = nullptr;
  const napi_status status =
      latin1 ? napi_create_string_latin1(env, text.data(), text.size(), &value)
             : napi_create_string_utf8(env, text.data(), text.size(), &value);
  return created_text(status, value);
}

HostResult<napi_value> text_value(napi_env env, const std::u16string& text) {
  napi_value value = nullptr;
  const napi_status status = napi_create_string_utf16(env, text.data(), text.size(), &value);
  return created_text(status, value);
}

}  // namespace

HostResult<napi_value> tape_to_js(napi_env env, Tape tape, Decode decode_as) {
  HostResult<ResultCache*> cached = result_cache(env);
  if (!cached) return std::move(cached).error();
  ResultCache& cache = *cached.value();
  if (HostResult<Ok> ready = ensure_decoder(env, cache); !ready) return std::move(ready).error();

  // The decoder's arguments: texts, wide texts, side, codes, numbers, shapes, and for a decoding
  // in slices the shapes' arities and the slice's milliseconds.
  napi_value args[8] = {};
  HostResult<napi_value> texts = text_value(env, tape.texts, true);
  if (!texts) return texts;
  args[0] = texts.value();
  HostResult<napi_value> wide = text_value(env, tape.wide_texts);
  if (!wide) return wide;
  args[1] = wide.value();
  HostResult<napi_value> side = array_of(env, tape.side.size(), [&](std::size_t i) {
    return text_value(env, tape.side[i], tape.ascii);
  });
  if (!side) return side;
  args[2] = side.value();
  const bool in_slices =
      decode_as == Decode::InSlicesIfLarge && tape.codes.size() >= kSlicedDecodeCodes;
  const Lend lend = decode_as == Decode::Whole ? Lend::No : Lend::Yes;
  HostResult<napi_value> codes = typed_array(env, tape.codes, napi_uint32_array, lend);
  if (!codes) return codes;
  args[3] = codes.value();
  HostResult<napi_value> numbers = typed_array(env, tape.numbers, napi_float64_array, lend);
  if (!numbers) return numbers;
  args[4] = numbers.value();
  if (HostResult<Ok> compiled = compile_shapes(env, cache, tape.shapes); !compiled) {
    return std::move(compiled).error();
  }
  HostResult<napi_value> builders = array_of(env, tape.shapes.size(), [&](std::size_t i) {
    return shape_builder(env, cache, tape.shapes[i]);
  });
  if (!builders) return builders;
  args[5] = builders.value();

  std::size_t argc = 6;
  if (in_slices) {
    napi_status status = napi_create_array_with_length(env, tape.shapes.size(), &args[6]);
    for (std::size_t i = 0; status == napi_ok && i < tape.shapes.size(); ++i) {
      napi_value arity = nullptr;
      status = napi_create_uint32(env, static_cast<std::uint32_t>(tape.shapes[i].keys.size()),
                                  &arity);
      if (status == napi_ok) {
        status = napi_set_element(env, args[6], static_cast<std::uint32_t>(i), arity);
      }
    }
    if (status == napi_ok) status = napi_create_double(env, kDecodeSliceMs, &args[7]);
    if (status != napi_ok) return HostError{status, "Failed to prepare the result decoder"};
    argc = 8;
  }
  // Everything the decoder reads is JavaScript's own now.
  const std::size_t tape_bytes = held_bytes(tape);
  destroy_on_pool(std::move(tape), tape_bytes);
  HostResult<napi_value> decode =
      referenced(env, in_slices ? cache.decode_in_slices : cache.decode);
  if (!decode) return decode;
  napi_value result = nullptr;
  const napi_status status = call_function(env, decode.value(), argc, args, &result);
  if (status != napi_ok) return HostError{status, "Failed to build the result from its tape"};
  return result;
}

HostResult<Ok> copy_in_slices(napi_env env, napi_value text, std::size_t units, napi_value copy) {
  HostResult<napi_value> helper = decoder_part(env, &ResultCache::copy_in_slices);
  if (!helper) return std::move(helper).error();
  napi_value args[3] = {text, nullptr, copy};
  napi_status status = napi_create_double(env, static_cast<double>(units), &args[1]);
  if (status == napi_ok) status = call_function(env, helper.value(), 3, args, nullptr);
  if (status != napi_ok) return HostError{status, "Failed to start copying the document"};
  return Ok{};
}

HostResult<napi_value> string_slice(napi_env env, napi_value text, std::size_t from,
                                    std::size_t to) {
  HostResult<napi_value> helper = decoder_part(env, &ResultCache::slice);
  if (!helper) return helper;
  napi_value args[3] = {text, nullptr, nullptr};
  napi_value slice = nullptr;
  napi_status status = napi_create_double(env, static_cast<double>(from), &args[1]);
  if (status == napi_ok) status = napi_create_double(env, static_cast<double>(to), &args[2]);
  if (status == napi_ok) status = call_function(env, helper.value(), 3, args, &slice);
  if (status != napi_ok) return HostError{status, "Failed to read a slice of the document"};
  return slice;
}

namespace {

// The many small blocks of the message and the graph go on a worker: freeing them here costs the
// JavaScript thread a sixth of building the result, and freeing them there any earlier slows the
// reshaping and the tape down, as the worker's frees take the lock of the arena that they
// allocate from.
void free_spent(JsMessage message, ErnMessage graph, std::size_t bytes) {
  struct Spent {
    JsMessage message;
    ErnMessage graph;
  };
  destroy_on_pool(Spent{std::move(message), std::move(graph)}, bytes);
}

// A large tree's tape is written on a worker while this thread writes and decodes the summary's;
// the tree's value then takes the summary's raw key, which holds null until then.
HostResult<napi_value> with_tree_apart(napi_env env, JsMessage message, std::size_t bytes) {
  tree::Tree tree = std::move(*message.raw);
  Tape tree_codes;
  // The worker frees the tree too, once its tape is written.
  SideTask writing([&] {
    tree_codes = tree_tape(tree);
    tree = tree::Tree{};
  });
  Tape tape = result_tape(message, TreeTape::Apart);
  free_spent(std::move(message), ErnMessage{}, bytes);
  HostResult<napi_value> result = tape_to_js(env, std::move(tape), Decode::Whole);
  writing.join();
  if (!result) return result;
  HostResult<napi_value> raw = tape_to_js(env, std::move(tree_codes), Decode::Whole);
  if (!raw) return raw;
  const napi_status status = napi_set_named_property(env, result.value(), "raw", raw.value());
  if (status != napi_ok) return HostError{status, "Failed to set the result's raw tree"};
  return result;
}

}  // namespace

HostResult<napi_value> to_js_value(napi_env env, JsMessage message, ErnMessage graph,
                                   std::size_t graph_bytes) {
  // The summary holds about what the graph held (its texts came from there): counting its
  // records instead would cost a walk over all of them, for a figure that only decides when a
  // worker wakes.
  const std::size_t summary_bytes = graph_bytes;
  if (message.raw) {
    // With the tree the tape is large: the graph goes first, so that both are not held at once.
    destroy_on_pool(std::move(graph), graph_bytes);
    graph = ErnMessage{};
    graph_bytes = 0;
    if (message.raw->values.size() >= kTreeApartValues) {
      return with_tree_apart(env, std::move(message), summary_bytes);
    }
  }
  Tape tape = result_tape(message);
  // The tree's few large arrays are in the tape now: freed at once, they leave their memory to
  // the objects being built.
  message.raw.reset();
  // The tape holds everything now.
  free_spent(std::move(message), std::move(graph), summary_bytes + graph_bytes);
  return tape_to_js(env, std::move(tape), Decode::Whole);
}

}  // namespace cadenza::node
