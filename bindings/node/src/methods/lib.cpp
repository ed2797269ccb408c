// Module entry: the two classes, the per-environment data and the pool's cleanup hook.

#include "methods/lib.h"

#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pool/async.h"
#include "pool/memory_budget.h"
#include "results/to_js.h"

namespace cadenza::node {

EnvData* env_data(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<EnvData*>(data);
}

namespace {

bool module_is_constructing(napi_env env) {
  EnvData* data = env_data(env);
  return data != nullptr && data->creating_instance;
}

// A class called as a plain function would run on globalThis (or undefined): refuse it, with the
// TypeError that JavaScript's own classes throw. Returns whether it threw.
bool refuse_call_without_new(napi_env env, napi_callback_info info, const char* name) {
  napi_value target = nullptr;
  if (napi_get_new_target(env, info, &target) == napi_ok && target != nullptr) return false;
  const std::string message = std::string("Class constructor ") + name + " cannot be invoked without 'new'";
  napi_throw_type_error(env, nullptr, message.c_str());
  return true;
}

napi_value construct_parser(napi_env env, napi_callback_info info) {
  if (module_is_constructing(env)) return nullptr;
  if (refuse_call_without_new(env, info, "CadenzaParser")) return nullptr;
  HostResult<napi_value> self = call_info(env, info, 0, nullptr);
  if (!self) {
    throw_host_error(env, self.error());
    return nullptr;
  }
  napi_status status = wrap_state(env, self.value(), std::make_shared<ParserState>());
  if (status != napi_ok) {
    throw_host_error(env, HostError{status, "Failed to initialize class `CadenzaParser`"});
    return nullptr;
  }
  return self.value();
}

// JavaScript gets a ReleaseStream only from CadenzaParser.prototype.stream.
napi_value construct_stream(napi_env env, napi_callback_info info) {
  if (module_is_constructing(env)) return nullptr;
  if (refuse_call_without_new(env, info, "ReleaseStream")) return nullptr;
  napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  return nullptr;
}

struct Method {
  const char* name;
  napi_callback callback;
};

// Prototype methods, in their fixed order.
const Method kParserMethods[] = {
    {"detectVersion", js_method<detect_version>},
    {"getDetailedError", js_method<get_detailed_error>},
    {"parse", js_method<parse>},
    {"parseSync", js_method<parse_sync>},
    {"sanityCheck", js_method<sanity_check>},
    {"stream", js_method<stream>},
    {"validate", js_method<validate>},
    {"validateSync", js_method<validate_sync>},
};

const Method kStreamMethods[] = {
    {"next", js_method<release_stream_next>},
    {"progress", js_method<release_stream_progress>},
};

// CadenzaParser.memoryBudget: the process-wide budget of document bytes (pool/memory_budget.h).
HostResult<napi_value> memory_budget_get(napi_env env, napi_callback_info) {
  napi_value value = nullptr;
  const std::size_t limit = document_budget().limit();
  const double bytes = limit == std::numeric_limits<std::size_t>::max()
                           ? std::numeric_limits<double>::infinity()
                           : static_cast<double>(limit);
  napi_status status = napi_create_double(env, bytes, &value);
  if (status != napi_ok) return HostError{status, "Failed to create the memory budget"};
  return value;
}

// A positive number of bytes (fractions dropped); Infinity for no budget.
HostResult<napi_value> memory_budget_set(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value arg = nullptr;
  napi_status status = napi_get_cb_info(env, info, &argc, &arg, nullptr, nullptr);
  if (status != napi_ok) return HostError{status, "Failed to initialize napi function call."};
  double bytes = 0;
  status = napi_get_value_double(env, arg, &bytes);
  if (status != napi_ok) {
    return HostError{status, "Cannot convert " + describe_value(env, arg) +
                                 " into a number of bytes on CadenzaParser.memoryBudget"};
  }
  if (!(bytes >= 1)) {
    return HostError{napi_invalid_arg,
                     "CadenzaParser.memoryBudget must be a positive number of bytes or Infinity"};
  }
  const bool unlimited = bytes >= static_cast<double>(std::numeric_limits<std::size_t>::max());
  document_budget().set_limit(unlimited ? std::numeric_limits<std::size_t>::max()
                                        : static_cast<std::size_t>(bytes));
  return nullptr;
}

const napi_property_descriptor kParserStatics[] = {
    {"memoryBudget", nullptr, nullptr, js_method<memory_budget_get>, js_method<memory_budget_set>,
     nullptr, napi_static, nullptr},
};

struct ClassSpec {
  const char* name;
  napi_callback constructor;
  std::span<const Method> methods;
  std::span<const napi_property_descriptor> statics;
};

const ClassSpec kClasses[] = {
    {"CadenzaParser", guarded_callback<construct_parser>, kParserMethods, kParserStatics},
    {"ReleaseStream", guarded_callback<construct_stream>, kStreamMethods, {}},
};

void finalize_env_data(napi_env env, void* data, void*) {
  auto* env_state = static_cast<EnvData*>(data);
  for (auto& [name, ref] : env_state->constructors) napi_delete_reference(env, ref);
  free_result_cache(env, env_state->result_cache);
  if (env_state->one_byte_probe != nullptr) napi_delete_reference(env, env_state->one_byte_probe);
  if (env_state->builtins != nullptr) napi_delete_reference(env, env_state->builtins);
  delete env_state;
}

void cleanup_environment(void*) { detach_environment(); }

// initialize(probe, builtins) of the native module, for the loader (index.js), which takes it
// off the module's exports before anything else can reach it; it works once per load. probe:
// (text) -> whether V8 holds text one byte per character, or undefined; builtins: what the
// result decoder calls (results/decoder.js), or undefined.
napi_value initialize(napi_env env, napi_callback_info info) {
  std::size_t argc = 2;
  napi_value args[2] = {nullptr, nullptr};
  EnvData* data = env_data(env);
  napi_valuetype probe_type = napi_undefined;
  napi_valuetype builtins_type = napi_undefined;
  napi_status status = napi_get_cb_info(env, info, &argc, args, nullptr, nullptr);
  if (status == napi_ok) status = napi_typeof(env, args[0], &probe_type);
  if (status == napi_ok) status = napi_typeof(env, args[1], &builtins_type);
  if (status != napi_ok || data == nullptr || data->initialized ||
      (probe_type != napi_function && probe_type != napi_undefined) ||
      (builtins_type != napi_object && builtins_type != napi_undefined)) {
    napi_throw_type_error(env, nullptr, "initialize takes a probe and the built-ins, once");
    return nullptr;
  }
  data->initialized = true;
  if (probe_type == napi_function &&
      napi_create_reference(env, args[0], 1, &data->one_byte_probe) != napi_ok) {
    data->one_byte_probe = nullptr;
  }
  if (builtins_type == napi_object &&
      napi_create_reference(env, args[1], 1, &data->builtins) != napi_ok) {
    data->builtins = nullptr;
  }
  return nullptr;
}

// Methods given to napi_define_class carry a V8 signature, and V8 would answer a foreign
// `this` with its own "Illegal invocation" before our prologue could report the unwrap
// failure. Defined on the prototype they reach the prologue, which checks the class tag.
HostResult<Ok> define_methods(napi_env env, napi_value constructor, const ClassSpec& spec) {
  constexpr auto kAttributes =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  auto fail = [&](napi_status status) -> HostResult<Ok> {
    return HostError{status, std::string("Failed to define the methods of class `") + spec.name +
                                 "`"};
  };
  napi_value prototype = nullptr;
  napi_status status = napi_get_named_property(env, constructor, "prototype", &prototype);
  if (status != napi_ok) return fail(status);
  std::vector<napi_property_descriptor> descriptors;
  descriptors.reserve(spec.methods.size());
  for (const Method& m : spec.methods) {
    napi_value function = nullptr;
    status = napi_create_function(env, m.name, NAPI_AUTO_LENGTH, m.callback, nullptr, &function);
    if (status != napi_ok) return fail(status);
    descriptors.push_back({m.name, nullptr, nullptr, nullptr, nullptr, function, kAttributes,
                           nullptr});
  }
  status = napi_define_properties(env, prototype, descriptors.size(), descriptors.data());
  if (status != napi_ok) return fail(status);
  return Ok{};
}

HostResult<Ok> define_classes(napi_env env, napi_value exports, EnvData& data) {
  for (const ClassSpec& spec : kClasses) {
    napi_value constructor = nullptr;
    napi_status status =
        napi_define_class(env, spec.name, NAPI_AUTO_LENGTH, spec.constructor, nullptr,
                          spec.statics.size(), spec.statics.data(), &constructor);
    if (status != napi_ok) {
      return HostError{status, std::string("Failed to define class `") + spec.name + "`"};
    }
    HostResult<Ok> methods = define_methods(env, constructor, spec);
    if (!methods) return methods;
    napi_ref ref = nullptr;
    status = napi_create_reference(env, constructor, 1, &ref);
    if (status != napi_ok) {
      return HostError{status, std::string("Failed to create constructor reference of class `") +
                                   spec.name + "`"};
    }
    data.constructors.emplace(spec.name, ref);
    status = napi_set_named_property(env, exports, spec.name, constructor);
    if (status != napi_ok) {
      return HostError{status, std::string("Failed to export class `") + spec.name + "`"};
    }
  }
  return Ok{};
}

napi_value register_module(napi_env env, napi_value exports) {
  // Node creates a fresh napi_env for every load of the module, also a repeated load in the
  // same thread, so the data, the count and the hook are per load.
  auto owned = std::make_unique<EnvData>();
  EnvData* data = owned.get();
  napi_status status = napi_set_instance_data(env, data, finalize_env_data, nullptr);
  if (status != napi_ok) {
    throw_host_error(env, HostError{status, "Failed to set the module's instance data"});
    return nullptr;
  }
  owned.release();  // the instance data finalizer owns it now

  HostResult<Ok> classes = define_classes(env, exports, *data);
  if (!classes) {
    throw_host_error(env, classes.error());
    return nullptr;
  }
  napi_value initializer = nullptr;
  status = napi_create_function(env, "initialize", NAPI_AUTO_LENGTH,
                                guarded_callback<initialize>, nullptr, &initializer);
  if (status == napi_ok) status = napi_set_named_property(env, exports, "initialize", initializer);
  if (status != napi_ok) {
    throw_host_error(env, HostError{status, "Failed to define initialize"});
    return nullptr;
  }

  // The hook's argument only has to be unique per registration.
  status = napi_add_env_cleanup_hook(env, cleanup_environment, data);
  if (status != napi_ok) {
    throw_host_error(env, HostError{status, "Failed to add the environment cleanup hook"});
    return nullptr;
  }
  attach_environment();
  return exports;
}

}  // namespace

}  // namespace cadenza::node

NAPI_MODULE_INIT() { return cadenza::node::register_module(env, exports); }
