#pragma once
// pool/: where asynchronous methods run. One pool of worker threads for the process, started by
// the first environment that loads the module and shut down by the last one's cleanup hook;
// start_async runs a task there and settles its promise back on the JavaScript thread, and
// destroy_on_pool hands large results to a worker to free.
//
// The process-wide worker pool and the promise machinery of the asynchronous methods.

#include <node_api.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "napi/napi_util.h"
#include "pool/memory_budget.h"

namespace cadenza::node {

// Registration: starts the pool if none is running and counts the environment. A pool that
// cannot start ends the process.
void attach_environment();
// Environment cleanup hook: the last environment to go shuts the pool down; a later
// registration starts a new one.
void detach_environment();
// Queues task on a pool worker; false when no pool is running.
bool submit_to_pool(std::function<void()> task);

// Queues task for the next worker that is awake anyway, waking one only once such tasks hold
// kLazyWakeBytes (bytes is what task frees): waking a sleeping worker costs the calling thread
// a futex call and an interrupt to an idle core, more than freeing a small result. The task
// must not throw. False when no pool is running.
inline constexpr std::size_t kLazyWakeBytes = std::size_t{4} << 20;
bool submit_lazily_to_pool(std::function<void()> task, std::size_t bytes);

// Destroys value on a pool worker, lazily (or here, when no pool is running): freeing a result's
// buffers costs the JavaScript thread more than it seems, since malloc consolidates the
// worker's arena that they came from, under that arena's lock. bytes: what value holds.
template <class T>
void destroy_on_pool(T value, std::size_t bytes) noexcept {
  try {
    submit_lazily_to_pool([held = std::make_shared<T>(std::move(value))] {}, bytes);
  } catch (...) {
    // No memory to queue it: value goes here after all.
  }
}

// Runs start on the JavaScript thread once the document budget (memory_budget.h) grants bytes:
// here and now when they fit, else later, in call order, with keep (a value held meanwhile, such
// as the document; may be null). Bytes granted to a call whose environment has gone are given
// back. A failure to wait is returned, and start never runs then.
using AdmittedStart = std::function<void(napi_env, BudgetCharge, napi_value kept)>;
HostResult<Ok> when_admitted(napi_env env, std::size_t bytes, napi_value keep,
                             AdmittedStart start);

// The body of one asynchronous call. execute runs on a worker and must own everything it reads:
// at environment teardown the wrap finalizers may run while a task is still in flight.
class AsyncWork {
 public:
  virtual ~AsyncWork() = default;
  // Worker thread, no Node-API. An exception escaping it rejects the promise with status 9.
  virtual void execute() = 0;
  // JavaScript thread: the value that resolves the promise, or the error that rejects it.
  virtual HostResult<napi_value> settle(napi_env env) = 0;
};

// Creates the thread-safe function ("napi_resolve_deferred", unlimited queue, one thread) and
// the promise, queues work on the pool and returns the promise. self_ref, the strong reference
// on `this` taken by the prologue, is released when the promise settles, or here on failure.
HostResult<napi_value> start_async(napi_env env, napi_ref self_ref,
                                   std::unique_ptr<AsyncWork> work);

struct AsyncCall;

// A call made by prepare_async: its promise is handed out, its task queued later, once its
// input is gathered (both on the JavaScript thread).
class PendingCall {
 public:
  PendingCall() = default;
  explicit PendingCall(std::shared_ptr<AsyncCall> call) : call_(std::move(call)) {}
  // Queues the task; a pool that is not running rejects the promise instead.
  void submit(napi_env env);
  // Settles the promise with error without running the task.
  void reject(napi_env env, const HostError& error);

 private:
  std::shared_ptr<AsyncCall> call_;
};

// start_async without queuing the task: pending takes the call. A call never submitted nor
// rejected stays pending until the environment goes.
HostResult<napi_value> prepare_async(napi_env env, napi_ref self_ref,
                                     std::unique_ptr<AsyncWork> work, PendingCall& pending);

// AsyncWork from two callables: run() -> HostResult<T> on the worker, and
// convert(napi_env, T&&) -> HostResult<napi_value> on the JavaScript thread.
template <class T, class Run, class Convert>
class FunctionWork final : public AsyncWork {
 public:
  FunctionWork(Run run, Convert convert) : run_(std::move(run)), convert_(std::move(convert)) {}

  void execute() override { outcome_.emplace(run_()); }

  HostResult<napi_value> settle(napi_env env) override {
    if (!outcome_) return HostError{napi_generic_failure, "Panic in async function"};
    if (!*outcome_) return std::move(*outcome_).error();
    return convert_(env, std::move(*outcome_).value());
  }

 private:
  Run run_;
  Convert convert_;
  std::optional<HostResult<T>> outcome_;
};

template <class T, class Run, class Convert>
HostResult<napi_value> start_async(napi_env env, napi_ref self_ref, Run run, Convert convert) {
  return start_async(env, self_ref,
                     std::make_unique<FunctionWork<T, Run, Convert>>(std::move(run),
                                                                     std::move(convert)));
}

template <class T, class Run, class Convert>
HostResult<napi_value> prepare_async(napi_env env, napi_ref self_ref, Run run, Convert convert,
                                     PendingCall& pending) {
  return prepare_async(
      env, self_ref,
      std::make_unique<FunctionWork<T, Run, Convert>>(std::move(run), std::move(convert)),
      pending);
}

}  // namespace cadenza::node
