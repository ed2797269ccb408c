#include "pool/async.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace cadenza::node {

namespace {

// Each worker sleeps on its own condition variable, and a task wakes the worker that went to
// sleep last: the scheduler tends to put a woken thread back on the core it last ran on, and
// that core is the likeliest to be idle still. Waking whichever worker slept longest (one shared
// condition variable) measured a median of 0.5 ms and a tenth of wake-ups over 3 ms from
// queuing to running, on a busy 15-core machine; this order, 0.08 ms and 0.9 ms.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads) : workers_(threads) {
    idle_.reserve(threads);
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, i] { loop(i); });
  }

  // Tasks still queued are dropped: they belong to the environments that are going away.
  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    for (Worker& w : workers_) w.wake.notify_one();
    for (std::thread& t : threads_) t.join();
  }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task) {
    Worker* woken = nullptr;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      woken = take_idle();
    }
    if (woken != nullptr) woken->wake.notify_one();
  }

  void submit_lazily(std::function<void()> task, std::size_t bytes) {
    Worker* woken = nullptr;
    {
      std::lock_guard lock(mutex_);
      lazy_.push_back({std::move(task), bytes});
      lazy_bytes_ += bytes;
      if (lazy_bytes_ >= kLazyWakeBytes) woken = take_idle();
    }
    if (woken != nullptr) woken->wake.notify_one();
  }

 private:
  struct Worker {
    std::condition_variable wake;
    bool woken = false;  // taken off the idle list by a waker
  };

  struct LazyTask {
    std::function<void()> task;
    std::size_t bytes;
  };

  // Under the lock: the worker that went to sleep last, now marked woken, or null.
  Worker* take_idle() {
    if (idle_.empty()) return nullptr;
    Worker& w = workers_[idle_.back()];
    idle_.pop_back();
    w.woken = true;
    return &w;
  }

  void loop(unsigned index) {
    Worker& self = workers_[index];
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // A worker that has just run a task takes the lazy ones before it sleeps; one that
        // sleeps is woken for them only once they hold kLazyWakeBytes.
        while (!stopping_ && queue_.empty() && lazy_.empty()) {
          idle_.push_back(index);
          self.woken = false;
          self.wake.wait(lock, [&] { return self.woken || stopping_; });
        }
        if (stopping_) return;
        if (!queue_.empty()) {
          task = std::move(queue_.front());
          queue_.pop_front();
        } else {
          task = std::move(lazy_.front().task);
          lazy_bytes_ -= lazy_.front().bytes;
          lazy_.pop_front();
        }
      }
      task();  // tasks catch their own exceptions (run_call); lazy ones throw nothing
    }
  }

  std::mutex mutex_;
  std::vector<Worker> workers_;
  std::vector<unsigned> idle_;  // sleeping workers, the last to sleep last
  std::deque<std::function<void()>> queue_;
  std::deque<LazyTask> lazy_;
  std::size_t lazy_bytes_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Process-wide slot. Leaked on purpose: a process that exits without running the environment
// cleanup hooks must not destroy (or join) a live pool from a static destructor.
struct PoolSlot {
  std::shared_mutex lock;  // readers: submit; writer: start and shutdown
  WorkerPool* pool = nullptr;
  std::atomic<int> environments{0};
};

PoolSlot& slot() {
  static PoolSlot* const instance = new PoolSlot;
  return *instance;
}

}  // namespace

void attach_environment() {
  PoolSlot& s = slot();
  std::unique_lock lock(s.lock);
  if (s.pool == nullptr) {
    try {
      unsigned threads = std::thread::hardware_concurrency();
      s.pool = new WorkerPool(threads == 0 ? 1 : threads);
    } catch (...) {
      std::abort();  // a module without its pool cannot keep its promises
    }
  }
  s.environments.fetch_add(1);
}

