#pragma once
// Work handed to a pool worker while the calling thread goes on with its own part, joined when
// the caller needs its outcome. A task that no worker has started by then (all of them busy with
// other calls) is run by the joining thread instead, so that joining never waits behind queued
// work: the whole never takes longer than doing both parts in turn.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace cadenza::node {

class SideTask {
 public:
  // Queues work on the pool (or leaves it for join when no pool runs or no memory is left to
  // queue it). work may reference the caller's objects: they must outlive this SideTask.
  explicit SideTask(std::function<void()> work);
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  // Joins; an exception of the work is dropped then.
  ~SideTask();

  // Waits for the work, or runs it here when no worker has taken it yet; then rethrows the
  // exception that ended it, if one did. Once only.
  void join();

 private:
  struct State {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished;
    bool claimed = false;  // by the worker or the joining thread: the work runs once
    bool done = false;
    std::exception_ptr error;
  };
  // Runs the work unless the other side has claimed it; true when this call ran it.
  static bool run_if_unclaimed(State& state);

  std::shared_ptr<State> state_;
  bool joined_ = false;
};

}  // namespace cadenza::node
