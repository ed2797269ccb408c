// CadenzaParser.prototype.stream and ReleaseStream.prototype.next / .progress: the document's
// releases one at a time, read on the worker pool.

#include "methods/release_stream.h"

#include <chrono>
#include <memory>
#include <utility>

#include "documents/document_arg.h"
#include "documents/js_text.h"
#include "documents/sliced_copy.h"
#include "facade/facade.h"
#include "methods/lib.h"
#include "methods/options.h"
#include "parser/detector.h"
#include "pool/async.h"
#include "results/js_object.h"

namespace cadenza::node {

StreamState::StreamState(const SecurityLimits& limits) : limits_(limits) {}

// Runs on the JavaScript thread, before the tasks that read the document are submitted. The text
// is kept as it was copied; its conversion to UTF-8 is left to the first read on a worker.
void StreamState::set_document(CopiedDocument document) {
  std::lock_guard lock(mutex_);
  copied_ = std::move(document);
}

// The grant stays with the stream until close(), so the budget counts the document for as long as
// the stream reads it.
void StreamState::hold(BudgetCharge charge) {
  std::lock_guard lock(mutex_);
  charge_ = std::move(charge);
}

// Gives each ticket its own outcome in document order, whichever task runs first. With served_ at
// 0, a task with ticket 1 reads outcome 0 into waiting_, then reads and returns its own; the task
// with ticket 0 later finds served_ at 2 and collects its outcome from waiting_. The lock is held
// throughout, so one task at a time drives the engine.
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

// Takes no lock, so it does not wait behind a long next(). The three numbers are loaded one by one
// and may belong to slightly different moments. Nanoseconds become milliseconds: 2500000 gives
// 2.5.
JsStreamProgress StreamState::progress() const {
  return {static_cast<double>(bytes_processed_.load()),
          static_cast<double>(releases_parsed_.load()),
          static_cast<double>(elapsed_ns_.load()) / 1e6};
}

// Makes the failure permanent: it is stored, and later reads return a copy of it. The error must
// be complete on entry, because close() drops the document.
NextOutcome StreamState::fail(HostError error) {
  failure_ = std::move(error);
  close();
  return *failure_;
}

// Runs at the end of the document and on a failed read, so the memory goes back even while
// JavaScript still holds the stream object. The budget's grant goes last, after the bytes it
// stands for.
void StreamState::close() {
  engine_.reset();  // it views the document
  document_ = Utf8Text();
  copied_.reset();
  charge_.reset();
}

NextOutcome StreamState::read_next() {
  // These two checks must come first: close() has emptied engine_ and document_, so without them a
  // later call would set up again and report an empty document.
  if (failure_) return *failure_;
  if (finished_) return std::optional<JsReleaseSummary>{};

  // Placed after the early returns, so calls past the end or after a failure add no time.
  struct Clock {  // adds the time of this read on every way out
    std::atomic<std::uint64_t>& total;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    ~Clock() {
      // steady_clock never runs backwards, so the difference is not negative and the unsigned cast
      // keeps its value.
      const auto spent = std::chrono::steady_clock::now() - started;
      total += static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
    }
  } clock{elapsed_ns_};

  // Setup happens on the first read, which keeps the conversion, the UTF-8 check and the version
  // detection on the worker.
  if (!engine_) {
    if (copied_) {
      document_ = utf8_of(std::move(*copied_));
      copied_.reset();
    }
    if (document_.empty()) {
      return fail(HostError{static_cast<std::int32_t>(HostStatus::InvalidArg), kEmptyInputReason});
    }
    if (document_.unchecked()) {
      if (std::optional<ParseError> fault = check_utf8(document_.view())) {
        // parse_failure is evaluated before fail() is entered, so the view it receives still
        // points at a live document.
        return fail(parse_failure(std::move(*fault), document_.view()));
      }
    }
    Result<ErnVersion> version = VersionDetector::detect(document_.view());
    if (!version) return fail(parse_failure(std::move(version).error(), document_.view()));
    engine_.emplace(document_.view(), version.value(), limits_);
  }
  // One call advances until there is a release, the end or a fault. For the steps Resource, Deal,
  // Release it drops two records and returns on the third.
  for (;;) {
    const GraphEngine::Step step = engine_->advance();
    // Stored after each step, so progress() moves even while one next() passes over many other
    // records.
    bytes_processed_ = engine_->position();
    switch (step) {
      case GraphEngine::Step::Release: {
        Release release = engine_->take_release();
        JsReleaseSummary summary;
        summary.release_reference = std::move(release.release_reference);
        summary.title = std::move(release.titles.front().text);  // never empty after building
        // As in parse: a 3.8.2 release may lack its ReleaseType and then has the empty text.
        if (release.release_type) {
          summary.release_type = debug_name(*release.release_type);
        } else if (engine_->version() == ErnVersion::V3_8_2) {
          // For other versions the field stays unset, and summary_js then leaves releaseType out
          // of the object.
          summary.release_type = std::string();
        }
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

// An empty optional marks the end of the document, so next() resolves to null there.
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
  // Must match the class name in the registration table of lib.cpp, which is the key under which
  // the constructor was stored.
  constexpr const char* kName = StreamState::kClass.name;
  EnvData* data = env_data(env);
  if (data == nullptr || !data->constructors.contains(kName)) {
    return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg),
                     std::string("The constructor of class `") + kName + "` is missing"};
  }
  napi_value constructor = nullptr;
  napi_status status = napi_get_reference_value(env, data->constructors.find(kName)->second, &constructor);
  if (status != napi_ok || constructor == nullptr) {
    // A missing value can come with napi_ok, which would not read as a failure, so a generic
    // failure replaces it.
    return HostError{status == napi_ok ? napi_generic_failure : status,
                     std::string("Failed to get constructor reference of class `") + kName + "`"};
  }
  napi_value object = nullptr;
  // While the flag is set, construct_stream returns before its checks, which otherwise refuse any
  // construction. It is cleared before the status is looked at, so a failed construction cannot
  // leave the constructor open to JavaScript.
  data->creating_instance = true;
  status = napi_new_instance(env, constructor, 0, nullptr, &object);
  data->creating_instance = false;
  if (status != napi_ok) {
    return HostError{status, std::string("Failed to construct class `") + kName + "`"};
  }
  // The constructor callback stepped aside without attaching anything, so the object gets its
  // native state here.
  status = wrap_state(env, object, std::move(state));
  if (status != napi_ok) {
    return HostError{status, std::string("Failed to wrap native object of class `") + kName + "`"};
  }
  return object;
}

// Ends the wait of the next() calls made while the document was on its way.
void copy_finished(napi_env env, StreamState& state, const HostError* error) {
  // Both fields are set before the calls are settled: from now on next() starts its task directly,
  // or rejects with the stored failure.
  state.copying = false;
  if (error != nullptr) state.copy_failure = *error;
  // Each waiting call owns a task that holds the state, and the state holds the calls. Moving the
  // list out ends that ring, and the calls go away with this function.
  std::vector<PendingCall> calls = std::move(state.waiting_calls);
  for (PendingCall& c : calls) {
    if (error != nullptr) {
      c.reject(env, *error);
    } else {
      c.submit(env);
    }
  }
}

// Copies a string into the stream once the budget has granted its bytes: a long one in slices,
// one per turn of the event loop.
void copy_into_stream(napi_env env, napi_value xml, std::size_t units,
                      const std::shared_ptr<StreamState>& state) {
  // A string of exactly kSliceUnits units is still copied in one go; one unit more and it is
  // sliced.
  if (units <= kSliceUnits) {
    HostResult<CopiedUnits> copied = units_value(env, xml);
    if (!copied) return copy_finished(env, *state, &copied.error());
    // The document must be in place first, as copy_finished submits tasks that may read it at
    // once.
    state->set_document(std::move(copied).value());
    return copy_finished(env, *state, nullptr);
  }
  HostResult<CopiedUnits> block = units_block(env, xml, units);
  if (!block) return copy_finished(env, *state, &block.error());
  // Shared with the callback, because the block is filled over later turns of the event loop,
  // after this function has returned.
  auto text = std::make_shared<CopiedUnits>(std::move(block).value());
  HostResult<Ok> started = copy_string_in_slices(
      env, xml, units, text, [state, text](napi_env e, const HostError* error) {
        if (error == nullptr) state->set_document(std::move(*text));
        copy_finished(e, *state, error);
      });
  // If the slices could not be started, the wait has to end here, or the queued next() calls would
  // stay pending.
  if (!started) copy_finished(env, *state, &started.error());
}

}  // namespace

HostResult<napi_value> stream(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info);
  if (!call) return std::move(call).error();
  HostResult<DocumentArg> doc = document_arg(env, call.value().args[0]);
  if (!doc) return std::move(doc).error();
  // Checked for their types, then ignored.
  HostResult<std::optional<StreamOptions>> options = stream_options_value(env, call.value().args[1]);
  if (!options) return std::move(options).error();
  const DocumentArg& d = doc.value();
  auto state = std::make_shared<StreamState>(call.value().state->limits);
  // A Uint8Array is copied at once, as the caller may change it once stream has returned; a
  // string only when the budget grants its bytes.
  std::size_t bytes = 0;
  if (d.is_bytes()) {
    HostResult<Utf8Text> copy = document_utf8(env, d, Hold::Copy);
    if (!copy) return std::move(copy).error();
    bytes = copy.value().size();
    state->set_document(std::move(copy).value());
  } else {
    bytes = UnitText<char16_t>::block_bytes(d.units);
  }
  // Nothing is read here: every fault of the document rejects a next() call.
  HostResult<napi_value> stream = new_stream(env, state);
  // Leaving here means that a stream that could not be made asks nothing of the budget.
  if (!stream) return stream;
  // Set before admission is requested, so that a callback running inside when_admitted can clear
  // it. Set afterwards, it would stay true and next() calls would queue without end.
  state->copying = true;
  const bool is_bytes = d.is_bytes();
  const std::size_t units = d.units;
  HostResult<Ok> waiting = when_admitted(
      env, bytes, is_bytes ? nullptr : d.value,
      [state, is_bytes, units](napi_env e, BudgetCharge charge, napi_value xml) {
        state->hold(std::move(charge));
        try {
          // The bytes were copied before stream returned, so only the waiting calls are left to
          // submit.
          if (is_bytes) return copy_finished(e, *state, nullptr);
          copy_into_stream(e, xml, units, state);
        } catch (...) {
          // An exception, such as a failed allocation, becomes the copy's failure, so the waiting
          // promises are rejected instead of left open.
          const HostError error = error_of_current_exception();
          copy_finished(e, *state, &error);
        }
      });
  // The stream object is returned even so, and its next() calls reject with this error.
  if (!waiting) copy_finished(env, *state, &waiting.error());
  return stream;
}