void detach_environment() {
  PoolSlot& s = slot();
  WorkerPool* retired = nullptr;
  {
    std::unique_lock lock(s.lock);
    if (s.environments.fetch_sub(1) == 1) std::swap(retired, s.pool);
  }
  delete retired;  // joins outside the lock; running tasks never wait on a JavaScript thread
}

bool submit_to_pool(std::function<void()> task) {
  PoolSlot& s = slot();
  std::shared_lock lock(s.lock);
  if (s.pool == nullptr) return false;
  s.pool->submit(std::move(task));
  return true;
}

bool submit_lazily_to_pool(std::function<void()> task, std::size_t bytes) {
  PoolSlot& s = slot();
  std::shared_lock lock(s.lock);
  if (s.pool == nullptr) return false;
  s.pool->submit_lazily(std::move(task), bytes);
  return true;
}

// Shared by the worker and the thread-safe function; whichever lets go last frees it.
struct AsyncCall {
  std::unique_ptr<AsyncWork> work;
  std::optional<HostError> panic;  // set when execute ended by an exception
  napi_ref self_ref = nullptr;
  napi_deferred deferred = nullptr;
  napi_threadsafe_function tsfn = nullptr;
  // Node frees the thread-safe function at environment teardown even while a worker still
  // holds it; the worker calls it only under this lock and only while it is not closed.
  std::mutex mutex;
  bool closed = false;
};

namespace {

using CallHandle = std::shared_ptr<AsyncCall>;

void run_call(const CallHandle& call) noexcept {
  try {
    call->work->execute();
  } catch (...) {
    call->panic = error_of_current_exception();
  }
  std::lock_guard lock(call->mutex);
  if (call->closed) return;
  napi_call_threadsafe_function(call->tsfn, nullptr, napi_tsfn_blocking);
  napi_release_threadsafe_function(call->tsfn, napi_tsfn_release);
}

// Every promise settles: with the error's own Error, else the fixed one of kTooLargeReason,
// else (Node-API can make no value at all) undefined.
void reject(napi_env env, napi_deferred deferred, const HostError& error) noexcept {
  napi_value value = rejection_value(env, error);
  if (value == nullptr) napi_get_undefined(env, &value);
  napi_reject_deferred(env, deferred, value);
}

HostResult<napi_value> settle_value(napi_env env, AsyncCall& call) noexcept {
  if (call.panic) return std::move(*call.panic);
  try {
    return call.work->settle(env);
  } catch (...) {
    return error_of_current_exception();
  }
}

// call_js of the thread-safe function, on the JavaScript thread. env is null when Node empties
// the queue at teardown: then there is nothing to settle.
void settle_call(napi_env env, napi_value, void* context, void*) {
  if (env == nullptr) return;
  auto* call = static_cast<AsyncCall*>(context);
  if (call->self_ref != nullptr) {
    release(env, call->self_ref);
    call->self_ref = nullptr;
  }
  HostResult<napi_value> value = settle_value(env, *call);
  if (!value) {
    reject(env, call->deferred, value.error());
    return;
  }
  napi_status status = napi_resolve_deferred(env, call->deferred, value.value());
  // napi_generic_failure means the deferred was consumed; other failures leave it usable.
  if (status != napi_ok && status != napi_generic_failure) {
    try {
      reject(env, call->deferred, HostError{status, "Resolve deferred value failed"});
    } catch (...) {
      reject(env, call->deferred, error_of_current_exception());
    }
  }
}

// Settles a call whose task never ran: the reference on `this` goes, the promise is rejected
// and the thread-safe function is let go.
void reject_unqueued(napi_env env, const CallHandle& call, const HostError& error) noexcept {
  if (call->self_ref != nullptr) {
    release(env, call->self_ref);
    call->self_ref = nullptr;
  }
  reject(env, call->deferred, error);
  napi_release_threadsafe_function(call->tsfn, napi_tsfn_abort);
}

void finalize_call(napi_env, void* data, void*) {
  auto* holder = static_cast<CallHandle*>(data);
  {
    std::lock_guard lock((*holder)->mutex);
    (*holder)->closed = true;
  }
  delete holder;
}

}  // namespace

