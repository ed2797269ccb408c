#include "pool/memory_budget.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace cadenza::node {

namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// The number in a cgroup file ("max" or none: unlimited).
std::size_t cgroup_limit(const char* file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text) || text.empty() || text == "max") return kUnlimited;
  try {
    const unsigned long long n = std::stoull(text);
    return n == 0 ? kUnlimited : static_cast<std::size_t>(n);
  } catch (...) {
    return kUnlimited;
  }
}

std::size_t memory_limit() {
  std::size_t limit = kUnlimited;
#if defined(__unix__) || defined(__APPLE__)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) limit = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit r{};
    if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
      limit = std::min(limit, static_cast<std::size_t>(r.rlim_cur));
    }
  }
#endif
#if defined(__linux__)
  limit = std::min({limit, cgroup_limit("/sys/fs/cgroup/memory.max"),
                    cgroup_limit("/sys/fs/cgroup/memory/memory.limit_in_bytes")});
#endif
  return limit;
}

}  // namespace

std::size_t default_budget_bytes() {
  const std::size_t limit = memory_limit();
  // Without any known limit (none of the above): 1 GiB.
  return limit == kUnlimited ? std::size_t{1} << 30 : std::max<std::size_t>(limit / 4, 1);
}

bool MemoryBudget::acquire(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  if (!waiters_.empty() || !fits(bytes)) return false;
  in_use_ += bytes;
  return true;
}

bool MemoryBudget::acquire_or_wait(std::size_t bytes, Notify notify) {
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty() && fits(bytes)) {
      in_use_ += bytes;
      return true;
    }
    waiters_.push_back({bytes, std::move(notify)});
  }
  // The bytes may have been given back between the caller's look and now.
  admit_waiters();
  return false;
}

void MemoryBudget::release(std::size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= std::min(bytes, in_use_);
  }
  admit_waiters();
}

void MemoryBudget::admit_waiters() {
  // A waiter that is gone gives its bytes back here, and the loop goes on to the next one.
  for (;;) {
    std::vector<Waiter> admitted;
    {
      std::lock_guard lock(mutex_);
      while (!waiters_.empty() && fits(waiters_.front().bytes)) {
        in_use_ += waiters_.front().bytes;
        admitted.push_back(std::move(waiters_.front()));
        waiters_.pop_front();
      }
    }
    if (admitted.empty()) return;
    std::size_t unused = 0;
    for (Waiter& w : admitted) {
      bool taken = false;
      try {
        taken = w.notify();
      } catch (...) {
      }
      if (!taken) unused += w.bytes;
    }
    if (unused == 0) return;
    std::lock_guard lock(mutex_);
    in_use_ -= std::min(unused, in_use_);
  }
}

std::size_t MemoryBudget::limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

void MemoryBudget::set_limit(std::size_t limit) {
  {
    std::lock_guard lock(mutex_);
    limit_ = limit;
  }
  admit_waiters();
}

std::size_t MemoryBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

MemoryBudget& document_budget() {
  // Never destroyed: a worker may still give bytes back while the process exits.
  static MemoryBudget* const instance = new MemoryBudget(default_budget_bytes());
  return *instance;
}

}  // namespace cadenza::node