HostResult<napi_value> release_stream_next(napi_env env, napi_callback_info info) {
  auto call = begin_call<StreamState, 0>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  const std::shared_ptr<StreamState>& state = call.value().state;
  // Taken on the JavaScript thread in the order of the calls, which ties each promise to its place
  // in the document before any worker runs.
  const std::uint64_t ticket = state->take_ticket();
  auto run = [state, ticket] { return state->next(ticket); };
  if (!state->copying && !state->copy_failure) {
    HostResult<napi_value> promise = start_async<std::optional<JsReleaseSummary>>(
        env, call.value().self_ref, std::move(run), summary_js);
    // No task will serve this ticket. If it were kept, a later call would read a release for it
    // that nobody collects.
    if (!promise) state->return_ticket();
    return promise;
  }
  PendingCall pending;
  HostResult<napi_value> promise = prepare_async<std::optional<JsReleaseSummary>>(
      env, call.value().self_ref, std::move(run), summary_js, pending);
  if (!promise) {
    state->return_ticket();
    return promise;
  }
  if (state->copy_failure) {
    pending.reject(env, *state->copy_failure);
  } else {
    // Kept in call order until copy_finished submits or rejects it.
    state->waiting_calls.push_back(std::move(pending));
  }
  return promise;
}

// Takes no ticket and does not look at copying, so it neither uses up a release nor waits for the
// document to arrive.
HostResult<napi_value> release_stream_progress(napi_env env, napi_callback_info info) {
  auto call = begin_call<StreamState, 0>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  auto run = [state = call.value().state]() -> HostResult<JsStreamProgress> {
    return state->progress();
  };
  return start_async<JsStreamProgress>(env, call.value().self_ref, std::move(run), progress_js);
}

}  // namespace cadenza::node
