#pragma once
// The native state of a ReleaseStream: its own copy of the document and a GraphEngine over it,
// driven one release at a time. No Node-API: next() and progress() run on pool workers. A long
// string reaches the stream in slices after stream() has returned; next() calls made meanwhile
// wait on the JavaScript thread for the copy.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "documents/utf_text.h"
#include "model/config.h"
#include "model/error.h"
#include "napi/napi_util.h"
#include "pool/async.h"
#include "pool/memory_budget.h"
#include "transform/engine.h"

namespace cadenza::node {

// What next() resolves with, in key order.
struct JsReleaseSummary {
  std::string release_reference;
  std::string title;                        // the first title, the builder's default included
  std::optional<std::string> release_type;  // debug name; absent when the release has none
  std::uint32_t resource_count = 0;         // resource references of the release
};

// What progress() resolves with, in key order.
struct JsStreamProgress {
  double bytes_processed = 0;  // bytes of the document read so far
  double releases_parsed = 0;  // summaries handed out
  double elapsed_ms = 0;       // time spent reading so far
};

// A summary, the end (nullopt), or the failure that rejects next().
using NextOutcome = HostResult<std::optional<JsReleaseSummary>>;

class StreamState {
 public:
  static constexpr ClassTag kClass{"ReleaseStream", {0x9a3c5e1f0b7d4e21ULL, 0x5f2a8c6d1e4b7a02ULL}};

  explicit StreamState(const SecurityLimits& limits);

  // The document, once copied (code units are made UTF-8 by the first read, on a worker).
  void set_document(CopiedDocument document);
  // The budget's grant for the document, given back when the stream ends, fails or goes.
  void hold(BudgetCharge charge);

  // JavaScript thread: numbers the next() calls in the order they are made. A call that could
  // not start gives its number back before any other call takes one.
  std::uint64_t take_ticket() { return tickets_++; }
  void return_ticket() { --tickets_; }

  // Worker: the outcome of the call with this ticket. Outcomes are made in ticket order, so a
  // call whose task runs early also makes the outcomes of the earlier calls, which are kept
  // for their tasks.
  NextOutcome next(std::uint64_t ticket);

  // Any thread; does not wait for a next() that is reading.
  JsStreamProgress progress() const;

 private:
  // The next outcome in document order; mutex_ held.
  NextOutcome read_next();
  NextOutcome fail(HostError error);
  // Lets go of the document and the engine once the stream is at its end or failed.
  void close();

  std::uint64_t tickets_ = 0;  // JavaScript thread only

 public:
  // JavaScript thread only: while the document is being copied, next() calls wait here, in
  // call order, to be queued once it is in; a failed copy rejects them.
  bool copying = false;
  std::optional<HostError> copy_failure;
  std::vector<PendingCall> waiting_calls;

 private:
  std::mutex mutex_;  // held while reading
  std::optional<CopiedDocument> copied_;
  Utf8Text document_;
  BudgetCharge charge_;
  SecurityLimits limits_;
  std::optional<GraphEngine> engine_;  // made on the first read, once the version is known
  std::optional<HostError> failure_;   // a failed stream rejects every later call alike
  bool finished_ = false;
  std::uint64_t served_ = 0;  // tickets whose outcome has been made
  std::map<std::uint64_t, NextOutcome> waiting_;  // made for calls whose task has not run yet

  std::atomic<std::uint64_t> bytes_processed_{0};
  std::atomic<std::uint64_t> releases_parsed_{0};
  std::atomic<std::uint64_t> elapsed_ns_{0};
};

}  // namespace cadenza::node