namespace {

// The promise and the thread-safe function of a call; the task is not queued yet.
HostResult<napi_value> make_call(napi_env env, napi_ref self_ref, std::unique_ptr<AsyncWork> work,
                                 CallHandle& out) {
  CallHandle call;
  CallHandle* holder = nullptr;  // the thread-safe function's share, freed by finalize_call
  try {
    call = std::make_shared<AsyncCall>();
    holder = new CallHandle(call);
  } catch (...) {
    if (self_ref != nullptr) release(env, self_ref);
    return error_of_current_exception();
  }
  call->work = std::move(work);
  auto fail = [&](napi_status status, const char* reason) -> HostResult<napi_value> {
    if (self_ref != nullptr) release(env, self_ref);
    return HostError{status, reason};
  };

  napi_value name = nullptr;
  napi_status status =
      napi_create_string_utf8(env, "napi_resolve_deferred", NAPI_AUTO_LENGTH, &name);
  if (status != napi_ok) {
    delete holder;
    return fail(status, "Failed to create the async resource name");
  }
  status = napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, holder,
                                           finalize_call, call.get(), settle_call, &call->tsfn);
  if (status != napi_ok) {
    delete holder;
    return fail(status, "Failed to create threadsafe function");
  }

  napi_value promise = nullptr;
  status = napi_create_promise(env, &call->deferred, &promise);
  if (status != napi_ok) {
    napi_release_threadsafe_function(call->tsfn, napi_tsfn_abort);
    return fail(status, "Failed to create promise");
  }
  call->self_ref = self_ref;
  out = std::move(call);
  return promise;
}

}  // namespace

HostResult<napi_value> start_async(napi_env env, napi_ref self_ref,
                                   std::unique_ptr<AsyncWork> work) {
  CallHandle call;
  HostResult<napi_value> promise = make_call(env, self_ref, std::move(work), call);
  if (!promise) return promise;
  bool submitted = false;
  try {
    submitted = submit_to_pool([call] { run_call(call); });
  } catch (...) {
    // No memory to queue the task: the promise is never handed out.
    call->self_ref = nullptr;
    napi_release_threadsafe_function(call->tsfn, napi_tsfn_abort);
    if (self_ref != nullptr) release(env, self_ref);
    return error_of_current_exception();
  }
  if (!submitted) {
    // Unreachable while this environment is registered; the promise is never handed out.
    call->self_ref = nullptr;
    napi_release_threadsafe_function(call->tsfn, napi_tsfn_abort);
    if (self_ref != nullptr) release(env, self_ref);
    return HostError{napi_generic_failure, "The worker pool is not running"};
  }
  return promise;
}

HostResult<napi_value> prepare_async(napi_env env, napi_ref self_ref,
                                     std::unique_ptr<AsyncWork> work, PendingCall& pending) {
  CallHandle call;
  HostResult<napi_value> promise = make_call(env, self_ref, std::move(work), call);
  if (promise) pending = PendingCall(std::move(call));
  return promise;
}

