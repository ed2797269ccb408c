// CadenzaParser.prototype.stream and ReleaseStream.prototype.next / .progress: the document's
// releases one at a time, read on the worker pool.

#include "methods/release_stream.h"

#include <chrono>
#include <memory>
#include <utility>

#include "documents/js_text.h"
#include "facade/facade.h"
#include "methods/lib.h"
#include "methods/options.h"
#include "parser/detector.h"
#include "pool/async.h"
#include "results/js_object.h"

namespace cadenza::node {

StreamState::StreamState(Utf8Text document, const SecurityLimits& limits)
    : document_(std::move(document)), limits_(limits) {}

NextOutcome StreamState::next(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  while (served_ < ticket) {
    NextOutcome outcome = read_next();
    waiting_.emplace(served_++, std::move(outcome));
  }
  if (served_ == ticket) {
    NextOutcome outcome = read_next();
    ++served_;
    return outcome;
  }
  // A later call's task ran first and made this outcome, unless that task ended by an
  // exception before it could.
  auto it = waiting_.find(ticket);
  if (it == waiting_.end()) {
    return HostError{static_cast<std::int32_t>(HostStatus::GenericFailure),
                     "Panic in async function"};
  }
  NextOutcome outcome = std::move(it->second);
  waiting_.erase(it);
  return outcome;
}

JsStreamProgress StreamState::progress() const {
  return {static_cast<double>(bytes_processed_.load()),
          static_cast<double>(releases_parsed_.load()),
          static_cast<double>(elapsed_ns_.load()) / 1e6};
}

NextOutcome StreamState::fail(HostError error) {
  failure_ = std::move(error);
  close();
  return *failure_;
}

void StreamState::close() {
  engine_.reset();  // it views the document
  document_ = Utf8Text();
}

NextOutcome StreamState::read_next() {
  if (failure_) return *failure_;
  if (finished_) return std::optional<JsReleaseSummary>{};

  struct Clock {  // adds the time of this read on every way out
    std::atomic<std::uint64_t>& total;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    ~Clock() {
      const auto spent = std::chrono::steady_clock::now() - started;
      total += static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
    }
  } clock{elapsed_ns_};

  if (!engine_) {
    if (document_.empty()) {
      return fail(HostError{static_cast<std::int32_t>(HostStatus::InvalidArg), kEmptyInputReason});
    }
    Result<ErnVersion> version = VersionDetector::detect(document_.view());
    if (!version) return fail(parse_failure(std::move(version).error(), document_.view()));
    engine_.emplace(document_.view(), version.value(), limits_);
  }
  for (;;) {
    const GraphEngine::Step step = engine_->advance();
    bytes_processed_ = engine_->position();
    switch (step) {
      case GraphEngine::Step::Release: {
        Release release = engine_->take_release();
        JsReleaseSummary summary;
        summary.release_reference = std::move(release.release_reference);
        summary.title = std::move(release.titles.front().text);  // never empty after building
        if (release.release_type) summary.release_type = debug_name(*release.release_type);
        summary.resource_count = static_cast<std::uint32_t>(release.resource_references.size());
        ++releases_parsed_;
        return std::optional<JsReleaseSummary>(std::move(summary));
      }
      // Resources and deals are read and dropped: the stream holds one record at a time.
      case GraphEngine::Step::Resource: engine_->take_resource(); break;
      case GraphEngine::Step::Deal: engine_->take_deals(); break;
      case GraphEngine::Step::End:
        finished_ = true;
        close();
        return std::optional<JsReleaseSummary>{};
      case GraphEngine::Step::Fault: {
        // parse_failure reads the document for its preview before close() lets it go.
        HostError error = parse_failure(engine_->take_fault(), document_.view());
        return fail(std::move(error));
      }
    }
  }
}

namespace {

HostResult<napi_value> summary_js(napi_env env, std::optional<JsReleaseSummary> summary) {
  if (!summary) {
    napi_value null = nullptr;
    napi_status status = napi_get_null(env, &null);
    if (status != napi_ok) return HostError{status, "Failed to create napi null value"};
    return null;
  }
  HostResult<JsObject> object = JsObject::create(env);
  if (!object) return std::move(object).error();
  JsObject& o = object.value();
  o.set_text("releaseReference", summary->release_reference).set_text("title", summary->title);
  if (summary->release_type) o.set_text("releaseType", *summary->release_type);
  o.set_u32("resourceCount", summary->resource_count);
  return std::move(o).finish();
}

HostResult<napi_value> progress_js(napi_env env, JsStreamProgress progress) {
  HostResult<JsObject> object = JsObject::create(env);
  if (!object) return std::move(object).error();
  return std::move(object.value()
                       .set_f64("bytesProcessed", progress.bytes_processed)
                       .set_f64("releasesParsed", progress.releases_parsed)
                       .set_f64("elapsedMs", progress.elapsed_ms))
      .finish();
}

// A new ReleaseStream object carrying state, made through the class table.
HostResult<napi_value> new_stream(napi_env env, std::shared_ptr<StreamState> state) {
  constexpr const char* kName = StreamState::kClass.name;
  EnvData* data = env_data(env);
  if (data == nullptr || !data->constructors.contains(kName)) {
    return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg),
                     std::string("The constructor of class `") + kName + "` is missing"};
  }
  napi_value constructor = nullptr;
  napi_status status = napi_get_reference_value(env, data->constructors.find(kName)->second, &constructor);
  if (status != napi_ok || constructor == nullptr) {
    return HostError{status == napi_ok ? napi_generic_failure : status,
                     std::string("Failed to get constructor reference of class `") + kName + "`"};
  }
  napi_value object = nullptr;
  data->creating_instance = true;
  status = napi_new_instance(env, constructor, 0, nullptr, &object);
  data->creating_instance = false;
  if (status != napi_ok) {
    return HostError{status, std::string("Failed to construct class `") + kName + "`"};
  }
  status = wrap_state(env, object, std::move(state));
  if (status != napi_ok) {
    return HostError{status, std::string("Failed to wrap native object of class `") + kName + "`"};
  }
  return object;
}

}  // namespace

HostResult<napi_value> stream(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info);
  if (!call) return std::move(call).error();
  HostResult<Utf8Text> xml = utf8_value(env, call.value().args[0]);
  if (!xml) return std::move(xml).error();
  // Checked for their types, then ignored.
  HostResult<std::optional<StreamOptions>> options = stream_options_value(env, call.value().args[1]);
  if (!options) return std::move(options).error();
  // Nothing is read here: every fault of the document rejects a next() call.
  return new_stream(
      env, std::make_shared<StreamState>(std::move(xml).value(), call.value().state->limits));
}

HostResult<napi_value> release_stream_next(napi_env env, napi_callback_info info) {
  auto call = begin_call<StreamState, 0>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  const std::shared_ptr<StreamState>& state = call.value().state;
  const std::uint64_t ticket = state->take_ticket();
  auto run = [state, ticket] { return state->next(ticket); };
  HostResult<napi_value> promise = start_async<std::optional<JsReleaseSummary>>(
      env, call.value().self_ref, std::move(run), summary_js);
  if (!promise) state->return_ticket();
  return promise;
}

HostResult<napi_value> release_stream_progress(napi_env env, napi_callback_info info) {
  auto call = begin_call<StreamState, 0>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  auto run = [state = call.value().state]() -> HostResult<JsStreamProgress> {
    return state->progress();
  };
  return start_async<JsStreamProgress>(env, call.value().self_ref, std::move(run), progress_js);
}

}  // namespace cadenza::node
