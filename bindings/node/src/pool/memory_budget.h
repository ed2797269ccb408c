#pragma once
// The process-wide budget of document bytes that parse, stream and sanityCheck hold at once (the
// bytes of their native copies). A call whose document does not fit waits, in call order, until
// earlier calls let go of theirs; one larger than the whole budget runs when nothing else holds
// any. parseSync and the other synchronous methods are not counted: they end before the caller
// can start another. Plain C++ and thread-safe: charges are given back on pool workers.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace cadenza::node {

// A quarter of the memory the process may use: the least of the physical memory, the cgroup's
// memory limit and the address-space and data limits (ulimit -v, -d).
std::size_t default_budget_bytes();

class MemoryBudget {
 public:
  // Called once the bytes are granted, on the thread that gave bytes back (no lock held); false
  // when the waiter is gone, which gives the bytes back at once.
  using Notify = std::function<bool()>;

  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}

  // Grants bytes now (true) when no call waits and they fit; otherwise false, and with notify
  // they are granted later, in turn, through it.
  bool acquire(std::size_t bytes);
  bool acquire_or_wait(std::size_t bytes, Notify notify);
  void release(std::size_t bytes);

  std::size_t limit() const;
  // A new limit applies to the calls that wait and to later ones.
  void set_limit(std::size_t limit);
  std::size_t in_use() const;

 private:
  struct Waiter {
    std::size_t bytes;
    Notify notify;
  };
  bool fits(std::size_t bytes) const { return in_use_ == 0 || in_use_ + bytes <= limit_; }
  // Grants what now fits to the waiters in turn; call without the lock.
  void admit_waiters();

  mutable std::mutex mutex_;
  std::size_t limit_;
  std::size_t in_use_ = 0;
  std::deque<Waiter> waiters_;
};

MemoryBudget& document_budget();

// Bytes granted by the budget, given back when the charge goes. Move-only.
class BudgetCharge {
 public:
  BudgetCharge() = default;
  explicit BudgetCharge(std::size_t bytes) : bytes_(bytes) {}
  BudgetCharge(BudgetCharge&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
  BudgetCharge& operator=(BudgetCharge&& other) noexcept {
    if (this != &other) {
      reset();
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~BudgetCharge() { reset(); }
  void reset() {
    if (bytes_ != 0) document_budget().release(std::exchange(bytes_, 0));
  }

 private:
  std::size_t bytes_ = 0;
};

}  // namespace cadenza::node
