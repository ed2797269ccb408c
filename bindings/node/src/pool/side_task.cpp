#include "pool/side_task.h"

#include <utility>

#include "pool/async.h"

namespace cadenza::node {

SideTask::SideTask(std::function<void()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  try {
    submit_to_pool([state = state_] { run_if_unclaimed(*state); });
  } catch (...) {
    // No memory to queue it: join runs it.
  }
}

SideTask::~SideTask() {
  if (joined_) return;
  try {
    join();
  } catch (...) {
    // The caller is unwinding already, or did not ask for the outcome.
  }
}

bool SideTask::run_if_unclaimed(State& state) {
  {
    std::lock_guard lock(state.mutex);
    if (state.claimed) return false;
    state.claimed = true;
  }
  std::exception_ptr error;
  try {
    state.work();
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard lock(state.mutex);
    state.error = error;
    state.done = true;
  }
  state.finished.notify_all();
  return true;
}

void SideTask::join() {
  if (joined_) return;
  joined_ = true;
  State& state = *state_;
  if (!run_if_unclaimed(state)) {
    std::unique_lock lock(state.mutex);
    state.finished.wait(lock, [&] { return state.done; });
  }
  // The worker's copy of the state may outlive this object; the work's captures must not.
  state.work = nullptr;
  if (state.error) std::rethrow_exception(state.error);
}

}  // namespace cadenza::node