namespace {

// A call waiting for the budget, and the thread-safe function that brings its turn to the
// JavaScript thread.
struct Admission {
  AdmittedStart start;
  std::size_t bytes = 0;
  napi_ref kept = nullptr;  // an object holding the kept value at index 0
  napi_threadsafe_function tsfn = nullptr;
  std::mutex mutex;
  bool closed = false;  // the environment has let go of the thread-safe function
  bool granted = false;
};

using AdmissionHandle = std::shared_ptr<Admission>;

// call_js: the turn has come (env null: the environment is going, and the bytes go back).
void run_admitted(napi_env env, napi_value, void* context, void*) {
  auto& admission = **static_cast<AdmissionHandle*>(context);
  AdmittedStart start = std::exchange(admission.start, nullptr);
  BudgetCharge charge(admission.bytes);
  if (env == nullptr) return;
  try {
    napi_value kept = nullptr;
    if (admission.kept != nullptr) {
      napi_value box = nullptr;
      if (napi_get_reference_value(env, admission.kept, &box) == napi_ok) {
        napi_get_element(env, box, 0, &kept);
      }
      napi_delete_reference(env, admission.kept);
      admission.kept = nullptr;
    }
    start(env, std::move(charge), kept);
  } catch (...) {
    throw_host_error(env, error_of_current_exception());  // reaches the event loop's handler
  }
}

void finalize_admission(napi_env, void* data, void*) {
  auto* holder = static_cast<AdmissionHandle*>(data);
  bool lost = false;
  {
    std::lock_guard lock((*holder)->mutex);
    (*holder)->closed = true;
    // Granted but never run (the environment went first): the bytes go back.
    lost = (*holder)->granted && (*holder)->start;
  }
  if (lost) document_budget().release((*holder)->bytes);
  delete holder;
}

}  // namespace

HostResult<Ok> when_admitted(napi_env env, std::size_t bytes, napi_value keep,
                             AdmittedStart start) {
  MemoryBudget& budget = document_budget();
  if (budget.acquire(bytes)) {
    start(env, BudgetCharge(bytes), keep);
    return Ok{};
  }
  auto admission = std::make_shared<Admission>();
  admission->start = std::move(start);
  admission->bytes = bytes;
  napi_value name = nullptr;
  napi_status status = napi_ok;
  if (keep != nullptr) {
    // Node-API references objects only: the value waits inside one.
    napi_value box = nullptr;
    status = napi_create_object(env, &box);
    if (status == napi_ok) status = napi_set_element(env, box, 0, keep);
    if (status == napi_ok) status = napi_create_reference(env, box, 1, &admission->kept);
    if (status != napi_ok) return HostError{status, "Failed to wait for the memory budget"};
  }
  status = napi_create_string_utf8(env, "cadenza_memory_budget", NAPI_AUTO_LENGTH, &name);
  auto* holder = new AdmissionHandle(admission);
  if (status == napi_ok) {
    status = napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, holder,
                                             finalize_admission, holder, run_admitted,
                                             &admission->tsfn);
  }
  if (status != napi_ok) {
    delete holder;
    if (admission->kept != nullptr) napi_delete_reference(env, admission->kept);
    return HostError{status, "Failed to wait for the memory budget"};
  }
  auto notify = [admission]() -> bool {
    std::lock_guard lock(admission->mutex);
    if (admission->closed) return false;
    if (napi_call_threadsafe_function(admission->tsfn, nullptr, napi_tsfn_nonblocking) != napi_ok) {
      return false;
    }
    admission->granted = true;
    napi_release_threadsafe_function(admission->tsfn, napi_tsfn_release);
    return true;
  };
  if (budget.acquire_or_wait(bytes, notify)) {
    // Granted in the meantime: start here.
    napi_release_threadsafe_function(admission->tsfn, napi_tsfn_abort);
    if (admission->kept != nullptr) {
      napi_delete_reference(env, admission->kept);
      admission->kept = nullptr;
    }
    AdmittedStart now = std::exchange(admission->start, nullptr);
    now(env, BudgetCharge(bytes), keep);
  }
  return Ok{};
}

void PendingCall::submit(napi_env env) {
  CallHandle call = std::move(call_);
  if (call == nullptr) return;
  try {
    if (submit_to_pool([call] { run_call(call); })) return;
    reject_unqueued(env, call, HostError{napi_generic_failure, "The worker pool is not running"});
  } catch (...) {
    reject_unqueued(env, call, error_of_current_exception());
  }
}

void PendingCall::reject(napi_env env, const HostError& error) {
  CallHandle call = std::move(call_);
  if (call != nullptr) reject_unqueued(env, call, error);
}

}  // namespace cadenza::node
